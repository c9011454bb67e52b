#include "vcl/controls.h"

#include "vcl/forms.h"
#include "private/qtsupport.h"

#include <QWidget>

namespace vcl {

TControl::TControl(TComponent *AOwner) : TComponent(AOwner)
{
    font_.OnChange = [this] {
        if (widget_)
            widget_->setFont(qt::font(font_.Data()));
    };
}

TControl::~TControl()
{
    delete widget_;
}

QWidget *TControl::OwnerWindow(TComponent *AOwner)
{
    auto *form = dynamic_cast<TForm *>(AOwner);
    return form ? form->ClientArea() : nullptr;
}

void TControl::SetHandle(QWidget *widget)
{
    widget_ = widget;
    // Shown only once it has a parent and is meant to be visible.
    widget_->setVisible(false);
    QObject::connect(widget_, &QObject::destroyed, widget_, [this] { widget_ = nullptr; });
    widget_->setFont(qt::font(font_.Data()));
    widget_->setEnabled(enabled_);
    if (!accessibleName_.empty())
        widget_->setAccessibleName(qt::str(accessibleName_));
    ApplyBounds();
}

void TControl::SetParent(TForm *parent)
{
    parent_ = parent;
    if (widget_) {
        widget_->setParent(parent_ ? parent_->ClientArea() : nullptr);
        ApplyBounds();
        ApplyVisible();
    }
    if (parent_)
        parent_->UpdateTabOrder();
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
    if (widget_)
        widget_->setGeometry(left_, top_, width_, height_);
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
    if (widget_ && parent_)
        widget_->setVisible(visible_);
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    if (widget_)
        widget_->setEnabled(enabled);
}

void TControl::SetAccessibleName(const String &name)
{
    accessibleName_ = name;
    if (widget_)
        widget_->setAccessibleName(qt::str(name));
}

void TControl::SetTabOrder(int order)
{
    tabOrder_ = order;
    if (parent_)
        parent_->UpdateTabOrder();
}

} // namespace vcl
