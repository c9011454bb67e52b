// What the media player needs from the rest of the layer: the form that
// shows its pictures, the program's handlers run through the layer's guard,
// work brought to the window's thread, and a wait that keeps the window
// alive while input is dropped.
#pragma once

#include "media/session.h"

#include <functional>

namespace vcl {
class TForm;
}

namespace vcl::media {

// Shows frame on form's client area, fitted with its shape kept; an empty
// frame clears it and repaints.
void showFrame(TForm *form, Frame frame);

// Runs one of the program's handlers; an exception it raises is shown by the
// layer once the handler has returned.
void dispatch(const std::function<void()> &handler);

// The main window has been closed and the program is on its way out.
bool ending();

// Runs work later on this thread, from its message loop; after delayMs when
// given.
void post(std::function<void()> work, int delayMs = 0);

// Handles messages, the user's clicks and keys dropped, until done() holds
// or limitMs has passed; true if done() held.
bool waitFor(const std::function<bool()> &done, int limitMs);

// Handles what has come, the user's clicks and keys dropped.
void dropInput();

} // namespace vcl::media
