#include "vcl/graphics.h"

namespace vcl {

void TFont::SetName(const String &name)
{
    data_.Name = name;
    changed();
}

void TFont::SetHeight(int height)
{
    data_.Height = height;
    changed();
}

void TFont::SetColor(TColor color)
{
    data_.Color = color;
    changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    data_.Charset = charset;
    changed();
}

void TFont::Assign(const TFontData &data)
{
    data_ = data;
    changed();
}

void TFont::changed()
{
    if (OnChange)
        OnChange();
}

void TBrush::SetColor(TColor color)
{
    color_ = color;
    if (OnChange)
        OnChange();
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
