// Colours, fonts, brushes and the form's drawing surface.
#pragma once

#include "vcl/classes.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vcl {

// 0x00BBGGRR, or a system colour (high byte 0xFF) that follows the desktop's palette.
using TColor = std::int32_t;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clWindow = TColor(0xFF000005);
constexpr TColor clWindowText = TColor(0xFF000008);
constexpr TColor clBtnFace = TColor(0xFF00000F);

enum class TFontCharset { Default, Ansi };

struct TFontData {
    String Name = "Tahoma";
    // Negative: the character height in pixels, internal leading excluded.
    int Height = -11;
    TColor Color = clWindowText;
    TFontCharset Charset = TFontCharset::Default;
    bool operator==(const TFontData &) const = default;
};

class TFont : public TObject {
public:
    const String &Name() const { return data_.Name; }
    void SetName(const String &name);
    int Height() const { return data_.Height; }
    void SetHeight(int height);
    TColor Color() const { return data_.Color; }
    void SetColor(TColor color);
    TFontCharset Charset() const { return data_.Charset; }
    void SetCharset(TFontCharset charset);

    const TFontData &Data() const { return data_; }
    void Assign(const TFontData &data);

    std::function<void()> OnChange;

private:
    void changed();
    TFontData data_;
};

class TBrush : public TObject {
public:
    TColor Color() const { return color_; }
    void SetColor(TColor color);

private:
    TColor color_ = clWhite;
};

// One line of opaque text drawn on a surface.
struct TTextOutRecord {
    int X = 0;
    int Y = 0;
    String Text;
    TFontData Font;
    TColor Background = clWhite;
};

// A form's drawing surface. What is drawn stays on it (and is redrawn when the
// system repaints the window) until the form is repainted by Repaint.
class TCanvas : public TObject {
public:
    TFont *Font() { return &font_; }
    TBrush *Brush() { return &brush_; }

    void TextOut(int X, int Y, const String &Text);
    const std::vector<TTextOutRecord> &TextOuts() const { return drawn_; }
    void Erase();

    std::function<void()> OnDraw;

private:
    TFont font_;
    TBrush brush_;
    std::vector<TTextOutRecord> drawn_;
};

} // namespace vcl
