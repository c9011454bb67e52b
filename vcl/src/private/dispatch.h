// Internal to the layer: how events reach the program's handlers.
#pragma once

#include <functional>

namespace vcl {

// Runs one event handler. An exception ends the handler; the standard error
// display shows it after the handler's call has returned to the event loop, so
// timers and media notifications go on while the box waits.
void Dispatch(const std::function<void()> &handler) noexcept;

} // namespace vcl
