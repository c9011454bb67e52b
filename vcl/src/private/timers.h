// Internal to the layer: the timers that exist and the clock they count on.
#pragma once

#include "vcl/extctrls.h"

#include <vector>

namespace vcl::detail {

class SystemClock final : public TClock {
public:
    std::chrono::nanoseconds Now() const override;
};

// The application object keeps it, so it outlives the forms and the timers
// they own, whatever order the run-time destroys things in at exit.
struct TimerRegistry {
    TimerRegistry();
    ~TimerRegistry();
    TimerRegistry(const TimerRegistry &) = delete;
    TimerRegistry &operator=(const TimerRegistry &) = delete;

    SystemClock systemClock;
    TClock *clock = &systemClock;
    std::vector<TTimer *> timers;
};

// The application object's; nullptr before it is made and once it is gone,
// when a timer left over has nothing to register with.
TimerRegistry *timerRegistry();

// For a test's clock. Installing one restarts the running timers on it with
// a fresh interval; nullptr brings back the system's. The caller keeps
// ownership and must restore before destroying it.
void setClock(TClock *clock);
// Tells the running timers that Now() moved by more than they waited for:
// whatever fell due is delivered, one tick per turn of the event loop.
void clockChanged();
// Whether the timer's ticks are being scheduled right now.
bool timerActive(const TTimer &timer);

} // namespace vcl::detail
