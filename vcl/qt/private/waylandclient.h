// Internal to the layer: what Qt 6.4's Wayland client needs to end cleanly.
// Does nothing on any other platform, nor with Qt 6.5 or later.
#pragma once

namespace vcl::wayland {

// Makes the end of the running application object wait, before its
// Wayland connection goes, until that connection's event threads are
// asleep. Once per application object; later calls do nothing.
void quiesceAtExit();

} // namespace vcl::wayland
