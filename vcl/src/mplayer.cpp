#include "vcl/mplayer.h"

#include "private/dispatch.h"
#include "private/formwindow.h"
#include "private/libnoise.h"
#include "private/localfile.h"
#include "private/qtsupport.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <algorithm>

namespace vcl {

namespace {
// Opening a local file takes well under a second; past this something is
// wrong (a named pipe whose writer writes nothing).
constexpr int OpenTimeoutMs = 10000;
// Long enough for a frame on its way to the window to arrive.
constexpr int VideoSettleMs = 10;
// The shortest round of a clip, as far as its notification is concerned: a
// clip that ends at once (a still picture, an empty stream) would otherwise
// be played again as fast as the machine allows. What it lacks of this is a
// pause after its end, so that even a slow reload leaves the machine idle
// between rounds.
constexpr int MinRoundMs = 500;

using localfile::alias;
using localfile::FileHandle;
using localfile::PipeNudge;
using localfile::PipeWriter;

// Drops the user's input to every window for as long as it lives. Releases
// go through: whatever saw the press expects one, and alone they do nothing.
class DropInput : public QObject {
public:
    DropInput() { QCoreApplication::instance()->installEventFilter(this); }
    ~DropInput() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        return event->isInputEvent() && type != QEvent::KeyRelease && type != QEvent::MouseButtonRelease;
    }
};

QUrl fileUrl(const QByteArray &absolutePath)
{
    return QUrl::fromLocalFile(QFile::decodeName(absolutePath));
}

QByteArray localPath(const QUrl &url)
{
    return QFile::encodeName(url.toLocalFile());
}

// Every load of a local file goes through here.
void load(QMediaPlayer &player, const QUrl &source)
{
    const PipeWriter writer(localPath(source));
    player.setSource(source);
}

} // namespace

// Holds notifications back for as long as it lives; they are sent on, in
// order, when the outermost one ends.
class TMediaPlayer::Hold {
public:
    explicit Hold(TMediaPlayer *player) : player_(player) { ++player_->holding_; }
    ~Hold()
    {
        if (--player_->holding_ > 0)
            return;
        const std::vector<unsigned> held = std::move(player_->held_);
        player_->held_.clear();
        for (unsigned serial : held)
            player_->post(serial);
    }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

private:
    TMediaPlayer *player_;
};

// One media pipeline. The player is declared last so that it goes first,
// while what it refers to still exists.
struct TMediaPlayer::Pipeline {
    QString firstError;
    // Keeps open the file a name that is not text refers to (see alias()).
    FileHandle named;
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
        pausePlaying();
        backend_->media->player.setSource(QUrl());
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
        QuietMediaLibraries();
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
            detail::window(display_)->setVideoFrame(frame.toImage());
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
                         if (status == QMediaPlayer::InvalidMedia && open_)
                             failed_ = true; // a reload that failed
                         if (status == QMediaPlayer::EndOfMedia || status == QMediaPlayer::InvalidMedia)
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
    const Hold hold(this);

    p.firstError.clear();
    failed_ = false;
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer); // the message names the time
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
    QByteArray name = QByteArray::fromStdString(fileName_);
    if (!name.startsWith('/'))
        name = QFile::encodeName(QDir::currentPath()) + '/' + name;
    const QUrl source = fileUrl(alias(name, p.named));
    load(p.player, source);
    if (!settled()) {
        timeout.start(OpenTimeoutMs);
        // Clicks and keys wait for no one, but a request to close the window
        // goes through: it ends the program, and this wait with it.
        // (Excluding user input would hold the close back as well.)
        const DropInput drop;
        wait.exec();
    }
    QObject::disconnect(&p.player, nullptr, &wait, nullptr);

    if (p.player.mediaStatus() != QMediaPlayer::LoadedMedia || !p.firstError.isEmpty()) {
        String message = qt::str(p.firstError);
        if (message.empty())
            message = timeout.isActive() || p.player.mediaStatus() == QMediaPlayer::InvalidMedia
                ? "The clip cannot be played"
                : "The clip did not open within " + std::to_string(OpenTimeoutMs / 1000) + " seconds";
        // A failed pipeline goes on reporting late, generic errors; the next
        // Open starts with a fresh one.
        const PipeNudge nudge(name);
        backend_->media.reset();
        throw EMCIDeviceError(message);
    }
    open_ = true;
    if (display_) display_->RequestAttention(); // the alarm is going off: be seen
}

void TMediaPlayer::reload()
{
    // Seeking a finished clip back to the start can stall the audio path on
    // a sound server; loading it afresh does not.
    QMediaPlayer &player = backend_->media->player;
    const QUrl source = player.source();
    player.setSource(QUrl());
    load(player, source);
}

void TMediaPlayer::Play()
{
    requireOpen();
    if (failed_)
        return; // a device error; no notification follows
    QMediaPlayer &player = backend_->media->player;
    if (player.mediaStatus() == QMediaPlayer::EndOfMedia)
        reload();
    // Playing on while already playing: one notification, at the end.
    ++playSerial_;
    notifyPending_ = true;
    player.play();
}

void TMediaPlayer::Rewind()
{
    requireOpen();
    cutShort();
    if (failed_) {
        // The clip went bad while it was open (a disk that went away): say
        // so rather than replay nothing.
        const String why = qt::str(backend_->media->firstError);
        throw EMCIDeviceError("The clip cannot be played any more" + (why.empty() ? String() : ": " + why));
    }
    QMediaPlayer &player = backend_->media->player;
    if (player.mediaStatus() == QMediaPlayer::EndOfMedia) {
        reload();
        return;
    }
    pausePlaying();
    player.setPosition(0);
}

void TMediaPlayer::Stop()
{
    requireOpen();
    cutShort();
    // QMediaPlayer::stop() would also rewind, and so would pausing a clip
    // that has reached its end.
    pausePlaying();
}

void TMediaPlayer::Close()
{
    if (!open_)
        return;
    cutShort();
    open_ = false;
    pausePlaying();
    backend_->media->player.setSource(QUrl());
    backend_->media->named.reset();
    if (failed_) {
        // Like a failed Open: the next one starts with a fresh pipeline.
        failed_ = false;
        backend_->media.reset();
    }
    clearDisplay();
    dropPendingInput();
}

void TMediaPlayer::dropPendingInput()
{
    // Clicks and keys that came while the clip was being closed are not kept
    // for later: a second click on a "Stop" still being carried out would
    // otherwise start a new count.
    const Hold hold(this);
    const DropInput drop;
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
}

void TMediaPlayer::pausePlaying()
{
    QMediaPlayer &player = backend_->media->player;
    if (player.playbackState() != QMediaPlayer::PlayingState)
        return;
    player.pause();
    if (!player.hasVideo())
        return;
    // Unloading a pipeline whose video frame is still on its way to this
    // thread blocks until the frame gives up waiting (about 300 ms); a brief
    // turn of the event loop lets the frame through first.
    // Input meanwhile is dropped, not kept for later (see dropPendingInput).
    const Hold hold(this);
    const DropInput drop;
    QEventLoop wait;
    QTimer::singleShot(VideoSettleMs, &wait, &QEventLoop::quit);
    wait.exec();
}

void TMediaPlayer::clearDisplay()
{
    if (!display_)
        return;
    // A frozen last frame would look like a hang.
    detail::window(display_)->setVideoFrame(QImage());
    detail::window(display_)->repaint();
}

void TMediaPlayer::cutShort()
{
    if (notifyPending_)
        ended(false);
}

void TMediaPlayer::ended(bool keepRound)
{
    if (!notifyPending_)
        return;
    notifyPending_ = false;
    // How long the clip lasts, not how long it took to play (the length is
    // known once loaded; asking the pipeline here would wait on its threads).
    const qint64 played = keepRound ? backend_->media->player.duration() : MinRoundMs;
    post(playSerial_, played < MinRoundMs ? int(MinRoundMs - std::max<qint64>(played, 0)) : 0);
}

void TMediaPlayer::post(unsigned serial, int delayMs)
{
    // Delivered from the event loop, never inside the call that ended the play.
    const auto deliver = [this, serial] {
        if (holding_ > 0) {
            held_.push_back(serial);
            return;
        }
        if (serial != playSerial_)
            return; // a later Play has begun
        if (OnNotify)
            Dispatch([this] { OnNotify(this); });
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, &backend_->context, deliver);
    else
        QMetaObject::invokeMethod(&backend_->context, deliver, Qt::QueuedConnection);
}

} // namespace vcl
