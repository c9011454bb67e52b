// The media module: Qt Multimedia behind the player's pipeline interface.
// Loaded at the first Open (see mediamodule.cpp), so nothing else in the
// program links the framework.
#include "private/libnoise.h"
#include "private/mediabackend.h"
#include "private/sinkdeadline.h"
#include "private/sourcehold.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

namespace vcl::media {

namespace {

Status status(QMediaPlayer::MediaStatus s)
{
    switch (s) {
    case QMediaPlayer::NoMedia: return Status::NoMedia;
    case QMediaPlayer::LoadingMedia: return Status::Loading;
    case QMediaPlayer::LoadedMedia: return Status::Loaded;
    case QMediaPlayer::StalledMedia: return Status::Stalled;
    case QMediaPlayer::BufferingMedia: return Status::Buffering;
    case QMediaPlayer::BufferedMedia: return Status::Buffered;
    case QMediaPlayer::EndOfMedia: return Status::EndOfMedia;
    case QMediaPlayer::InvalidMedia: return Status::Invalid;
    }
    return Status::Invalid;
}

// The player is declared last so that it goes first, while what it refers
// to still exists.
class QtPipeline final : public Pipeline {
public:
    explicit QtPipeline(Listener *listener)
    {
        player.setAudioOutput(&audio);
        player.setVideoOutput(&sink);
        // The sink hands each frame over while its streaming thread waits,
        // 300 ms at most; a hand-over still running then stops the stream
        // with an error. Converting a frame can take that long on a busy
        // machine (the first one may set up a GL context), so the frame is
        // only kept here and converted from the event loop, the latest one
        // of those that came meanwhile.
        QObject::connect(&sink, &QVideoSink::videoFrameChanged, &player, [this, listener](const QVideoFrame &frame) {
            if (!frame.isValid())
                return;
            latestFrame = frame;
            if (conversionQueued)
                return;
            conversionQueued = true;
            QMetaObject::invokeMethod(
                &player,
                [this, listener] {
                    conversionQueued = false;
                    const QVideoFrame frame = std::exchange(latestFrame, QVideoFrame());
                    if (listener->wantsFrames())
                        listener->frameChanged(frame.toImage());
                },
                Qt::QueuedConnection);
        });
        QObject::connect(&player, &QMediaPlayer::errorOccurred, &player,
                         [listener](QMediaPlayer::Error, const QString &text) { listener->errorOccurred(text); });
        QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &player,
                         [listener](QMediaPlayer::MediaStatus s) { listener->statusChanged(media::status(s)); });
    }

    void setSource(const QUrl &source) override
    {
        if (source.isEmpty()) {
            player.setSource(source);
            return;
        }
        const SourceHold hold; // until the framework has done with the new pipeline
        player.setSource(source);
    }
    QUrl source() const override { return player.source(); }
    Status status() const override { return media::status(player.mediaStatus()); }
    bool isPlaying() const override { return player.playbackState() == QMediaPlayer::PlayingState; }
    bool hasAudio() const override { return player.hasAudio(); }
    bool hasVideo() const override { return player.hasVideo(); }
    void play() override { player.play(); }
    // QMediaPlayer::stop() would also rewind.
    void pause() override { player.pause(); }
    void setPosition(qint64 ms) override { player.setPosition(ms); }
    qint64 position() const override { return player.position(); }
    qint64 duration() const override { return player.duration(); }

private:
    QAudioOutput audio;
    QVideoSink sink;
    // The frame waiting to be converted.
    QVideoFrame latestFrame;
    bool conversionQueued = false;
    QMediaPlayer player;
};

} // namespace

} // namespace vcl::media

extern "C" Q_DECL_EXPORT vcl::media::Pipeline *galvorin_media_create_pipeline(vcl::media::Listener *listener)
{
    static const bool prepared = [] {
        // The ffmpeg backend of this Qt release misreports the end of clips
        // and crashes without a sound device.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        vcl::QuietMediaLibraries();
        vcl::media::RenderWithoutHeadroom();
        return true;
    }();
    (void)prepared;
    return new vcl::media::QtPipeline(listener);
}
