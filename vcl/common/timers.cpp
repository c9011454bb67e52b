// The registry of the timers that exist, and what a test does to them.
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

struct TimerAccess {
    static void restart(TTimer &t) { t.restart(); }
    static void rearm(TTimer &t)
    {
        if (t.running_ && !t.inTick_)
            t.arm();
    }
    static bool running(const TTimer &t) { return t.running_; }
};

void setClock(TClock *clock)
{
    TimerRegistry *r = liveRegistry;
    if (!r)
        return;
    r->clock = clock ? clock : &r->systemClock;
    // Starts counted on the old clock mean nothing on the new one.
    for (TTimer *t : r->timers)
        TimerAccess::restart(*t);
}

void clockChanged()
{
    if (TimerRegistry *r = liveRegistry)
        for (TTimer *t : r->timers)
            TimerAccess::rearm(*t);
}

bool timerActive(const TTimer &timer)
{
    return TimerAccess::running(timer);
}

} // namespace vcl::detail
