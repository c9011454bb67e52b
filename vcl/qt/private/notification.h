// Internal to the layer: what the tests ask of the desktop notification.
#pragma once

#include "vcl/notification.h"

namespace vcl::detail {

// Shown, and neither withdrawn nor closed by the user since.
bool notificationShown(const TNotification &notification);

} // namespace vcl::detail
