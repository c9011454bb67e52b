#include "vcl/mplayer.h"

#include "vcl/dispatch.h"
#include "vcl/formwindow.h"
#include "vcl/qtsupport.h"

#include <QAudioOutput>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace vcl {

namespace {
// Opening a local file takes well under a second; past this something is wrong.
constexpr int OpenTimeoutMs = 20000;
} // namespace

struct TMediaPlayer::Backend {
    QMediaPlayer player;
    QAudioOutput audio;
    QVideoSink sink;
    QString firstError;
};

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner) {}

TMediaPlayer::~TMediaPlayer()
{
    if (backend_) {
        // Pausing first lets the video path settle; deleting a playing
        // pipeline waits on the GUI thread.
        backend_->player.pause();
        backend_->player.setSource(QUrl());
    }
}

bool TMediaPlayer::BackendLoaded() const
{
    return backend_ != nullptr;
}

bool TMediaPlayer::IsOpen() const
{
    return open_;
}

void TMediaPlayer::requireOpen() const
{
    if (!open_)
        throw EMCIDeviceError::NotOpen();
}

void TMediaPlayer::Open()
{
    if (open_)
        Close();

    if (!backend_) {
        // The ffmpeg backend of this Qt release misreports the end of clips.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        backend_ = std::make_unique<Backend>();
        Backend *b = backend_.get();
        b->player.setAudioOutput(&b->audio);
        b->player.setVideoOutput(&b->sink);
        QObject::connect(&b->sink, &QVideoSink::videoFrameChanged, &b->player, [this](const QVideoFrame &frame) {
            if (open_ && display_ && frame.isValid())
                display_->Window()->setVideoFrame(frame.toImage());
        });
        QObject::connect(&b->player, &QMediaPlayer::errorOccurred, &b->player,
                         [b](QMediaPlayer::Error, const QString &text) {
                             if (b->firstError.isEmpty())
                                 b->firstError = text;
                         });
        QObject::connect(&b->player, &QMediaPlayer::mediaStatusChanged, &b->player,
                         [this](QMediaPlayer::MediaStatus status) {
                             if (status == QMediaPlayer::EndOfMedia)
                                 ended();
                         });
        QObject::connect(&b->player, &QMediaPlayer::errorOccurred, &b->player, [this] {
            if (open_) {
                failed_ = true;
                ended();
            }
        });
    }

    Backend *b = backend_.get();
    if (fileName_.empty())
        throw EMCIDeviceError("No clip has been chosen");

    const QFileInfo info(qt::path(fileName_));
    b->firstError.clear();
    failed_ = false;
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    const auto settled = [b] {
        const auto s = b->player.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia || !b->firstError.isEmpty();
    };
    const auto check = [&] {
        if (settled())
            wait.quit();
    };
    QObject::connect(&b->player, &QMediaPlayer::mediaStatusChanged, &wait, check);
    QObject::connect(&b->player, &QMediaPlayer::errorOccurred, &wait, check, Qt::QueuedConnection);

    b->player.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!settled()) {
        timeout.start(OpenTimeoutMs);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (b->player.mediaStatus() != QMediaPlayer::LoadedMedia || !b->firstError.isEmpty()) {
        String message = qt::str(b->firstError);
        if (message.empty())
            message = timeout.isActive() || b->player.mediaStatus() == QMediaPlayer::InvalidMedia
                ? "The clip cannot be played"
                : "The clip did not open in time";
        b->player.setSource(QUrl());
        throw EMCIDeviceError(message);
    }
    open_ = true;
    if (display_) display_->RequestAttention(); // the alarm is going off: be seen
}

void TMediaPlayer::Play()
{
    requireOpen();
    if (failed_)
        return; // a device error; no notification follows
    Backend *b = backend_.get();
    if (b->player.mediaStatus() == QMediaPlayer::EndOfMedia)
        Rewind();
    notifyPending_ = true;
    b->player.play();
}

void TMediaPlayer::Rewind()
{
    requireOpen();
    cutShort();
    Backend *b = backend_.get();
    if (b->player.mediaStatus() == QMediaPlayer::EndOfMedia) {
        // Seeking a finished clip back to the start can stall the audio
        // path on a sound server; loading it afresh does not.
        const QUrl source = b->player.source();
        b->player.setSource(QUrl());
        b->player.setSource(source);
    } else {
        b->player.setPosition(0);
    }
}

void TMediaPlayer::Stop()
{
    requireOpen();
    cutShort();
    // QMediaPlayer::stop() would also rewind.
    backend_->player.pause();
}

void TMediaPlayer::Close()
{
    if (!open_)
        return;
    cutShort();
    open_ = false;
    failed_ = false;
    Backend *b = backend_.get();
    b->player.pause();
    b->player.setSource(QUrl());
    if (display_) {
        // A frozen last frame would look like a hang.
        display_->Window()->setVideoFrame(QImage());
        display_->Window()->repaint();
    }
}

void TMediaPlayer::cutShort()
{
    if (notifyPending_)
        ended();
}

void TMediaPlayer::ended()
{
    if (!notifyPending_)
        return;
    notifyPending_ = false;
    // Delivered from the event loop, never inside the call that ended the play.
    QMetaObject::invokeMethod(
        &backend_->player,
        [this] {
            if (OnNotify)
                Dispatch([this] { OnNotify(this); });
        },
        Qt::QueuedConnection);
}

} // namespace vcl
