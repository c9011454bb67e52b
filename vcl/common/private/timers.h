// Internal to the layer: the timers that exist, the clock they count on, and
// what wakes a timer. The rounds are counted in the shared code
// (extctrls.cpp); each implementation brings the clock's Now and the wake.
#pragma once

#include "vcl/extctrls.h"

#include <chrono>
#include <memory>
#include <vector>

namespace vcl::detail {

// The system's clock, which keeps counting while the machine sleeps.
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

// Whether timers count on the system's clock, which the system itself can
// wake them on; a test's clock is only known through its Now().
bool onSystemClock();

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

namespace vcl {

// Wakes its timer once at an absolute time on Clock(). A time already past
// wakes it on the next turn of the event loop, so a backlog of ticks comes
// one turn at a time with the window's own events in between. Each
// implementation defines its own kind, Native, and make().
struct TTimer::Wake {
    struct Native;
    static std::unique_ptr<Wake> make(TTimer *owner);

    virtual ~Wake() = default;
    virtual void at(std::chrono::nanoseconds when) = 0;
    virtual void stop() = 0;

protected:
    explicit Wake(TTimer *owner) : owner_(owner) {}
    Wake(const Wake &) = delete;
    Wake &operator=(const Wake &) = delete;
    // The time has come: the timer looks at the clock and delivers its tick.
    void due() { owner_->due(); }

private:
    TTimer *owner_;
};

} // namespace vcl
