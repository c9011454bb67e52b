#include "support/window.h"

#include "private/timers.h"

#include <QTest>

namespace testing {

void createReady(FormFixture &fx, const QString &clip)
{
    QVERIFY(fx.createWithClip(clip));
    QVERIFY(Form1->Button1->Enabled());
}

void start(const QString &minutes)
{
    typeInto(Form1->Edit1, minutes);
    click(Form1->Button1);
}

void tick()
{
    Form1->Timer1->Timer();
    processEvents();
}

void alarm()
{
    start(QStringLiteral("1"));
    tick();
}

void countNotifications(int &count, std::function<void()> also)
{
    count = 0;
    auto handler = Form1->MediaPlayer1->OnNotify;
    Form1->MediaPlayer1->OnNotify = [&count, also, handler](vcl::TObject *sender) {
        ++count;
        if (also)
            also();
        handler(sender);
    };
}

void verifyState(const WindowState &state, const QString &where)
{
    const auto is = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString caption = QString::fromStdString(Form1->Button1->Caption());
    const QString wanted = state.running ? QStringLiteral("Stop") : QStringLiteral("Start");
    QVERIFY2(caption == wanted,
             qPrintable(QStringLiteral("the caption is \"%1\", not \"%2\"").arg(caption, wanted) + where));
    QVERIFY2(Running == state.running, qPrintable("Running is " + is(Running) + where));
    QVERIFY2(ClipPlaying == state.playing, qPrintable("ClipPlaying is " + is(ClipPlaying) + where));
    QVERIFY2(Form1->Timer1->Enabled() == state.counting,
             qPrintable("the timer's Enabled is " + is(Form1->Timer1->Enabled()) + where));
    QVERIFY2(vcl::detail::timerActive(*Form1->Timer1) == state.counting,
             qPrintable("the timer's schedule is " + is(vcl::detail::timerActive(*Form1->Timer1)) + where));
    QVERIFY2(Form1->MediaPlayer1->IsOpen() == state.playing,
             qPrintable("the player's device open is " + is(Form1->MediaPlayer1->IsOpen()) + where));
    QVERIFY2(MinutesElapsed == state.elapsed,
             qPrintable(QStringLiteral("MinutesElapsed %1, not %2").arg(MinutesElapsed).arg(state.elapsed) + where));
}

void verifyIdle()
{
    verifyState({});
}

void verifyCounting(int elapsed)
{
    verifyState({.running = true, .playing = false, .counting = true, .elapsed = elapsed});
}

void verifyAlarm()
{
    verifyState({.running = true, .playing = true, .counting = false, .elapsed = 0});
}

} // namespace testing
