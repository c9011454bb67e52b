// Internal to the layer: how events reach the program's handlers, when the
// user's input does not, and how other threads hand work to the window's.
#pragma once

#include "private/eventguard.h"

#include <chrono>
#include <functional>

#include "private/win.h"

namespace vcl {

// Drops the user's clicks and keys to every window for as long as it lives,
// in the message loop and in waitMessages alike. Releases go through:
// whatever saw the press expects one, and alone they do nothing.
class DropInput {
public:
    DropInput();
    ~DropInput();
    DropInput(const DropInput &) = delete;
    DropInput &operator=(const DropInput &) = delete;
};
bool InputDropped();

// Whether a message is the user's press of a key or a mouse button (or a
// move), the kind DropInput drops.
bool isUserInput(const MSG &msg);

// Handles the messages that have come, the user's clicks and keys among them
// dropped.
void dropPendingInput();

// One message as the layer's loop handles it: the main form's key preview,
// Tab between its controls, the dialog keys, then the window it is for.
// Input is dropped instead while a DropInput lives.
void handleMessage(MSG &msg);

// Handles messages (input dropped, WM_CLOSE and everything else kept) until
// done() holds or limit has passed; true if done() held. Wakes also when
// event, if given, is signalled. A WM_QUIT met is posted again for the
// outer loop.
bool waitMessages(const std::function<bool()> &done, std::chrono::milliseconds limit, HANDLE event = nullptr);

// Runs work on the window's thread, from its message loop (or any modal loop
// under it: a box, the file dialog), in the order posted. Safe from any
// thread; work posted once the layer has ended is dropped unrun. False
// where it could not be posted (no window to post to yet).
bool postToUiThread(std::function<void()> work);

// Runs work on the window's thread once it has nothing else to do, every
// message that came handled and every window drawn: from the main loop
// before it waits, or as a box or a dialog over the window waits for the
// user. Called on the window's thread.
void runWhenIdle(std::function<void()> work);
bool idleWorkPending();
// Runs what waits for that, in the order it came.
void runIdleWork();

namespace detail {
// Makes what postToUiThread posts to; called on the window's thread before
// anything is posted (TApplication::Initialize, the first timer).
void makeWorkWindow();
} // namespace detail

} // namespace vcl
