// The interval timer on a clock the test moves: ticks anchored to the start,
// Enabled and Interval, and what comes after a suspend (the clock jumps): every
// interval that fell due as its own tick, one per turn of the event loop, up
// to the alarm and no further.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/window.h"

#include "private/timers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTest>

#include <chrono>
#include <vector>

using namespace testing;
using namespace std::chrono_literals;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

namespace {

// Stands still until the test moves it.
class TestClock final : public vcl::TClock {
public:
    nanoseconds Now() const override { return now; }
    nanoseconds now = 1000h; // far from zero, as the machine's uptime is
};

// One turn of the event loop: at most one due tick per timer.
void turn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void turns(int n)
{
    for (int i = 0; i < n; ++i)
        turn();
}

// A timer owned by the test, counting its ticks and the clock at each.
struct Counted {
    explicit Counted(unsigned interval)
    {
        timer.SetInterval(interval);
        timer.OnTimer = [this](vcl::TObject *) {
            at.push_back(vcl::Clock().Now());
            if (onTick)
                onTick();
        };
    }
    ~Counted() { timer.SetEnabled(false); }
    int ticks() const { return int(at.size()); }

    vcl::TTimer timer{nullptr};
    std::vector<nanoseconds> at;
    std::function<void()> onTick;
};

QString remaining()
{
    const QStringList drawn = drawnTexts();
    return drawn.isEmpty() ? QString() : drawn.back();
}

} // namespace

class TestTimer : public WindowSuite {
    Q_OBJECT

    TestClock clock;

    // Moves the clock and lets the timers know, as a resume does.
    void jump(nanoseconds by)
    {
        clock.now += by;
        vcl::detail::clockChanged();
    }

    // Moves the clock by, or to, a time; says how many ticks came in all once
    // the loop has run.
    int ticksAfter(const Counted &c, nanoseconds by) { return ticksAt(c, clock.now + by); }
    int ticksAt(const Counted &c, nanoseconds when)
    {
        clock.now = when;
        vcl::detail::clockChanged();
        turns(3);
        return c.ticks();
    }

    void createCounting(const QString &minutes)
    {
        CREATE_READY(*fx, clips.tone);
        start(minutes);
        QVERIFY(Running);
        QVERIFY(vcl::detail::timerActive(*Form1->Timer1));
    }

    // Counts the form's ticks without changing what they do.
    int *countFormTicks()
    {
        auto count = std::make_shared<int>(0);
        vcl::TNotifyEvent handler = Form1->Timer1->OnTimer;
        Form1->Timer1->OnTimer = [count, handler](vcl::TObject *sender) {
            ++*count;
            handler(sender);
        };
        formTicks = count;
        return count.get();
    }
    std::shared_ptr<int> formTicks;

private slots:
    void initTestCase() { makeClips(clips, clipDir); }

    void init()
    {
        vcl::detail::setClock(&clock);
        WindowSuite::init();
    }

    void cleanup()
    {
        WindowSuite::cleanup();
        formTicks.reset();
        vcl::detail::setClock(nullptr);
    }

    void enabledAndInterval()
    {
        Counted c(1000);
        QVERIFY(c.timer.Enabled());
        QVERIFY(vcl::detail::timerActive(c.timer));

        // Enabling what is enabled changes nothing: the first tick stays put.
        jump(700ms);
        c.timer.SetEnabled(true);
        c.timer.SetInterval(1000);
        QCOMPARE(ticksAfter(c, 299ms), 0);
        QCOMPARE(ticksAfter(c, 1ms), 1);

        // Disabled: nothing falls due, however long.
        c.timer.SetEnabled(false);
        QVERIFY(!vcl::detail::timerActive(c.timer));
        c.timer.SetEnabled(false);
        QCOMPARE(ticksAfter(c, 1h), 1);

        // Enabling starts a fresh interval from now.
        c.timer.SetEnabled(true);
        QVERIFY(vcl::detail::timerActive(c.timer));
        QCOMPARE(ticksAfter(c, 999ms), 1);
        QCOMPARE(ticksAfter(c, 1ms), 2);

        // A new interval starts fresh as well.
        jump(500ms);
        c.timer.SetInterval(2000);
        QCOMPARE(ticksAfter(c, 1999ms), 2);
        QCOMPARE(ticksAfter(c, 1ms), 3);

        // No interval, no ticks, while Enabled stays as it was.
        c.timer.SetInterval(0);
        QVERIFY(c.timer.Enabled());
        QVERIFY(!vcl::detail::timerActive(c.timer));
        QCOMPARE(ticksAfter(c, 1h), 3);
    }

    void reenabledInItsOwnTickStartsFresh()
    {
        Counted c(1000);
        c.onTick = [this, &c] {
            clock.now += 300ms; // the handler takes a while, then restarts it
            c.timer.SetEnabled(false);
            c.timer.SetEnabled(true);
        };
        QCOMPARE(ticksAfter(c, 1000ms), 1);
        // Fresh from where the handler restarted it: 1300 ms + 1000 ms.
        QCOMPARE(ticksAfter(c, 999ms), 1);
        QCOMPARE(ticksAfter(c, 1ms), 2);
    }

    void handlerMayDestroyItsTimer()
    {
        auto doomed = std::make_unique<vcl::TTimer>(nullptr);
        doomed->SetInterval(1000);
        int ticks = 0;
        doomed->OnTimer = [&](vcl::TObject *) {
            ++ticks;
            doomed.reset();
        };
        Counted other(1000);
        jump(5s);
        turns(10);
        QCOMPARE(other.ticks(), 5);
        QCOMPARE(ticks, 1);
        QVERIFY(!doomed);
        QCOMPARE(ticksAfter(other, 1s), 6);
    }

    void ticksStayAnchored_data()
    {
        QTest::addColumn<int>("lateMs");
        QTest::addColumn<int>("slowMs");
        QTest::newRow("on time") << 0 << 0;
        QTest::newRow("late loop") << 700 << 0;
        QTest::newRow("slow handler") << 0 << 650;
        QTest::newRow("late and slow") << 400 << 550;
    }
    void ticksStayAnchored()
    {
        QFETCH(int, lateMs);
        QFETCH(int, slowMs);
        const nanoseconds start = clock.now;
        Counted c(1000);
        c.onTick = [&] { clock.now += milliseconds(slowMs); };
        for (int k = 1; k <= 300; ++k) {
            // Lateness varies from tick to tick, up to the row's figure.
            const milliseconds late(lateMs * (k % 7) / 6);
            QCOMPARE(ticksAt(c, start + k * 1000ms - 1ms), k - 1);
            QCOMPARE(ticksAt(c, start + k * 1000ms + late), k);
            QCOMPARE(c.at.back(), start + k * 1000ms + late);
        }
    }

    void handlerSlowerThanAnInterval()
    {
        // Each tick takes 2.5 intervals: the ones that fell due meanwhile
        // come back to back, then the timer is on its grid again.
        const nanoseconds start = clock.now;
        Counted c(1000);
        int slowTicks = 2;
        c.onTick = [&] {
            if (slowTicks-- > 0)
                clock.now += 2500ms;
        };
        jump(1000ms);
        turn();
        QCOMPARE(c.ticks(), 1); // now at 3.5 s: ticks 2 and 3 are due
        turn();
        QCOMPARE(c.ticks(), 2); // now at 6 s: up to tick 6 due
        turns(10);
        QCOMPARE(c.ticks(), 6);
        QCOMPARE(ticksAt(c, start + 6999ms), 6);
        QCOMPARE(ticksAt(c, start + 7000ms), 7);
    }

    void backlogComesOnePerTurn()
    {
        // A day's suspend with a one-minute timer: 1440 ticks fall due. The
        // window's own events still get through between them.
        Counted c(60000);
        jump(24h);
        for (int n = 1; n <= 50; ++n) {
            bool posted = false;
            QMetaObject::invokeMethod(
                qApp, [&posted] { posted = true; }, Qt::QueuedConnection);
            turn();
            QCOMPARE(c.ticks(), n);
            QVERIFY(posted);
        }
        turns(2000);
        QCOMPARE(c.ticks(), 1440);
        turns(5);
        QCOMPARE(c.ticks(), 1440);
        // Still on the grid of its start.
        QCOMPARE(ticksAfter(c, 59s), 1440);
        QCOMPARE(ticksAfter(c, 1s), 1441);
    }

    void jumpDuringACount()
    {
        createCounting("5");
        QCOMPARE(remaining(), "5 Minutes Remaining");
        jump(3min);
        turn();
        QCOMPARE(remaining(), "4 Minutes Remaining");
        turn();
        QCOMPARE(remaining(), "3 Minutes Remaining");
        turn();
        QCOMPARE(remaining(), "2 Minutes Remaining");
        turns(5);
        QCOMPARE(remaining(), "2 Minutes Remaining");
        QCOMPARE(MinutesElapsed, 3);
        QVERIFY(vcl::detail::timerActive(*Form1->Timer1));
        QVERIFY(!ClipPlaying);

        // The rest of the count goes on the same grid.
        jump(2min - 1ms);
        turns(3);
        QCOMPARE(remaining(), "1 Minutes Remaining");
        QVERIFY(!ClipPlaying);
        jump(1ms);
        turns(3);
        QVERIFY(ClipPlaying);
        VERIFY_NO_ERROR_BOX();
    }

    void jumpPastTheAlarm_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::newRow("to the alarm") << 3;
        QTest::newRow("past it") << 10;
        QTest::newRow("a night") << 600;
    }
    void jumpPastTheAlarm()
    {
        QFETCH(int, minutes);
        createCounting("3");
        int *ticks = countFormTicks();
        jump(std::chrono::minutes(minutes));
        turns(20);
        QCOMPARE(*ticks, 3);
        QVERIFY(ClipPlaying);
        QVERIFY(Running);
        QVERIFY(Form1->MediaPlayer1->IsOpen());
        QVERIFY(!Form1->Timer1->Enabled());
        QVERIFY(!vcl::detail::timerActive(*Form1->Timer1));
        QCOMPARE(MinutesElapsed, 0);
        QCOMPARE(remaining(), "3 Minutes Remaining");

        // Nothing more falls due while the alarm plays.
        jump(1h);
        turns(20);
        QCOMPARE(*ticks, 3);
        QCOMPARE(MinutesElapsed, 0);
        VERIFY_NO_ERROR_BOX();
    }

    void systemClockTicks()
    {
        // On the real clock, a short interval: ticks come, never early, and
        // the process sleeps in between.
        vcl::detail::setClock(nullptr);
        const nanoseconds start = vcl::Clock().Now();
        Counted c(20);
        QTRY_VERIFY_WITH_TIMEOUT(c.ticks() >= 10, 10000);
        c.timer.SetEnabled(false);
        for (int k = 1; k <= c.ticks(); ++k)
            QVERIFY2(c.at[k - 1] >= start + k * 20ms, qPrintable(QString("tick %1 came early").arg(k)));
        const int seen = c.ticks();
        QTest::qWait(100);
        QCOMPARE(c.ticks(), seen);
    }
};

TESTING_MAIN(TestTimer)
#include "tst_timer.moc"
