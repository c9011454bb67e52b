// A sound stopped while it still loads (Stop pressed as the failed alarm's
// desktop sound starts) leaves nothing of the media framework behind. Taken
// down in the middle of building its decoders, GStreamer can lose what its
// Ogg demuxer has read (the sanitizer tree's leak check at the end sees it)
// or warn that it stopped a task from the task's own thread (any tree).
#include "support/clips.h"
#include "support/fixture.h"

#include "private/alarmsound.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <glib.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Each stop comes this much later after its start than the one before did,
// up to 20 ms, and then as soon again: the decoders are built somewhere in
// there (in the first few milliseconds here, later on a slower machine).
constexpr int Rounds = 240;
constexpr std::chrono::microseconds Step(250);
constexpr int Steps = 80;

std::mutex warningsLock;
QStringList warnings;

void gstreamerSaid(const gchar *, GLogLevelFlags, const gchar *message, gpointer)
{
    const std::lock_guard<std::mutex> guard(warningsLock);
    warnings << QString::fromUtf8(message).trimmed();
}

QStringList takeSaid()
{
    const std::lock_guard<std::mutex> guard(warningsLock);
    return std::exchange(warnings, {});
}

// Until no descriptor is open on file, or the time is up; the sounds'
// reports, if any come meanwhile, go nowhere.
bool letGo(const QString &file, std::chrono::seconds within)
{
    const auto until = std::chrono::steady_clock::now() + within;
    while (testing::openOn(file) > 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

class TestDropWhileLoading : public QObject {
    Q_OBJECT

    QTemporaryDir home;

private slots:
    void initTestCase()
    {
        QVERIFY(home.isValid());
        g_log_set_handler("GStreamer", GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), gstreamerSaid,
                          nullptr);
    }

    void stoppedAsItLoads_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("the theme's alarm (Ogg Vorbis)") << "stock";
        QTest::newRow("a WAV alarm") << "wav";
    }
    void stoppedAsItLoads()
    {
        QFETCH(QString, theme);
        QString dataDir = QStringLiteral("/usr/share");
        if (theme == "stock") {
            if (!QFile::exists(QStringLiteral("/usr/share/sounds/freedesktop/stereo/alarm-clock-elapsed.oga")))
                QSKIP("no freedesktop sound theme (scripts/deps.sh installs sound-theme-freedesktop)");
        } else {
            dataDir = home.filePath(QStringLiteral("wav"));
            QVERIFY(testing::writeAlarmTheme(dataDir, "alarm-clock-elapsed.wav", testing::toneWav(1.0)));
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dataDir));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("nothing"))));

        takeSaid();
        vcl::AlarmSound sound;
        sound.Start(QStringLiteral("alarm-clock-elapsed"));
        const QString file = sound.File();
        QVERIFY2(!file.isEmpty(), "the alarm sound is found");
        sound.Stop();
        QVERIFY(letGo(file, std::chrono::seconds(60)));
        for (int i = 0; i < Rounds; ++i) {
            sound.Start(QStringLiteral("alarm-clock-elapsed"));
            QVERIFY(sound.Playing());
            std::this_thread::sleep_for(Step * (i % Steps));
            sound.Stop();
            QVERIFY(!sound.Playing());
            // Not waited for: many being taken down at once, each slows the
            // others, and the moments GStreamer can be caught in widen.
        }
        // Every one of them lets go of the file; generous, for a sanitizer
        // on a busy machine.
        QVERIFY(letGo(file, std::chrono::seconds(120)));

        const QStringList said = takeSaid();
        QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('\n'))));
    }
};

TESTING_MAIN(TestDropWhileLoading)

#include "tst_dropwhileloading.moc"
