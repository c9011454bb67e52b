// The alarm against a real sound server: our own PulseAudio daemon with a null
// sink on a private socket. Replaying a clip with sound is where the loop used
// to stall on desktops; without a server the stall never shows.
#include "support/clips.h"
#include "support/fixture.h"
#include "support/pulse.h"
#include "support/window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace testing;

namespace {

constexpr int Rounds = 25;
// Generous for a half-second clip, and for a sound starting beside a whole
// test run (the desktop's alarm once reached the server only 10 to 20 s
// after the alarm); a stalled round never gets there.
constexpr int RoundTimeoutMs = 30000;

} // namespace

class TestPulse : public WindowSuite {
    Q_OBJECT

    int notified = 0;
    QElapsedTimer roundClock;
    int shortest = 0; // how far before its end a round ended, at most

private slots:
    void initTestCase()
    {
        if (!pulseServer().running())
            QSKIP(
                qPrintable("no PulseAudio daemon to play against: " + QString::fromStdString(pulseServer().reason())));
        makeClips(clips, clipDir, 0.5);
    }

    void alarmNeverStalls_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("tone") << clips.tone;
        QTest::newRow("video with sound") << clips.videoWithSound;
    }
    void alarmNeverStalls()
    {
        QFETCH(QString, clip);
        if (clip != clips.tone)
            REQUIRE_VIDEO(clips);
        QVERIFY(fx->createWithClip(clip));
        shortest = 0;
        countNotifications(notified, [this] {
            const int early = Form1->MediaPlayer1->Length() - Form1->MediaPlayer1->Position();
            qInfo("notification %d, %lld ms after the last, %d ms before the end", notified, roundClock.restart(),
                  early);
            if (Running)
                shortest = std::max(shortest, early);
        });

        start("1");
        roundClock.start();
        tick();
        VERIFY_ALARM();
        VERIFY_NO_ERROR_BOX();
        // The sound really goes to our server, not to a fallback sink.
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() > 0, RoundTimeoutMs);

        for (int round = 1; round <= Rounds; ++round) {
            QTRY_VERIFY2_WITH_TIMEOUT(notified >= round,
                                      qPrintable(QString("round %1 never ended: the replay stalled").arg(round)),
                                      RoundTimeoutMs);
            VERIFY_ALARM();
        }
        QCOMPARE(notified, Rounds); // one notification a round, none doubled
        QVERIFY2(shortest < 100, qPrintable(QString("a round ended %1 ms before the clip's end").arg(shortest)));
        VERIFY_NO_ERROR_BOX();

        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(notified, Rounds + 1, RoundTimeoutMs); // cut short
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, RoundTimeoutMs);
        QVERIFY(pulseServer().running());
    }

    // A clip that cannot be played still makes the alarm heard: the sound
    // theme's own alarm, over and over until Stop; without it, nothing more.
    // A clip with no sound of its own rings the desktop's alarm beside its
    // picture, until Stop; one with sound is heard alone.
    void silentClipRingsTheDesktopAlarm_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("silent");
        QTest::newRow("video without sound") << clips.video << true;
        QTest::newRow("video with sound") << clips.videoWithSound << false;
        QTest::newRow("phone video (MP4)") << clips.phoneVideo << false;
    }
    void silentClipRingsTheDesktopAlarm()
    {
        QFETCH(QString, clip);
        QFETCH(bool, silent);
        REQUIRE_VIDEO(clips);
        if (!QFile::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga")))
            QSKIP("no freedesktop sound theme (scripts/deps.sh installs sound-theme-freedesktop)");
        QVERIFY(fx->createWithClip(clip));
        start("1");
        tick();
        VERIFY_ALARM();
        VERIFY_NO_ERROR_BOX();
        const QString theme = QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga");
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() > 0, RoundTimeoutMs);
        QCOMPARE(Form1->MediaPlayer1->HasSound(), !silent);
        // Some rounds of the clip, and the theme's sound played again.
        QTest::qWait(3000);
        QVERIFY(sinkInputs() > 0);
        QCOMPARE(openOn(theme) > 0, silent);
        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, RoundTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(openOn(theme), 0, RoundTimeoutMs);
    }

    void failedAlarmRingsTheDesktopAlarm_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("clip");
        QTest::newRow("the theme's alarm") << "stock"
                                           << "gone.webm";
        QTest::newRow("the theme's alarm, for a picture too large") << "stock"
                                                                    << "huge.png";
        QTest::newRow("no sound theme") << "none"
                                        << "gone.webm";
        QTest::newRow("a theme whose alarm cannot be played") << "broken"
                                                              << "gone.webm";
        QTest::newRow("the theme's alarm, for a streaming playlist") << "stock"
                                                                     << "stream.m3u8";
    }
    void failedAlarmRingsTheDesktopAlarm()
    {
        QFETCH(QString, theme);
        QFETCH(QString, clip);
        const bool stock = theme == "stock";
        if (stock && !QFile::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga")))
            QSKIP("no freedesktop sound theme (scripts/deps.sh installs sound-theme-freedesktop)");
        QTemporaryDir nowhere;
        if (theme == "broken") {
            QVERIFY(writeAlarmTheme(nowhere.path(), "alarm-clock-elapsed.oga", QByteArray(4096, '\x5a')));
            // Said once on the log, however many errors the sound gives.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^The desktop's alarm sound stopped: .+"));
            QTest::failOnWarning(QRegularExpression("alarm sound"));
        }
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_DIRS", stock ? QByteArray("/usr/share") : QFile::encodeName(nowhere.path()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(nowhere.path()));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_DIRS", dataDirs);
            qputenv("XDG_DATA_HOME", dataHome);
        });

        if (clip.endsWith(".m3u8")) {
            QFile playlist(fx->path(clip));
            const QByteArray text = streamingPlaylist(StreamingPlaylist::Hls, 9, fx->path("segments"));
            QVERIFY(playlist.open(QIODevice::WriteOnly) && playlist.write(text) == text.size());
        }
        if (clip == "huge.png")
            QCOMPARE(writeOneColourPng(fx->path(clip), 16000, 16000, qRgb(255, 0, 0)), QString());
        QVERIFY(fx->createWithClip(fx->path(clip)));
        start("1");
        tick();
        QTRY_COMPARE_WITH_TIMEOUT(errorBoxes().size(), 1, RoundTimeoutMs);
        VERIFY_COUNTING(1);
        if (stock) {
            QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() > 0, RoundTimeoutMs);
            // The theme's alarm lasts under two seconds: still ringing after
            // three, it was played again.
            QTest::qWait(3000);
            QVERIFY(sinkInputs() > 0);
        } else {
            QTest::qWait(1500);
            QCOMPARE(sinkInputs(), 0);
        }
        QCOMPARE(errorBoxes().size(), 1); // told once
        closeErrorBoxes();
        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, RoundTimeoutMs);
    }
};

// Its own main: a private sound server runs around the whole suite.
int main(int argc, char **argv)
{
    return runAgainstPulse<TestPulse>(argc, argv);
}

#include "tst_pulse.moc"
