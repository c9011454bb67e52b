// Long runs of the main window: a thousand Start/Stop cycles with the box
// changing under the ticks, then two hundred rounds of the alarm's loop against
// a real sound server, watching memory, open files and threads for growth.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pulse.h"
#include "support/window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif

using namespace testing;

namespace {

constexpr int Cycles = 1000;
constexpr int Ticks = 2000;
constexpr int Rounds = 200;
// Where the loop is taken to have warmed up: caches filled, pools grown.
constexpr int WarmRounds = 20;
// A short clip, so that the rounds come quickly.
constexpr double ClipSeconds = 0.3;
// Generous for any one step or round; a stalled one never gets there.
constexpr int StepTimeoutMs = 10000;
// For a whole part: only there to catch a run that crawls, so generous for a
// sanitizer on a machine with every core busy.
constexpr qint64 PartTimeoutMs = 1200000;
// Past this a step has not returned at all: the watchdog ends the run and
// says where it stood.
constexpr auto StallLimit = std::chrono::seconds(60);
// Room for the allocator's and GLib's caches to level off, not for a pipeline
// or a frame kept a round: the rounds replay one pipeline.
[[maybe_unused]] constexpr qint64 RssSlackKb = 1024; // unused under AddressSanitizer
// GStreamer's streaming threads come from GLib's shared pool, which keeps up
// to two idle threads and retires them on its own timer.
constexpr int ThreadSlack = 2;

struct Usage {
    long rssKb = -1;
    int threads = -1;
    int fds = -1;
};

Usage usage()
{
    Usage u;
    QFile status("/proc/self/status");
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                u.rssKb = line.mid(6).trimmed().split(' ').front().toLong();
            else if (line.startsWith("Threads:"))
                u.threads = line.mid(8).trimmed().toInt();
        }
    }
    u.fds = int(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
    return u;
}

// The offscreen platform says this of every error box it shows.
QtMessageHandler qtestHandler = nullptr;
void dropSizeHintWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    qtestHandler(type, context, message);
}

QString describe(const Usage &u)
{
    return QString("RSS %1 kB, %2 fds, %3 threads").arg(u.rssKb).arg(u.fds).arg(u.threads);
}

// Ends the run with a message when a step has not returned for too long:
// a stall then reads as one, not as a test that merely timed out.
class Watchdog {
public:
    Watchdog()
        : thread_([this] {
              std::unique_lock lock(mutex_);
              while (!done_) {
                  const auto since = last_;
                  if (wake_.wait_for(lock, StallLimit, [&] { return done_ || last_ != since; }))
                      continue;
                  std::fprintf(stderr, "STALL: %s %d did not return within %lld s\n", what_, step_,
                               static_cast<long long>(StallLimit.count()));
                  std::fflush(stderr);
                  std::abort();
              }
          })
    {}
    ~Watchdog()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void beat(const char *what, int step)
    {
        {
            const std::lock_guard lock(mutex_);
            what_ = what;
            step_ = step;
            ++last_;
        }
        wake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    const char *what_ = "start";
    int step_ = 0;
    unsigned long last_ = 0;
    std::thread thread_;
};

// What the box may hold, and the number it stands for.
struct BoxText {
    QString text;
    std::optional<int> value;
};

const BoxText Valid[] = {{"1", 1},   {"2", 2},  {"3", 3},   {"4", 4},  {"0", 0},
                         {"-2", -2}, {"$3", 3}, {"  2", 2}, {"12", 12}};
const BoxText Invalid[] = {{"abc", {}}, {"", {}}, {"5 ", {}}, {"3000000000", {}}};

QString conversionError(const QString &text)
{
    return "'" + text + "' is not a valid integer value.";
}

QString remainingText(int minutes)
{
    return QString("%1 Minutes Remaining").arg(minutes);
}

} // namespace

class TestSoak : public WindowSuite {
    Q_OBJECT

    // The clip with the most to decode; the tone where no video could be made.
    QString heaviestClip() const { return clips.noVideo.isEmpty() ? clips.videoWithSound : clips.tone; }
    int notified = 0;
    int baseInputs = 0; // streams on the server before the alarm: the busy one

    // What the window should show and hold, followed step by step.
    struct Expected : WindowState {
        QString drawn;
    } want;
    BoxText box;

    void createWithClip(const QString &clip)
    {
        CREATE_READY(*fx, clip);
        countNotifications(notified);
    }

    void setBox(const BoxText &text)
    {
        box = text;
        typeInto(Form1->Edit1, text.text);
    }

    void verifyState(const char *after, int cycle)
    {
        const QString where = QString(" after %1 in cycle %2").arg(after).arg(cycle);
        QVERIFY2(errorBoxes().isEmpty(),
                 qPrintable("an unexpected error box" + where + ": " + errorBoxes().join(" | ")));
        VERIFY_STATE(want, where);
        if (!want.drawn.isEmpty())
            QCOMPARE(drawnTexts(), QStringList{want.drawn});
    }

    // One error box, the conversion error for the box's text; closed again.
    void expectConversionError(const char *after, int cycle)
    {
        QVERIFY2(errorBoxes() == QStringList{conversionError(box.text)},
                 qPrintable(QString("after %1 in cycle %2: %3").arg(after).arg(cycle).arg(errorBoxes().join(" | "))));
        closeErrorBoxes();
    }

private slots:
    void initTestCase()
    {
        qtestHandler = qInstallMessageHandler(dropSizeHintWarnings);
        makeClips(clips, clipDir, ClipSeconds);
        if (pulseServer().running()) {
            // The busy stream is up before anything is measured.
            QTRY_VERIFY_WITH_TIMEOUT((baseInputs = sinkInputs()) >= 1, StepTimeoutMs);
            qInfo("playing against our own PulseAudio daemon at %s", qPrintable(pulseServer().server()));
        }
    }

    void cleanupTestCase() { qInstallMessageHandler(qtestHandler); }

    // Start and Stop through the real buttons (and the S key), the box
    // changed between cycles and between ticks, the ticks delivered as the
    // clock delivers them. The alarm fires in many cycles; now and then the
    // box holds no number, at Start or at a tick, and the error box is closed.
    void startStopCycles()
    {
        createWithClip(heaviestClip());
        QRandomGenerator rng(20240601);
        Watchdog watchdog;
        const int topLevels = int(QApplication::topLevelWidgets().size());
        QElapsedTimer total;
        total.start();
        qint64 slowest = 0;
        int ticks = 0;
        int owed = 0; // ticks still to deliver; a cycle with no count passes them on
        int alarms = 0;
        int badStarts = 0;
        int badTicks = 0;
        std::optional<Usage> early;
        want = {};

        // An alarm ends a cycle's ticks early; the cycles go on until every
        // tick has been delivered.
        int cycle = 0;
        while (cycle < Cycles || ticks < Ticks) {
            ++cycle;
            watchdog.beat("cycle", cycle);
            if (cycle == Cycles / 10 + 1)
                early = usage();
            QElapsedTimer clock;
            clock.start();
            owed = std::min(owed + int(rng.bounded(5)), Ticks - ticks); // two a cycle on average

            if (rng.bounded(20) == 0) {
                setBox(Invalid[rng.bounded(int(std::size(Invalid)))]);
                click(Form1->Button1);
                ++badStarts;
                expectConversionError("Start", cycle);
                verifyState("a refused Start", cycle);
            }
            setBox(Valid[rng.bounded(int(std::size(Valid)))]);
            click(Form1->Button1);
            want.running = true;
            want.counting = true;
            want.drawn = remainingText(*box.value);
            verifyState("Start", cycle);

            // The clock delivers ticks only while the timer runs.
            while (owed > 0 && want.counting) {
                switch (rng.bounded(10)) {
                case 0: // lowered or raised to the very next minute: the alarm
                case 1:
                    setBox({QString::number(want.elapsed + 1), want.elapsed + 1});
                    break;
                case 2:
                    setBox(Invalid[rng.bounded(int(std::size(Invalid)))]);
                    break;
                case 3:
                    setBox(Valid[rng.bounded(int(std::size(Valid)))]);
                    break;
                default:
                    break;
                }
                tick();
                --owed;
                ++ticks;
                ++want.elapsed;
                if (!box.value) {
                    ++badTicks;
                    expectConversionError("a tick", cycle);
                } else if (*box.value == want.elapsed) {
                    ++alarms;
                    want.playing = true;
                    want.counting = false;
                    want.elapsed = 0;
                    want.drawn = remainingText(*box.value);
                } else {
                    want.drawn = remainingText(*box.value - want.elapsed);
                }
                verifyState("a tick", cycle);
            }

            if (want.playing && alarms % 20 == 0) {
                // Now and then a replay first, so Stop also meets a fresh round.
                const int before = notified;
                QTRY_VERIFY_WITH_TIMEOUT(notified > before, StepTimeoutMs);
                verifyState("a replay", cycle);
            }
            if (!box.value) // Stop with a bad box has its own test in tst_countdown
                setBox(Valid[rng.bounded(int(std::size(Valid)))]);
            if (want.playing && cycle % 2 == 0)
                pressKey(vcl::detail::handle(Form1->Button3), Qt::Key_S, "s");
            else
                click(Form1->Button1);
            want.running = false;
            want.playing = false;
            want.counting = false;
            want.elapsed = 0;
            verifyState("Stop", cycle);

            slowest = std::max(slowest, clock.elapsed());
            QVERIFY2(clock.elapsed() < StepTimeoutMs,
                     qPrintable(QString("cycle %1 took %2 ms").arg(cycle).arg(clock.elapsed())));
        }
        processEvents(300); // the last cut-short notification
        verifyState("the last cycle", cycle);
        QCOMPARE(ticks, Ticks);
        QCOMPARE(int(QApplication::topLevelWidgets().size()), topLevels); // no box left behind

        const Usage late = usage();
        qInfo("%d cycles, %d ticks, %d alarms, %d refused Starts, %d ticks on a bad box; %lld ms in all, the "
              "slowest cycle %lld ms",
              cycle, ticks, alarms, badStarts, badTicks, total.elapsed(), slowest);
        qInfo("after cycle %d: %s", Cycles / 10, qPrintable(describe(*early)));
        qInfo("after cycle %d: %s", cycle, qPrintable(describe(late)));
        QVERIFY(alarms >= Cycles / 10);
        QVERIFY(badStarts > 0 && badTicks > 0);
        QVERIFY2(total.elapsed() < PartTimeoutMs, "the cycles took far too long");
        QVERIFY2(late.fds <= early->fds,
                 qPrintable(QString("open files grew from %1 to %2").arg(early->fds).arg(late.fds)));
        QVERIFY2(late.threads <= early->threads + ThreadSlack,
                 qPrintable(QString("threads grew from %1 to %2").arg(early->threads).arg(late.threads)));
    }

    // The alarm's loop of a clip with sound, round after round, played
    // through our own sound server.
    void alarmLoopStaysFlat()
    {
        if (!pulseServer().running())
            QSKIP(
                qPrintable("no PulseAudio daemon to play against: " + QString::fromStdString(pulseServer().reason())));
        createWithClip(heaviestClip());
        Watchdog watchdog;
        QElapsedTimer total;
        total.start();
        QElapsedTimer roundClock;
        qint64 slowest = 0;

        setBox({"1", 1});
        click(Form1->Button1);
        Form1->Timer1->Timer();
        roundClock.start();
        processEvents();
        VERIFY_ALARM();
        VERIFY_NO_ERROR_BOX();
        // The sound really goes to our server, not to a fallback sink.
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() > baseInputs, StepTimeoutMs);

        Usage warm;
        Usage last;
        for (int round = 1; round <= Rounds; ++round) {
            watchdog.beat("round", round);
            QTRY_VERIFY2_WITH_TIMEOUT(notified >= round,
                                      qPrintable(QString("round %1 never ended: the replay stalled").arg(round)),
                                      StepTimeoutMs);
            slowest = std::max(slowest, roundClock.restart());
            QVERIFY2(notified == round, qPrintable(QString("%1 notifications by round %2").arg(notified).arg(round)));
            VERIFY_ALARM();
            if (round % WarmRounds == 0) {
                // Measured halfway through the next round, when it plays at its steadiest.
                QTRY_VERIFY_WITH_TIMEOUT(notified > round
                                             || Form1->MediaPlayer1->Position() > Form1->MediaPlayer1->Length() / 2,
                                         StepTimeoutMs);
                const Usage u = usage();
                qInfo("after round %d: %s", round, qPrintable(describe(u)));
                if (round == WarmRounds)
                    warm = u;
                last = u;
            }
        }
        VERIFY_NO_ERROR_BOX();
        QVERIFY(sinkInputs() > baseInputs);

        const int before = notified;
        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(notified, before + 1, StepTimeoutMs); // cut short
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), baseInputs, StepTimeoutMs);
        QVERIFY(pulseServer().running());

        qInfo("%d rounds in %lld ms, the slowest %lld ms", Rounds, total.elapsed(), slowest);
        qInfo("growth from round %d to %d: RSS %+ld kB, %+d fds, %+d threads", WarmRounds, Rounds,
              last.rssKb - warm.rssKb, last.fds - warm.fds, last.threads - warm.threads);
        QVERIFY2(last.fds <= warm.fds,
                 qPrintable(QString("open files grew from %1 to %2").arg(warm.fds).arg(last.fds)));
        QVERIFY2(total.elapsed() < PartTimeoutMs, "the rounds took far too long");
        QVERIFY2(last.threads <= warm.threads + ThreadSlack,
                 qPrintable(QString("threads grew from %1 to %2").arg(warm.threads).arg(last.threads)));
#ifdef SOAK_ASAN
        qInfo("built with AddressSanitizer: its quarantine keeps freed memory resident, so the RSS bound is "
              "left to LeakSanitizer");
#else
        QVERIFY2(last.rssKb - warm.rssKb <= RssSlackKb,
                 qPrintable(QString("resident memory grew by %1 kB").arg(last.rssKb - warm.rssKb)));
#endif
    }
};

// Its own main: a private sound server runs around the whole suite.
int main(int argc, char **argv)
{
    return runAgainstPulse<TestSoak>(argc, argv, true);
}

#include "tst_soak.moc"
