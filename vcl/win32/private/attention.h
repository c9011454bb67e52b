// Internal to the layer: a window asking for the user's eye without taking
// the keyboard from wherever the user is typing.
#pragma once

#include <windows.h>

namespace vcl::attention {

// A minimised window comes back without being activated; the caption and
// the taskbar button flash until the user brings the window to the front.
void request(HWND window);
// Flashes the caption and the taskbar button until the window is in front.
void flash(HWND window);
// The flashing stops, and the button is no longer marked.
void end(HWND window);

} // namespace vcl::attention
