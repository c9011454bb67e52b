// Internal to the layer: how the notification's tray icon is known to the
// shell, for the tests that speak to it as the shell does.
#pragma once

#include "vcl/notification.h"

#include <windows.h>

namespace vcl::tray {

// The class of the hidden window the shell tells of clicks on the icon.
constexpr const wchar_t *WindowClass = L"GalvorinNotification";
constexpr UINT CallbackMessage = WM_APP + 1;
constexpr UINT IconId = 1;

} // namespace vcl::tray

namespace vcl::detail {

// Shown, and neither withdrawn nor closed by the user since.
bool notificationShown(const TNotification &notification);

} // namespace vcl::detail
