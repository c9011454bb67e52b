// The registry of the timers that exist.
#include "private/timers.h"

namespace vcl::detail {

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
