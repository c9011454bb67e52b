#include "vcl/controls.h"

#include "vcl/forms.h"
#include "private/control.h"
#include "private/qtsupport.h"

#include <QWidget>

namespace vcl {

struct TControl::Peer {
    QWidget *widget = nullptr;
};

TControl::TControl(TComponent *AOwner) : TComponent(AOwner), peer_(std::make_unique<Peer>())
{
    font_.OnChange = [this] {
        if (peer_->widget)
            peer_->widget->setFont(qt::font(font_.Data()));
    };
}

TControl::~TControl()
{
    delete peer_->widget;
}

QWidget *detail::ownerWindow(TComponent *owner)
{
    auto *form = dynamic_cast<TForm *>(owner);
    return form ? handle(form) : nullptr;
}

QWidget *detail::ControlAccess::handle(const TControl *control)
{
    return control->peer_->widget;
}

void detail::ControlAccess::setHandle(TControl *control, QWidget *widget)
{
    control->peer_->widget = widget;
    // Shown only once it has a parent and is meant to be visible.
    widget->setVisible(false);
    QObject::connect(widget, &QObject::destroyed, widget, [control] { control->peer_->widget = nullptr; });
    widget->setFont(qt::font(control->font_.Data()));
    widget->setEnabled(control->enabled_);
    if (!control->accessibleName_.empty())
        widget->setAccessibleName(qt::str(control->accessibleName_));
    control->ApplyBounds();
}

void TControl::SetParent(TForm *parent)
{
    parent_ = parent;
    if (QWidget *widget = peer_->widget) {
        widget->setParent(parent_ ? detail::handle(parent_) : nullptr);
        ApplyBounds();
        ApplyVisible();
    }
    if (parent_)
        detail::updateTabOrder(parent_);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    ApplyBounds();
}

void TControl::ApplyBounds()
{
    if (QWidget *widget = peer_->widget)
        widget->setGeometry(left_, top_, width_, height_);
}

void TControl::SetVisible(bool visible)
{
    if (visible_ != visible) {
        visible_ = visible;
        ApplyVisible();
    }
}

void TControl::ApplyVisible()
{
    if (peer_->widget && parent_)
        peer_->widget->setVisible(visible_);
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (peer_->widget)
        peer_->widget->setEnabled(enabled);
}

void TControl::SetAccessibleName(const String &name)
{
    accessibleName_ = name;
    if (peer_->widget)
        peer_->widget->setAccessibleName(qt::str(name));
}

void TControl::SetTabOrder(int order)
{
    tabOrder_ = order;
    if (parent_)
        detail::updateTabOrder(parent_);
}

} // namespace vcl
