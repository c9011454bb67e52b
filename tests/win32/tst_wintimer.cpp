// The interval timer on the Win32 layer: ticks on absolute deadlines of the
// clock that counts through sleep, woken by a waitable timer, with no drift
// and no tick lost.
#include "support/pump.h"

#include "private/timers.h"
#include "vcl/application.h"

#include <doctest/doctest.h>

#include <vector>

using namespace testing;
using namespace vcl;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

struct Started {
    Started() { Application->Initialize(); }
};

void start()
{
    static Started once;
}

} // namespace

TEST_CASE("the system's clock is the interrupt time where there is one, else the tick count")
{
    start();
    using Query = void(WINAPI *)(PULONGLONG);
    const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "QueryInterruptTime")));
    const nanoseconds now = Clock().Now();
    nanoseconds expected;
    if (query) {
        ULONGLONG units = 0;
        query(&units);
        expected = nanoseconds(std::int64_t(units) * 100);
    } else {
        expected = milliseconds(GetTickCount64());
    }
    CHECK(std::chrono::abs(now - expected) < milliseconds(100));
    // The tick count moves in steps of up to 16 ms.
    Sleep(50);
    CHECK(Clock().Now() - now >= milliseconds(30));
}

TEST_CASE("ticks on the real clock fall due at the start plus k intervals, however late each runs")
{
    start();
    constexpr auto Interval = milliseconds(40);
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(unsigned(Interval.count()));
    std::vector<nanoseconds> at;
    timer.OnTimer = [&](TObject *) {
        at.push_back(Clock().Now());
        // A slow handler now and then: the next ticks are not pushed back.
        if (at.size() % 5 == 0)
            Sleep(55);
    };
    const nanoseconds begun = Clock().Now();
    timer.SetEnabled(true);
    processEvents(1000);
    const nanoseconds ended = Clock().Now();
    timer.SetEnabled(false);

    const auto due = (ended - begun) / Interval;
    // Every interval that passed is a tick; one may be on its way still.
    CHECK(std::int64_t(at.size()) >= due - 2);
    CHECK(std::int64_t(at.size()) <= due);
    // None early, on the clock the timer counts on.
    for (std::size_t k = 0; k < at.size(); ++k) {
        CAPTURE(k);
        CHECK(at[k] - begun >= Interval * std::int64_t(k + 1));
    }
}

TEST_CASE("a clock that jumps has every interval it passed delivered, each as its own tick")
{
    start();
    FakeClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(60000);
    int ticks = 0;
    timer.OnTimer = [&](TObject *) { ++ticks; };
    clock.advance(std::chrono::seconds(59));
    processEvents(50);
    CHECK(ticks == 0);
    clock.advance(std::chrono::seconds(210 - 59)); // three and a half minutes in
    CHECK(processUntil([&] { return ticks == 3; }));
    processEvents(100);
    CHECK(ticks == 3);
    // The next one keeps its place: the start plus four minutes.
    clock.advance(std::chrono::seconds(29));
    processEvents(50);
    CHECK(ticks == 3);
    clock.advance(std::chrono::seconds(1));
    CHECK(processUntil([&] { return ticks == 4; }));
}

TEST_CASE("Enabled set to what it is changes nothing; enabled again, the interval starts afresh")
{
    start();
    FakeClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(1000);
    int ticks = 0;
    timer.OnTimer = [&](TObject *) { ++ticks; };
    clock.advance(milliseconds(600));
    timer.SetEnabled(true);
    clock.advance(milliseconds(400));
    CHECK(processUntil([&] { return ticks == 1; }));

    timer.SetEnabled(false);
    CHECK(!detail::timerActive(timer));
    clock.advance(milliseconds(5000));
    processEvents(50);
    CHECK(ticks == 1);
    timer.SetEnabled(true);
    clock.advance(milliseconds(999));
    processEvents(50);
    CHECK(ticks == 1);
    clock.advance(milliseconds(1));
    CHECK(processUntil([&] { return ticks == 2; }));
}

TEST_CASE("a tick whose handler waits in a loop of its own gets no tick inside it")
{
    start();
    FakeClock clock;
    TTimer timer(nullptr);
    timer.SetInterval(1000);
    int depth = 0;
    int deepest = 0;
    int ticks = 0;
    timer.OnTimer = [&](TObject *) {
        ++ticks;
        deepest = std::max(deepest, ++depth);
        if (ticks == 1) {
            // As a clip opening does: the next tick falls due meanwhile.
            clock.advance(milliseconds(1500));
            processEvents(200);
        }
        --depth;
    };
    clock.advance(milliseconds(1000));
    CHECK(processUntil([&] { return ticks == 2; }));
    CHECK(deepest == 1);
}

TEST_CASE("a timer destroyed with a wake on its way gets nothing")
{
    start();
    int ticks = 0;
    {
        TTimer timer(nullptr);
        timer.SetInterval(1);
        timer.OnTimer = [&](TObject *) { ++ticks; };
        Sleep(30); // the wake is posted, not yet handled
    }
    processEvents(100);
    CHECK(ticks == 0);
}
