#include "vcl/forms.h"

#include "private/notyet.h"

namespace vcl {

TForm::TForm(TComponent *AOwner) : TControl(AOwner) {}
TForm::~TForm()
{
    Application->RemoveForm(this);
}

void TForm::SetCaption(const String &caption)
{
    caption_ = caption;
}
void TForm::SetColor(TColor color)
{
    color_ = color;
}
int TForm::ClientWidth() const
{
    return Width();
}
int TForm::ClientHeight() const
{
    return Height();
}
void TForm::Repaint()
{
    canvas_.Erase();
}
void TForm::Show() {}
void TForm::Close() {}
void TForm::RequestAttention() {}
void TForm::Announce(const String &) {}
void TForm::ApplyBounds() {}
void TForm::ApplyVisible() {}

void TForm::DoCreate()
{
    if (OnCreate)
        OnCreate(this);
}

} // namespace vcl
