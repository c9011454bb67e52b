// The timer's wake on Windows.
#include "vcl/extctrls.h"

#include "private/dispatch.h"
#include "private/timers.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace vcl {

using std::chrono::nanoseconds;

namespace {

// Not in every SDK's headers yet.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

// A timer of the high resolution where the system has one (Windows 10 1803
// and later), else the ordinary kind, which may wake up to a tick of the
// system's clock late.
HANDLE makeWaitableTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (!timer)
        timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    return timer;
}

} // namespace

// A waitable timer armed for the time left until the deadline on Clock(),
// whichever clock that is. A thread of the system's pool waits on it and
// posts the wake to the window's thread, which then looks at the clock
// itself: early (the timer's clock is not quite ours), it arms again for the
// rest; late, it delivers the tick that fell due then. So ticks stay on their
// deadlines however late a wake comes, and a resume (WM_POWERBROADCAST)
// re-arms every timer for a fresh look. Never WM_TIMER, which drops ticks
// that were missed.
struct TTimer::Wake::Native final : TTimer::Wake {
    explicit Native(TTimer *owner) : Wake(owner) { detail::makeWorkWindow(); }

    ~Native() override
    {
        // Waits for a callback still running; what it posted finds the token gone.
        if (wait)
            UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
        if (timer)
            CloseHandle(timer);
    }

    static void CALLBACK signalled(void *context, BOOLEAN)
    {
        const std::weak_ptr<Native *> token = static_cast<Native *>(context)->token;
        postToUiThread([token] {
            if (const auto self = token.lock())
                (*self)->due();
        });
    }

    // Made at the first arming that is still wanted on the next turn of the
    // loop: a timer the layout makes and stops at once (the program's own,
    // until Start) costs no handle and no waiting thread.
    void at(nanoseconds when) override
    {
        if (timer) {
            arm(when);
            return;
        }
        wanted = when;
        if (!pending) {
            pending = true;
            const std::weak_ptr<Native *> t = token;
            postToUiThread([t] {
                if (const auto self = t.lock()) {
                    Native &n = **self;
                    n.pending = false;
                    if (!n.wanted)
                        return;
                    n.timer = makeWaitableTimer();
                    if (n.timer
                        && !RegisterWaitForSingleObject(&n.wait, n.timer, signalled, &n, INFINITE,
                                                        WT_EXECUTEINWAITTHREAD))
                        n.wait = nullptr;
                    n.arm(*std::exchange(n.wanted, std::nullopt));
                }
            });
        }
    }

    void arm(nanoseconds when)
    {
        const nanoseconds left = std::max(when - Clock().Now(), nanoseconds(0));
        // Relative, in units of 100 ns, rounded up: waking early would only
        // mean waking again. At least one unit, as zero is no time at all.
        LARGE_INTEGER due;
        due.QuadPart = -std::max<LONGLONG>(1, (left.count() + 99) / 100);
        if (!timer || !wait || !SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
            // No timer to wait on: the wake comes on the next turn of the loop.
            const std::weak_ptr<Native *> t = token;
            postToUiThread([t] {
                if (const auto self = t.lock())
                    (*self)->due();
            });
        }
    }

    void stop() override
    {
        wanted.reset();
        if (timer)
            CancelWaitableTimer(timer);
    }

    HANDLE timer = nullptr;
    std::optional<nanoseconds> wanted;
    bool pending = false;
    HANDLE wait = nullptr;
    const std::shared_ptr<Native *> token = std::make_shared<Native *>(this);
};

std::unique_ptr<TTimer::Wake> TTimer::Wake::make(TTimer *owner)
{
    return std::make_unique<Native>(owner);
}

} // namespace vcl
