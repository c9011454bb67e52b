// Internal to the layer: the Qt widget behind each control.
#pragma once

#include "vcl/controls.h"

#include <functional>

class QWidget;

namespace vcl::detail {

struct ControlAccess {
    // Makes the widget first if it was left for later.
    static QWidget *handle(const TControl *control);
    // The widget if it exists already; never makes one.
    static QWidget *existingHandle(const TControl *control);
    // Takes ownership of the control's widget and applies the stored
    // properties.
    static void setHandle(TControl *control, QWidget *widget);
    // For a control that starts hidden: its widget is made only when it is
    // first shown or asked for, and then gets everything set on the control
    // meanwhile.
    static void setHandleLater(TControl *control, std::function<QWidget *()> make);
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

// Makes every widget of the form's controls that was left for later, so that
// whoever walks the window's widgets finds them all.
void makeAllHandles(TForm *form);

} // namespace vcl::detail
