#include "vcl/stdctrls.h"

namespace vcl {

TButton::TButton(TComponent *AOwner) : TControl(AOwner) {}
void TButton::SetCaption(const String &caption)
{
    caption_ = caption;
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TEdit::TEdit(TComponent *AOwner) : TControl(AOwner) {}
String TEdit::Text() const
{
    return String();
}
void TEdit::SetText(const String &) {}

} // namespace vcl
