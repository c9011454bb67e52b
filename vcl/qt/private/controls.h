// Internal to the layer: the Qt widget behind each control.
#pragma once

#include "vcl/controls.h"

#include <functional>

class QWidget;

namespace vcl::detail {

struct ControlAccess {
    // Makes the widget first if it was left for later, and gives it the
    // control's font.
    static QWidget *handle(const TControl *control);
    // Makes the widget if it was left for later; its font may wait still.
    static QWidget *make(const TControl *control);
    // The widget if it exists already; never makes one.
    static QWidget *existingHandle(const TControl *control);
    // Whether the control is drawn by a widget, made or left for later.
    static bool hasWidget(const TControl *control);
    // Takes ownership of the control's widget and applies the stored
    // properties.
    static void setHandle(TControl *control, QWidget *widget);
    // For a control that starts hidden: its widget is made only when it is
    // first shown or asked for, and then gets everything set on the control
    // meanwhile.
    static void setHandleLater(TControl *control, std::function<QWidget *()> make);
    // A control's font is given to its widget once the window is shown, or
    // when the widget is asked for, whichever comes first.
    static void applyPendingFont(const TControl *control);
};

// The Qt widget that realises the control; null for one without a widget.
inline QWidget *handle(const TControl *control)
{
    return ControlAccess::handle(control);
}

// The same, as the kind of widget the control made, for the control's own
// operations on it: its font may still wait for the window to be shown.
template <class Widget>
Widget *handleAs(const TControl *control)
{
    return static_cast<Widget *>(ControlAccess::make(control));
}

// The window a new control's widget starts in: its owner form's, if any.
QWidget *ownerWindow(TComponent *owner);

} // namespace vcl::detail
