// Keeps the terminal quiet of what the media libraries print on their own
// while they look for a sound device, which says nothing to a user of the
// timer. Not part of the layer's interface.
#pragma once

namespace vcl {

// Once, before the media framework is first loaded.
void QuietMediaLibraries();

} // namespace vcl
