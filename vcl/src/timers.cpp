// The clock timers count on, and the registry of the timers that exist.
#include "private/timers.h"

#include <ctime>

namespace vcl::detail {

using std::chrono::nanoseconds;

nanoseconds SystemClock::Now() const
{
    // The monotonic clock stops while suspended; this one does not.
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

namespace {
TimerRegistry *liveRegistry = nullptr;
}

TimerRegistry::TimerRegistry()
{
    liveRegistry = this;
}

TimerRegistry::~TimerRegistry()
{
    if (liveRegistry == this)
        liveRegistry = nullptr;
}

TimerRegistry *timerRegistry()
{
    return liveRegistry;
}

} // namespace vcl::detail
