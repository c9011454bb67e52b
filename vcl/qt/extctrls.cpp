// The timer's wake on Linux.
#include "vcl/extctrls.h"

#include "private/filehandle.h"
#include "private/timers.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <limits>

#include <sys/timerfd.h>
#include <unistd.h>

namespace vcl {

using std::chrono::nanoseconds;

// A timerfd on the clock the system's Clock() reads, or a Qt timer for the
// time left on any other clock.
struct TTimer::Wake::Native final : TTimer::Wake {
    explicit Native(TTimer *owner) : Wake(owner)
    {
        fallback.setSingleShot(true);
        // A coarse timer may slip by up to 5 % a tick.
        fallback.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fallback, &QTimer::timeout, &fallback, [this] { due(); });
        // The kernel fires it on the clock that counts suspended time, so the
        // first wake after a resume is already the late tick, not a minute on.
        fd.reset(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC));
        if (fd.valid()) {
            notifier = std::make_unique<QSocketNotifier>(fd.get(), QSocketNotifier::Read);
            notifier->setEnabled(false);
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                std::uint64_t expirations = 0;
                if (::read(fd.get(), &expirations, sizeof expirations) < 0) {
                    // Nothing to read: a stale wake; the next arm decides.
                }
                notifier->setEnabled(false);
                due();
            });
        }
    }

    void at(nanoseconds when) override
    {
        if (fd.valid() && detail::onSystemClock()) {
            fallback.stop();
            const nanoseconds abs = std::max(when, nanoseconds(1)); // zero would disarm
            itimerspec deadline{};
            deadline.it_value.tv_sec = time_t(abs.count() / 1000000000);
            deadline.it_value.tv_nsec = long(abs.count() % 1000000000);
            if (timerfd_settime(fd.get(), TFD_TIMER_ABSTIME, &deadline, nullptr) == 0) {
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

    void stop() override
    {
        fallback.stop();
        stopKernel();
    }

    void stopKernel()
    {
        if (fd.valid()) {
            const itimerspec off{};
            timerfd_settime(fd.get(), 0, &off, nullptr);
            notifier->setEnabled(false);
        }
    }

    QTimer fallback;
    FileHandle fd;
    // Destroyed before the descriptor it watches.
    std::unique_ptr<QSocketNotifier> notifier;
};

std::unique_ptr<TTimer::Wake> TTimer::Wake::make(TTimer *owner)
{
    return std::make_unique<Native>(owner);
}

} // namespace vcl
