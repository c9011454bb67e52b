#include "vcl/stdctrls.h"

#include "private/dispatch.h"
#include "private/qtsupport.h"

#include <QLineEdit>
#include <QPushButton>

namespace vcl {

TButton::TButton(TComponent *AOwner) : TControl(AOwner), button_(new QPushButton(OwnerWindow(AOwner)))
{
    button_->setAutoDefault(false);
    SetHandle(button_);
    QObject::connect(button_, &QPushButton::clicked, button_, [this] { Dispatch([this] { Click(); }); });
}

void TButton::SetCaption(const String &caption)
{
    caption_ = caption;
    button_->setText(qt::str(caption));
}

void TButton::Click()
{
    if (OnClick)
        OnClick(this);
}

TEdit::TEdit(TComponent *AOwner) : TControl(AOwner), edit_(new QLineEdit(OwnerWindow(AOwner)))
{
    SetHandle(edit_);
}

String TEdit::Text() const
{
    return qt::str(edit_->text());
}

void TEdit::SetText(const String &text)
{
    edit_->setText(qt::str(text));
}

} // namespace vcl
