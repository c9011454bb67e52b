// Internal to the layer: the guard every event handler runs in, and where
// what it catches is shown. Both implementations' private/dispatch.h include
// it; each keeps there only how its events arrive.
#pragma once

#include "vcl/sysutils.h"

#include <functional>

namespace vcl {

// Runs one event handler. An exception ends the handler; the standard error
// display shows it after the handler's call has returned to the event loop, so
// timers and media notifications go on while the box waits.
void Dispatch(const std::function<void()> &handler) noexcept;

// Where a failed handler's message goes: the application object installs its
// standard error display; without one, the message goes to standard error.
using FailureDisplay = void (*)(const String &message);
void SetFailureDisplay(FailureDisplay display);

// The main window has been closed (by the user, or by a signal to end) and
// the program is on its way out. What a handler still running then reports
// (a clip that failed to open as the window went) would outlive the window:
// a box nobody sees, or a notification and a sound that nothing is left to
// take away. So nothing is reported. A new main form begins afresh.
bool Ending();
void SetEnding(bool ending);

} // namespace vcl
