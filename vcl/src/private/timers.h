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

} // namespace vcl::detail
