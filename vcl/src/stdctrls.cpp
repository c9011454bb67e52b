#include "vcl/stdctrls.h"

#include "private/control.h"
#include "private/dispatch.h"
#include "private/qtsupport.h"

#include <QLineEdit>
#include <QPushButton>

namespace vcl {

namespace {

QPushButton *button(const TButton *b)
{
    return static_cast<QPushButton *>(detail::handle(b));
}

QLineEdit *lineEdit(const TEdit *e)
{
    return static_cast<QLineEdit *>(detail::handle(e));
}

} // namespace

TButton::TButton(TComponent *AOwner) : TControl(AOwner)
{
    auto *widget = new QPushButton(detail::ownerWindow(AOwner)); // owned by the control
    widget->setAutoDefault(false);
    detail::ControlAccess::setHandle(this, widget);
    QObject::connect(widget, &QPushButton::clicked, widget, [this] { Click(); });
}

void TButton::SetCaption(const String &caption)
{
    caption_ = caption;
    button(this)->setText(qt::str(caption));
}

void TButton::Click()
{
    if (OnClick)
        Dispatch([this] { OnClick(this); });
}

TEdit::TEdit(TComponent *AOwner) : TControl(AOwner)
{
    detail::ControlAccess::setHandle(this, new QLineEdit(detail::ownerWindow(AOwner))); // owned by the control
}

String TEdit::Text() const
{
    return qt::str(lineEdit(this)->text());
}

void TEdit::SetText(const String &text)
{
    lineEdit(this)->setText(qt::str(text));
}

} // namespace vcl
