#include "private/attention.h"

namespace vcl::attention {

void request(HWND window)
{
    if (!window)
        return;
    if (IsIconic(window))
        ShowWindow(window, SW_SHOWNOACTIVATE);
    flash(window);
}

void flash(HWND window)
{
    if (!window || GetForegroundWindow() == window)
        return;
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;
    FlashWindowEx(&info);
}

void end(HWND window)
{
    if (!window)
        return;
    FLASHWINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = window;
    info.dwFlags = FLASHW_STOP;
    FlashWindowEx(&info);
}

} // namespace vcl::attention
