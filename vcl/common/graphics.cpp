#include "vcl/graphics.h"

namespace vcl {

void TFont::changed()
{
    if (OnChange)
        OnChange();
}

void TFont::SetName(const String &name)
{
    if (data_.Name != name) {
        data_.Name = name;
        changed();
    }
}

void TFont::SetHeight(int height)
{
    if (data_.Height != height) {
        data_.Height = height;
        changed();
    }
}

void TFont::SetColor(TColor color)
{
    if (data_.Color != color) {
        data_.Color = color;
        changed();
    }
}

void TFont::SetCharset(TFontCharset charset)
{
    if (data_.Charset != charset) {
        data_.Charset = charset;
        changed();
    }
}

void TFont::Assign(const TFontData &data)
{
    if (!(data_ == data)) {
        data_ = data;
        changed();
    }
}

void TBrush::SetColor(TColor color)
{
    if (color_ != color) {
        color_ = color;
        if (OnChange)
            OnChange();
    }
}

void TCanvas::TextOut(int X, int Y, const String &Text)
{
    drawn_.push_back({X, Y, Text, font_.Data(), brush_.Color()});
    if (OnDraw)
        OnDraw();
}

void TCanvas::Erase()
{
    drawn_.clear();
}

} // namespace vcl
