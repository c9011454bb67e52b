#include "vcl/controls.h"

#include "vcl/forms.h"
#include "private/controls.h"
#include "private/forms.h"
#include "private/qtsupport.h"

#include <QWidget>

#include <utility>

namespace vcl {

struct TControl::Peer {
    QWidget *widget = nullptr;
    std::function<QWidget *()> make; // until the widget is made
    bool fontPending = false;
};

TControl::TControl(TComponent *AOwner) : TComponent(AOwner), peer_(std::make_unique<Peer>())
{
    font_.OnChange = [this] { ApplyFont(); };
}

// A stored layout gives a font by parts (name, then height ...), each a
// change of its own, and the toolkit looks up the face and lays out the text
// again for each. Until the window is shown only the last one counts.
void TControl::ApplyFont()
{
    QWidget *widget = peer_->widget;
    if (!widget)
        return;
    if (!widget->window()->isVisible()) {
        peer_->fontPending = true;
        return;
    }
    peer_->fontPending = false;
    widget->setFont(qt::font(font_.Data()));
}

void detail::ControlAccess::applyPendingFont(const TControl *control)
{
    if (control->peer_->widget && control->peer_->fontPending) {
        control->peer_->fontPending = false;
        control->peer_->widget->setFont(qt::font(control->font_.Data()));
    }
}

TControl::~TControl()
{
    delete peer_->widget;
}

QWidget *detail::ownerWindow(TComponent *owner)
{
    auto *form = dynamic_cast<TForm *>(owner);
    return form ? ControlAccess::existingHandle(form) : nullptr;
}

QWidget *detail::ControlAccess::handle(const TControl *control)
{
    make(control);
    // Whoever asks for the widget sees it as the control is.
    applyPendingFont(control);
    return control->peer_->widget;
}

QWidget *detail::ControlAccess::make(const TControl *control)
{
    if (!control->peer_->widget && control->peer_->make) {
        // Making it changes nothing the control's user can tell.
        auto *self = const_cast<TControl *>(control);
        setHandle(self, std::exchange(self->peer_->make, nullptr)());
        self->placeHandle();
    }
    return control->peer_->widget;
}

QWidget *detail::ControlAccess::existingHandle(const TControl *control)
{
    return control->peer_->widget;
}

bool detail::ControlAccess::hasWidget(const TControl *control)
{
    return control->peer_->widget || control->peer_->make;
}

void detail::ControlAccess::setHandleLater(TControl *control, std::function<QWidget *()> make)
{
    control->peer_->make = std::move(make);
}

void detail::ControlAccess::setHandle(TControl *control, QWidget *widget)
{
    control->peer_->widget = widget;
    // Shown only once it has a parent and is meant to be visible.
    widget->setVisible(false);
    QObject::connect(widget, &QObject::destroyed, widget, [control] { control->peer_->widget = nullptr; });
    control->ApplyFont();
    widget->setEnabled(control->enabled_);
    if (!control->accessibleName_.empty())
        widget->setAccessibleName(qt::str(control->accessibleName_));
    control->ApplyBounds();
}

// A widget made later takes the place it would have had from the start.
void TControl::placeHandle()
{
    QWidget *widget = peer_->widget;
    if (!parent_)
        return;
    QWidget *parentWidget = detail::ControlAccess::existingHandle(parent_);
    if (widget->parentWidget() != parentWidget)
        widget->setParent(parentWidget);
    // Later controls lie above earlier ones.
    if (TComponent *owner = Owner()) {
        bool after = false;
        for (int i = 0; i < owner->ComponentCount(); ++i) {
            auto *c = dynamic_cast<TControl *>(owner->Components(i));
            if (c == this) {
                after = true;
            } else if (after && c && c->parent_ == parent_) {
                QWidget *above = detail::ControlAccess::existingHandle(c);
                if (above && above->parentWidget() == parentWidget) {
                    widget->stackUnder(above);
                    break;
                }
            }
        }
    }
    ApplyBounds();
    ApplyVisible();
    detail::updateTabOrder(parent_);
}

void TControl::SetParent(TForm *parent)
{
    TForm *const old = std::exchange(parent_, parent);
    if (QWidget *widget = peer_->widget) {
        widget->setParent(parent_ ? detail::ControlAccess::existingHandle(parent_) : nullptr);
        ApplyBounds();
        ApplyVisible();
    }
    if (old && old != parent_)
        detail::fitMinimumSize(old);
    if (parent_) {
        detail::updateTabOrder(parent_);
        detail::fitMinimumSize(parent_);
    }
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    ApplyBounds();
    if (parent_)
        detail::fitMinimumSize(parent_);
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
    if (!parent_)
        return;
    // Showing makes a widget left for later; hiding leaves it for later still.
    QWidget *widget = visible_ ? detail::ControlAccess::make(this) : peer_->widget;
    if (!widget)
        return;
    widget->setVisible(visible_);
    if (visible_ && widget->window()->isVisible())
        detail::ControlAccess::applyPendingFont(this);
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
