// Internal to the layer: the end of the user's session, as the main form's
// window hears of it.
#pragma once

#include <windows.h>

namespace vcl::session {

// For WM_QUERYENDSESSION and WM_ENDSESSION to the main form's window; true
// when msg was one of them, with result the window's answer. The session is
// never held up. When it does end, the window is closed then and there, as
// its close box closes it (the alarm, the notification and the wake lock
// end the normal way), before Windows may end the process.
bool handle(HWND window, UINT msg, WPARAM wParam, LRESULT &result);

} // namespace vcl::session
