#include "private/session.h"

namespace vcl::session {

bool handle(HWND window, UINT msg, WPARAM wParam, LRESULT &result)
{
    switch (msg) {
    case WM_QUERYENDSESSION:
        result = TRUE;
        return true;
    case WM_ENDSESSION:
        // Once this returns the process may be ended at any moment, so the
        // close is sent, not posted. An end that was called off changes
        // nothing.
        if (wParam && IsWindow(window))
            SendMessageW(window, WM_CLOSE, 0, 0);
        result = 0;
        return true;
    default:
        return false;
    }
}

} // namespace vcl::session
