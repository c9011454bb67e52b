// The interval timer and the clock it counts on.
#pragma once

#include "vcl/classes.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace vcl {

// Where timers read the time. The system's clock keeps counting while the
// machine sleeps, so a minute with the lid closed is still a minute.
class TClock {
public:
    virtual ~TClock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};

// The clock every timer counts on.
TClock &Clock();

namespace detail {
struct TimerAccess;
}

// Ticks every Interval milliseconds while enabled. Enabling it starts a fresh
// interval; setting Enabled to the value it has changes nothing. Tick k falls
// due at the start plus k intervals, however late the previous one ran, and
// every interval that passed is delivered as its own tick.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent *AOwner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned interval);

    // Delivers one tick to OnTimer, as the clock does.
    void Timer();

    TNotifyEvent OnTimer;

private:
    struct Wake;
    friend struct detail::TimerAccess;

    void restart();
    void arm();
    void due();
    std::chrono::nanoseconds nextDue() const;

    std::unique_ptr<Wake> wake_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool enabled_ = true;
    unsigned interval_ = 1000;
    bool running_ = false;
    bool inTick_ = false;
    std::chrono::nanoseconds start_{0};
    std::int64_t delivered_ = 0;
};

} // namespace vcl
