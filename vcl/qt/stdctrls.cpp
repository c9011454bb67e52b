#include "vcl/stdctrls.h"

#include "private/controls.h"
#include "private/dispatch.h"
#include "private/qtsupport.h"

#include <QLineEdit>
#include <QPushButton>

namespace vcl {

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
    detail::handleAs<QPushButton>(this)->setText(qt::str(caption));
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
    return qt::str(detail::handleAs<QLineEdit>(this)->text());
}

void TEdit::SetText(const String &text)
{
    detail::handleAs<QLineEdit>(this)->setText(qt::str(text));
}

} // namespace vcl
