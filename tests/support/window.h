// The main window driven as a person drives it, and what it holds after each
// step: the caption, the unit's flags, the timer and the player.
#pragma once

#include "support/fixture.h"

#include <QString>
#include <QTest>

#include <functional>

namespace testing {

// Each check below records its first failure and returns; the macros at the
// end call one and stop the calling test there, so that no second,
// misleading failure follows.

// Creates the window with a list that names clip, so "Start" is enabled.
void createReady(FormFixture &fx, const QString &clip);
// The box set to minutes, then a click on "Start".
void start(const QString &minutes);
// One tick, delivered as the clock delivers it.
void tick();
// Box 1, Start, and the minute's tick: the alarm.
void alarm();

// Counts the window's media notifications into count, each before the
// window's own handler runs; then, when given, runs also.
void countNotifications(int &count, std::function<void()> also = {});

struct WindowState {
    bool running = false;
    bool playing = false;  // the alarm's clip open and ringing
    bool counting = false; // the timer enabled and its ticks scheduled
    int elapsed = 0;       // MinutesElapsed
};

// Checks every part of state; where, when given, ends each failure message.
void verifyState(const WindowState &state, const QString &where = QString());
// "Start", nothing counted, nothing open.
void verifyIdle();
// "Stop", elapsed minutes counted, no clip open.
void verifyCounting(int elapsed);
// "Stop", the clip open and ringing, the timer off.
void verifyAlarm();

} // namespace testing

#define TESTING_STOP_ON_FAILURE(check)                                                                                 \
    do {                                                                                                               \
        check;                                                                                                         \
        if (QTest::currentTestFailed())                                                                                \
            return;                                                                                                    \
    } while (false)
#define CREATE_READY(fx, clip) TESTING_STOP_ON_FAILURE(testing::createReady(fx, clip))
#define VERIFY_STATE(...) TESTING_STOP_ON_FAILURE(testing::verifyState(__VA_ARGS__))
#define VERIFY_IDLE() TESTING_STOP_ON_FAILURE(testing::verifyIdle())
#define VERIFY_COUNTING(elapsed) TESTING_STOP_ON_FAILURE(testing::verifyCounting(elapsed))
#define VERIFY_ALARM() TESTING_STOP_ON_FAILURE(testing::verifyAlarm())
