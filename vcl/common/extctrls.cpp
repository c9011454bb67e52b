// The timer's rounds: tick k falls due at the start plus k intervals, on
// absolute deadlines, and every interval that passed is its own tick. The
// wake that keeps a deadline is each implementation's own (TTimer::Wake);
// the tick's handler runs in the event guard.
#include "vcl/extctrls.h"

#include "private/eventguard.h"
#include "private/timers.h"

#include <algorithm>

namespace vcl {

using std::chrono::nanoseconds;

bool detail::onSystemClock()
{
    const TimerRegistry *r = timerRegistry();
    return !r || r->clock == &r->systemClock;
}

TClock &Clock()
{
    if (detail::TimerRegistry *r = detail::timerRegistry())
        return *r->clock;
    static detail::SystemClock afterwards;
    return afterwards;
}

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner), wake_(Wake::make(this))
{
    if (detail::TimerRegistry *r = detail::timerRegistry())
        r->timers.push_back(this);
    restart();
}

TTimer::~TTimer()
{
    *alive_ = false;
    if (detail::TimerRegistry *r = detail::timerRegistry())
        r->timers.erase(std::remove(r->timers.begin(), r->timers.end(), this), r->timers.end());
}

void TTimer::SetEnabled(bool enabled)
{
    if (enabled_ != enabled) {
        enabled_ = enabled;
        restart();
    }
}

void TTimer::SetInterval(unsigned interval)
{
    if (interval_ != interval) {
        interval_ = interval;
        restart();
    }
}

void TTimer::restart()
{
    running_ = enabled_ && interval_ > 0;
    if (running_) {
        start_ = Clock().Now();
        delivered_ = 0;
        if (!inTick_)
            arm();
    } else {
        wake_->stop();
    }
}

nanoseconds TTimer::nextDue() const
{
    return start_ + std::chrono::milliseconds(interval_) * (delivered_ + 1);
}

void TTimer::arm()
{
    wake_->at(nextDue());
}

void TTimer::due()
{
    // A nested loop inside the handler (a clip opening) must not run the next
    // tick before this one is done; it is armed again once the handler returns.
    if (!running_ || inTick_)
        return;
    if (Clock().Now() < nextDue()) {
        arm();
        return;
    }
    ++delivered_;
    inTick_ = true;
    const std::shared_ptr<bool> alive = alive_;
    Timer();
    if (!*alive)
        return; // the handler destroyed its timer
    inTick_ = false;
    if (running_)
        arm();
}

void TTimer::Timer()
{
    if (OnTimer)
        Dispatch([this] { OnTimer(this); });
}

} // namespace vcl
