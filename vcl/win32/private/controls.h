// Internal to the layer: the Win32 window behind each control.
#pragma once

#include "vcl/controls.h"

#include <functional>
#include <memory>

#include "private/win.h"

namespace vcl::detail {

// Something a control keeps beside its window and destroys after it (the
// form's window object).
class Attachment {
public:
    virtual ~Attachment() = default;
};

struct ControlAccess {
    // Makes the window first if it was left for later.
    static HWND handle(const TControl *control);
    // The window if it exists already; never makes one.
    static HWND existingHandle(const TControl *control);
    // Whether the control was ever given its bounds.
    static bool placed(const TControl *control);
    // Whether the control is drawn by a window, made or left for later.
    static bool hasWindow(const TControl *control);
    // Takes ownership of the control's window and applies the stored
    // properties (font, enabled, bounds; shown once it has a parent).
    static void setHandle(TControl *control, HWND hwnd);
    // For a control that starts hidden: its window is made only when it is
    // first shown or asked for, and then gets everything set meanwhile;
    // made runs once it has its place, size and font.
    static void setHandleLater(TControl *control, std::function<HWND()> make, std::function<void()> made = {});
    // Kept until the control's window is gone, then destroyed.
    static void attach(TControl *control, std::unique_ptr<Attachment> attachment);
    static Attachment *attachment(const TControl *control);
    // What a WM_COMMAND from the control's window does (a button's click).
    static void setCommand(TControl *control, std::function<void(WORD code)> command);
    static void command(HWND child, WORD code);
    // The control behind a child window of a form; null for another window.
    static TControl *controlOf(HWND hwnd);
    // Gives the control's window its font now, or the one it was given
    // while the form was hidden.
    static void applyFontNow(const TControl *control);
    static void applyPendingFont(const TControl *control);
    // The form's scale changed: places and fonts again.
    static void rescale(const TControl *control);
};

// The window that realises the control; null for one without a window.
inline HWND handle(const TControl *control)
{
    return ControlAccess::handle(control);
}

// The window a new control's window starts in: its owner form's, if any,
// else the message-only parent.
HWND ownerWindow(TComponent *owner);

} // namespace vcl::detail
