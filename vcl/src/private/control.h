// Internal to the layer: the Qt widget behind each control.
#pragma once

#include "vcl/controls.h"

class QWidget;

namespace vcl::detail {

struct ControlAccess {
    static QWidget *handle(const TControl *control);
    // Takes ownership of the control's widget and applies the stored
    // properties.
    static void setHandle(TControl *control, QWidget *widget);
};

// The Qt widget that realises the control; null for one without a widget.
inline QWidget *handle(const TControl *control)
{
    return ControlAccess::handle(control);
}

// The same, as the kind of widget the control made.
template <class Widget>
Widget *handleAs(const TControl *control)
{
    return static_cast<Widget *>(handle(control));
}

// The window a new control's widget starts in: its owner form's, if any.
QWidget *ownerWindow(TComponent *owner);

// Keyboard focus moves through the form's controls by their TabOrder.
void updateTabOrder(TForm *form);

} // namespace vcl::detail
