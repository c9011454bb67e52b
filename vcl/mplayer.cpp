#include "vcl/mplayer.h"

#include "vcl/dispatch.h"
#include "vcl/formwindow.h"
#include "vcl/qtsupport.h"

#include <QAudioOutput>
#include <QEventLoop>
#include <QFileInfo>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

namespace vcl {

namespace {
// Opening a local file takes well under a second; past this something is wrong.
constexpr int OpenTimeoutMs = 20000;
} // namespace

// One media pipeline. The player is declared last so that it goes first,
// while what it refers to still exists.
struct TMediaPlayer::Pipeline {
    QString firstError;
    QAudioOutput audio;
    QVideoSink sink;
    QMediaPlayer player;
};

struct TMediaPlayer::Backend {
    // Outlives any one pipeline, so a queued notification is never lost
    // with the pipeline it came from.
    QObject context;
    std::unique_ptr<Pipeline> media;
};

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner) {}

TMediaPlayer::~TMediaPlayer()
{
    open_ = false;
    notifyPending_ = false;
    if (backend_ && backend_->media) {
        // Pausing first lets the video path settle; deleting a playing
        // pipeline waits on the GUI thread.
        QMediaPlayer &player = backend_->media->player;
        if (player.playbackState() == QMediaPlayer::PlayingState)
            player.pause();
        player.setSource(QUrl());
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

int TMediaPlayer::Position() const
{
    if (!open_)
        return 0;
    const QMediaPlayer &player = backend_->media->player;
    // A clip being loaded afresh still reports where the last round ended.
    if (player.mediaStatus() == QMediaPlayer::LoadingMedia)
        return 0;
    return int(player.position());
}

int TMediaPlayer::Length() const
{
    return open_ ? int(backend_->media->player.duration()) : 0;
}

void TMediaPlayer::requireOpen() const
{
    if (!open_)
        throw EMCIDeviceError::NotOpen();
}

TMediaPlayer::Pipeline &TMediaPlayer::pipeline()
{
    if (!backend_) {
        // The ffmpeg backend of this Qt release misreports the end of clips
        // and crashes without a sound device.
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "gstreamer");
        backend_ = std::make_unique<Backend>();
    }
    if (backend_->media)
        return *backend_->media;

    backend_->media = std::make_unique<Pipeline>();
    Pipeline *p = backend_->media.get();
    p->player.setAudioOutput(&p->audio);
    p->player.setVideoOutput(&p->sink);
    QObject::connect(&p->sink, &QVideoSink::videoFrameChanged, &p->player, [this](const QVideoFrame &frame) {
        if (open_ && display_ && frame.isValid())
            display_->Window()->setVideoFrame(frame.toImage());
    });
    QObject::connect(&p->player, &QMediaPlayer::errorOccurred, &p->player,
                     [this, p](QMediaPlayer::Error, const QString &text) {
                         // The first text says what went wrong; later ones are generic.
                         if (p->firstError.isEmpty())
                             p->firstError = text;
                         if (open_) {
                             failed_ = true;
                             ended();
                         }
                     });
    QObject::connect(&p->player, &QMediaPlayer::mediaStatusChanged, &p->player,
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia)
                             ended();
                     });
    return *p;
}

void TMediaPlayer::Open()
{
    if (open_)
        Close();
    if (fileName_.empty())
        throw EMCIDeviceError("No clip has been chosen");

    Pipeline &p = pipeline();
    // Notifications of what this call closed come after it returns.
    opening_ = true;
    struct Release {
        TMediaPlayer *self;
        ~Release()
        {
            self->opening_ = false;
            for (; self->held_ > 0; --self->held_)
                self->post();
        }
    } release{this};

    p.firstError.clear();
    failed_ = false;
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    const auto settled = [&p] {
        const auto s = p.player.mediaStatus();
        return s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::InvalidMedia || !p.firstError.isEmpty();
    };
    const auto check = [&] {
        if (settled())
            wait.quit();
    };
    QObject::connect(&p.player, &QMediaPlayer::mediaStatusChanged, &wait, check);
    QObject::connect(&p.player, &QMediaPlayer::errorOccurred, &wait, check, Qt::QueuedConnection);

    // The name as it stands, relative to the current directory: never a URL.
    const QFileInfo info(qt::path(fileName_));
    p.player.setSource(QUrl::fromLocalFile(info.absoluteFilePath()));
    if (!settled()) {
        timeout.start(OpenTimeoutMs);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    QObject::disconnect(&p.player, nullptr, &wait, nullptr);

    if (p.player.mediaStatus() != QMediaPlayer::LoadedMedia || !p.firstError.isEmpty()) {
        String message = qt::str(p.firstError);
        if (message.empty())
            message = timeout.isActive() || p.player.mediaStatus() == QMediaPlayer::InvalidMedia
                ? "The clip cannot be played"
                : "The clip did not open in time";
        // A failed pipeline goes on reporting late, generic errors; the next
        // Open starts with a fresh one.
        backend_->media.reset();
        throw EMCIDeviceError(message);
    }
    open_ = true;
}

void TMediaPlayer::reload()
{
    // Seeking a finished clip back to the start can stall the audio path on
    // a sound server; loading it afresh does not.
    QMediaPlayer &player = backend_->media->player;
    const QUrl source = player.source();
    player.setSource(QUrl());
    player.setSource(source);
}

void TMediaPlayer::Play()
{
    requireOpen();
    cutShort(); // a new Play supersedes the last one
    if (failed_)
        return; // a device error; no notification follows
    QMediaPlayer &player = backend_->media->player;
    if (player.mediaStatus() == QMediaPlayer::EndOfMedia)
        reload();
    notifyPending_ = true;
    player.play();
}

void TMediaPlayer::Rewind()
{
    requireOpen();
    cutShort();
    QMediaPlayer &player = backend_->media->player;
    if (player.mediaStatus() == QMediaPlayer::EndOfMedia) {
        reload();
        return;
    }
    if (player.playbackState() == QMediaPlayer::PlayingState)
        player.pause();
    player.setPosition(0);
}

void TMediaPlayer::Stop()
{
    requireOpen();
    cutShort();
    // QMediaPlayer::stop() would also rewind, and so would pausing a clip
    // that has reached its end.
    QMediaPlayer &player = backend_->media->player;
    if (player.playbackState() == QMediaPlayer::PlayingState)
        player.pause();
}

void TMediaPlayer::Close()
{
    if (!open_)
        return;
    cutShort();
    open_ = false;
    failed_ = false;
    QMediaPlayer &player = backend_->media->player;
    if (player.playbackState() == QMediaPlayer::PlayingState)
        player.pause();
    player.setSource(QUrl());
    clearDisplay();
}

void TMediaPlayer::clearDisplay()
{
    if (!display_)
        return;
    // A frozen last frame would look like a hang.
    display_->Window()->setVideoFrame(QImage());
    display_->Window()->repaint();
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
    post();
}

void TMediaPlayer::post()
{
    // Delivered from the event loop, never inside the call that ended the play.
    QMetaObject::invokeMethod(
        &backend_->context,
        [this] {
            if (opening_) {
                ++held_;
                return;
            }
            if (OnNotify)
                Dispatch([this] { OnNotify(this); });
        },
        Qt::QueuedConnection);
}

} // namespace vcl
