// The hold that keeps a clip's data back while the media framework sets up
// its pipeline: nothing of the clip gets through while it lives, all of it
// does once it ends, and a pipeline held back can still be torn down.
#include "support/bareplayer.h"
#include "support/clips.h"
#include "support/fixture.h"

#include "private/sourcehold.h"

#include <QApplication>
#include <QMediaPlayer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QVideoSink>

#include <memory>

namespace {

// Only there to catch a hang; a loaded machine with sanitizers is slow.
constexpr int StepTimeoutMs = 30000;

using Player = testing::BarePlayer;

} // namespace

class TestSourceHold : public QObject {
    Q_OBJECT

    QTemporaryDir clipDir;
    testing::Clips clips;

private slots:
    void initTestCase()
    {
        QVERIFY(clipDir.isValid());
        const QString err = clips.make(clipDir.path(), 0.3);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void nothingPassesUntilItEnds_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<bool>("withVideo");
        QTest::newRow("tone") << clips.tone << false;
        QTest::newRow("video with sound") << clips.videoWithSound << true;
    }
    void nothingPassesUntilItEnds()
    {
        QFETCH(QString, clip);
        QFETCH(bool, withVideo);
        if (withVideo)
            REQUIRE_VIDEO(clips);
        Player p;
        {
            const long before = vcl::SourceHold::TimesHeld();
            const vcl::SourceHold hold;
            p.player.setSource(QUrl::fromLocalFile(clip));
            // Once its source has stopped at the first data, the pipeline
            // cannot have found a stream, nor linked an output for one.
            QTRY_VERIFY_WITH_TIMEOUT(vcl::SourceHold::TimesHeld() > before, StepTimeoutMs);
            QCOMPARE(p.player.mediaStatus(), QMediaPlayer::LoadingMedia);
            QVERIFY(!p.player.hasAudio());
            QVERIFY(!p.player.hasVideo());
        }
        QTRY_COMPARE_WITH_TIMEOUT(p.player.mediaStatus(), QMediaPlayer::LoadedMedia, StepTimeoutMs);
        QVERIFY(p.player.hasAudio());
        QCOMPARE(p.player.hasVideo(), withVideo);
        p.player.play();
        QTRY_COMPARE_WITH_TIMEOUT(p.player.mediaStatus(), QMediaPlayer::EndOfMedia, StepTimeoutMs);
    }

    // Closing the clip, or destroying the player, while its source waits
    // lets the source go rather than wait for it; a clip loaded afterwards
    // plays.
    void heldPipelineCanBeTornDown()
    {
        {
            auto p = std::make_unique<Player>();
            const vcl::SourceHold hold;
            long before = vcl::SourceHold::TimesHeld();
            p->player.setSource(QUrl::fromLocalFile(clips.tone));
            QTRY_VERIFY_WITH_TIMEOUT(vcl::SourceHold::TimesHeld() > before, StepTimeoutMs);
            p->player.setSource(QUrl());
            QCOMPARE(p->player.mediaStatus(), QMediaPlayer::NoMedia);

            before = vcl::SourceHold::TimesHeld();
            p->player.setSource(QUrl::fromLocalFile(clips.tone));
            QTRY_VERIFY_WITH_TIMEOUT(vcl::SourceHold::TimesHeld() > before, StepTimeoutMs);
            p.reset();
        }
        Player again;
        again.player.setSource(QUrl::fromLocalFile(clips.tone));
        QTRY_COMPARE_WITH_TIMEOUT(again.player.mediaStatus(), QMediaPlayer::LoadedMedia, StepTimeoutMs);
    }
};

int main(int argc, char **argv)
{
    testing::likeTheProgram();
    QApplication app(argc, argv);
    TestSourceHold test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sourcehold.moc"
