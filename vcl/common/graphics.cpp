#include "vcl/graphics.h"

namespace vcl {

namespace {

// Whether the field took a new value: setting the one it has changes nothing.
template <class T>
bool change(T &field, const T &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

void TFont::changed()
{
    if (OnChange)
        OnChange();
}

void TFont::SetName(const String &name)
{
    if (change(data_.Name, name))
        changed();
}

void TFont::SetHeight(int height)
{
    if (change(data_.Height, height))
        changed();
}

void TFont::SetColor(TColor color)
{
    if (change(data_.Color, color))
        changed();
}

void TFont::SetCharset(TFontCharset charset)
{
    if (change(data_.Charset, charset))
        changed();
}

void TFont::Assign(const TFontData &data)
{
    if (change(data_, data))
        changed();
}

void TBrush::SetColor(TColor color)
{
    color_ = color;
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
