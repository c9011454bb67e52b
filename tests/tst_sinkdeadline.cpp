// The framework's sinks render a clip from a file on time: none of them, for
// sound or picture, adds processing headroom to what the pipeline waits, and
// the clip still plays through.
#include "support/bareplayer.h"
#include "support/clips.h"
#include "support/fixture.h"

#include "private/sinkdeadline.h"

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <QApplication>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <mutex>
#include <utility>
#include <vector>

namespace {

// Only there to catch a hang; a loaded machine with sanitizers is slow.
constexpr int StepTimeoutMs = 30000;

// Every sink added to a bin since the last take(), with a reference kept.
class SeenSinks {
public:
    void add(GstElement *sink)
    {
        const std::lock_guard lock(mutex_);
        sinks_.push_back(GST_ELEMENT(gst_object_ref(sink)));
    }
    std::vector<GstElement *> take()
    {
        const std::lock_guard lock(mutex_);
        return std::exchange(sinks_, {});
    }

private:
    std::mutex mutex_;
    std::vector<GstElement *> sinks_;
};

SeenSinks seen;

gboolean recordSink(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    auto *element = count >= 2 ? GST_ELEMENT(g_value_get_object(&values[1])) : nullptr;
    if (element && GST_IS_BASE_SINK(element))
        seen.add(element);
    return TRUE;
}

void release(std::vector<GstElement *> &sinks)
{
    for (GstElement *sink : sinks)
        gst_object_unref(sink);
    sinks.clear();
}

using Player = testing::BarePlayer;

} // namespace

class TestSinkDeadline : public QObject {
    Q_OBJECT

    QTemporaryDir clipDir;
    testing::Clips clips;

private slots:
    void initTestCase()
    {
        QVERIFY(clipDir.isValid());
        const QString err = clips.make(clipDir.path(), 0.3);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // As the media module does, before the framework's first player.
        vcl::media::RenderWithoutHeadroom();
        QVERIFY(gst_is_initialized());
        const guint signal = g_signal_lookup("element-added", GST_TYPE_BIN);
        QVERIFY(signal != 0);
        QVERIFY(g_signal_add_emission_hook(signal, 0, recordSink, nullptr, nullptr) != 0);
    }

    void sinksRenderOnTime_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("withVideo");
        QTest::addColumn<bool>("withSound");
        QTest::newRow("tone") << clips.tone << false << true;
        QTest::newRow("video") << clips.video << true << false;
        QTest::newRow("video with sound") << clips.videoWithSound << true << true;
    }
    void sinksRenderOnTime()
    {
        QFETCH(QString, clip);
        QFETCH(bool, withVideo);
        QFETCH(bool, withSound);
        if (withVideo)
            REQUIRE_VIDEO(clips);
        seen.take();
        std::vector<GstElement *> sinks;
        {
            Player p;
            int frames = 0;
            connect(&p.sink, &QVideoSink::videoFrameChanged, this, [&frames](const QVideoFrame &frame) {
                if (frame.isValid())
                    ++frames;
            });
            p.player.setSource(QUrl::fromLocalFile(clip));
            QTRY_COMPARE_WITH_TIMEOUT(p.player.mediaStatus(), QMediaPlayer::LoadedMedia, StepTimeoutMs);
            p.player.play();
            if (withVideo)
                QTRY_VERIFY_WITH_TIMEOUT(frames > 0, StepTimeoutMs);
            else
                QTRY_VERIFY_WITH_TIMEOUT(p.player.position() > 0, StepTimeoutMs);

            // Playing, the pipeline has told each of its sinks what to wait.
            sinks = seen.take();
            int playing = 0;
            for (GstElement *sink : sinks) {
                if (!GST_OBJECT_PARENT(sink))
                    continue; // a sound sink tried and given up
                ++playing;
                const QString name = QString::fromUtf8(GST_ELEMENT_NAME(sink));
                guint64 headroom = 1;
                g_object_get(sink, "processing-deadline", &headroom, nullptr);
                QVERIFY2(headroom == 0, qPrintable(QStringLiteral("%1 adds %2 ns").arg(name).arg(headroom)));
                // What a sound device needs itself still counts; with none
                // playing, nothing is left to wait for.
                const GstClockTime latency = gst_base_sink_get_latency(GST_BASE_SINK(sink));
                if (!withSound)
                    QVERIFY2(latency == 0, qPrintable(QStringLiteral("%1 waits %2 ns").arg(name).arg(latency)));
            }
            QVERIFY(playing >= 2); // one for sound, one for picture

            QTRY_COMPARE_WITH_TIMEOUT(p.player.mediaStatus(), QMediaPlayer::EndOfMedia, StepTimeoutMs);
        }
        release(sinks);
    }
};

int main(int argc, char **argv)
{
    testing::likeTheProgram();
    QApplication app(argc, argv);
    TestSinkDeadline test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sinkdeadline.moc"
