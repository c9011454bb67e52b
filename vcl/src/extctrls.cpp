#include "vcl/extctrls.h"

#include "private/dispatch.h"
#include "private/timers.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <limits>
#include <vector>

#include <sys/timerfd.h>
#include <unistd.h>

namespace vcl {

using std::chrono::nanoseconds;

namespace {

// Whether timers count on the system's clock, which the kernel can wake
// them on.
bool onSystemClock()
{
    const detail::TimerRegistry *r = detail::timerRegistry();
    return !r || r->clock == &r->systemClock;
}

} // namespace

TClock &Clock()
{
    if (detail::TimerRegistry *r = detail::timerRegistry())
        return *r->clock;
    static detail::SystemClock afterwards;
    return afterwards;
}

// Wakes the timer once at an absolute time on Clock(). A time already past
// wakes it on the next turn of the event loop, so a backlog of ticks comes one
// turn at a time with the window's own events in between.
struct TTimer::Wake {
    explicit Wake(TTimer *owner) : owner(owner)
    {
        fallback.setSingleShot(true);
        // A coarse timer may slip by up to 5 % a tick.
        fallback.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fallback, &QTimer::timeout, &fallback, [this] { this->owner->due(); });
        // The kernel fires it on the clock that counts suspended time, so the
        // first wake after a resume is already the late tick, not a minute on.
        fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
        if (fd >= 0) {
            notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            notifier->setEnabled(false);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                std::uint64_t expirations = 0;
                if (::read(fd, &expirations, sizeof expirations) < 0) {
                    // Nothing to read: a stale wake; the next arm decides.
                }
                notifier->setEnabled(false);
                this->owner->due();
            });
        }
    }

    ~Wake()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }

    void at(nanoseconds when)
    {
        // The kernel's clock is the system's; a test's clock is only known
        // through Now(), so it gets the relative fallback.
        if (fd >= 0 && onSystemClock()) {
            fallback.stop();
            const nanoseconds abs = std::max(when, nanoseconds(1)); // zero would disarm
            itimerspec deadline{};
            deadline.it_value.tv_sec = time_t(abs.count() / 1000000000);
            deadline.it_value.tv_nsec = long(abs.count() % 1000000000);
            if (timerfd_settime(fd, TFD_TIMER_ABSTIME, &deadline, nullptr) == 0) {
                notifier->setEnabled(true);
                return;
            }
        }
        stopKernel();
        const auto wait = when - Clock().Now();
        // Rounded up: waking early would only mean waking again.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(std::max(wait, nanoseconds(0)));
        fallback.start(int(std::min<std::int64_t>(ms.count(), std::numeric_limits<int>::max())));
    }

    void stop()
    {
        fallback.stop();
        stopKernel();
    }

    void stopKernel()
    {
        if (fd >= 0) {
            const itimerspec off{};
            timerfd_settime(fd, 0, &off, nullptr);
            notifier->setEnabled(false);
        }
    }

    TTimer *owner;
    QTimer fallback;
    int fd = -1;
    std::unique_ptr<QSocketNotifier> notifier;
};

TTimer::TTimer(TComponent *AOwner) : TComponent(AOwner), wake_(std::make_unique<Wake>(this))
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
