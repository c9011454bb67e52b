// Keeps the terminal quiet of what the media libraries print on their own
// while they look for a sound device, which says nothing to a user of the
// timer. The media module's own.
#pragma once

namespace vcl {

// Before GStreamer starts; once is enough.
void QuietMediaLibraries();

} // namespace vcl
