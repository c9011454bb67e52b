// Internal to the layer: how the program names itself to desktop services.
#pragma once

#include <QString>

namespace vcl::desktop {

// The id of the desktop entry and the icon.
QString appId();
// The name a person sees: the main window's caption.
QString appName();

} // namespace vcl::desktop
