// The player: a clip opened through the media module, played round after
// round, its end notified from the event loop and its video on the form.
#include "vcl/mplayer.h"

#include "private/dispatch.h"
#include "private/formwindow.h"
#include "private/localfile.h"
#include "private/mediabackend.h"
#include "private/qtsupport.h"

#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace vcl {

namespace {
// Opening a local file takes well under a second; past this something is
// wrong (a named pipe whose writer writes nothing).
constexpr int OpenTimeoutMs = 10000;
// The shortest round of a clip that ends at once, with no length of its own
// (a still picture, an empty stream), as far as its notification is
// concerned: it would otherwise be played again as fast as the machine
// allows. What it lacks of this is a pause after its end, so that even a
// slow reload leaves the machine idle between rounds. A clip with a length
// follows it, however short.
constexpr int MinRoundMs = 500;
// Never shown: once the window is closed nothing is (see Ending()).
const char *const WindowClosed = "The window was closed before the clip opened";

using localfile::alias;
using localfile::PipeNudge;
using localfile::PipeWriter;
using media::Status;

// Every load of a local file goes through here.
void load(media::Pipeline &player, const QByteArray &path, const QByteArray &name)
{
    const PipeWriter writer(path);
    player.load(path, name);
}

// Says when a window's video area may have changed size: resized, shown, or
// moved to another screen. Said once the event is handled, when the controls
// stand where the new size puts them.
class AreaWatch final : public QObject {
public:
    explicit AreaWatch(std::function<void()> changed) : changed_(std::move(changed))
    {
        check_.setSingleShot(true);
        check_.setInterval(0);
        QObject::connect(&check_, &QTimer::timeout, this, [this] { changed_(); });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ScreenChangeInternal:
            check_.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
    QTimer check_;
};

} // namespace

struct TMediaPlayer::Impl {
    // One media pipeline and what it reports.
    struct Pipe final : media::Listener {
        explicit Pipe(Impl *impl) : impl(impl) {}
        void statusChanged(Status status) override { impl->statusChanged(*this, status); }
        void errorOccurred(const QString &text) override { impl->errorOccurred(*this, text); }
        bool wantsFrames() const override { return (impl->open || impl->opening) && impl->display; }
        void frameChanged(const QImage &frame) override
        {
            if (!impl->display)
                return;
            if (impl->open) {
                detail::window(impl->display)->setVideoFrame(frame);
                impl->fitView(); // the picture's place follows its shape
            } else if (impl->opening)
                opened = frame; // not before the clip has opened
        }

        ~Pipe()
        {
            // A reader of a named pipe may be waiting for data while the
            // pipeline stops.
            if (player)
                player->keepWhileStopping(std::make_shared<PipeNudge>(path));
        }

        Impl *impl;
        QString firstError;
        // What the pipeline reads.
        QByteArray path;
        // The clip's own name, which path may not be.
        QByteArray name;
        // Keeps open the file the pipeline reads (see alias()), and its size
        // when it was opened.
        FileHandle named;
        long long size = -1;
        // The clip's first picture, come while it was opening.
        QImage opened;
        // Declared last so that it goes first, while what it refers to exists.
        std::unique_ptr<media::Pipeline> player;
    };

    // The media framework, once loaded.
    struct Backend {
        media::Module module;
        // Outlives any one pipeline, so a queued notification is never lost
        // with the pipeline it came from.
        QObject context;
        std::unique_ptr<Pipe> media;
    };

    // Holds notifications back for as long as it lives; they are sent on, in
    // order, when the outermost one ends.
    class Hold {
    public:
        explicit Hold(Impl *player) : player_(player) { ++player_->holding; }
        ~Hold()
        {
            if (--player_->holding > 0)
                return;
            const std::vector<unsigned> held = std::move(player_->held);
            player_->held.clear();
            for (unsigned serial : held)
                player_->post(serial);
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        Impl *player_;
    };

    explicit Impl(TMediaPlayer *q) : q(q) {}

    Pipe &pipeline();
    void requireOpen() const;
    void reload();
    void cutShort();
    // The playing has ended; keepRound: of itself, so a round shorter than a
    // round's least length is notified only after a pause that makes it up.
    void ended(bool keepRound = true);
    void post(unsigned serial, int delayMs = 0);
    void clearDisplay();
    // Where the display shows the picture, in device pixels; empty without a
    // display.
    QSize viewSize() const;
    // The pipeline's pictures sized for that place.
    void fitView();
    // The pipeline's pictures sized for the display, now and as it changes.
    void followDisplay();
    bool settled(const Pipe &p) const;
    void statusChanged(Pipe &p, Status status);
    void errorOccurred(Pipe &p, const QString &text);
    media::Pipeline &player() const { return *backend->media->player; }

    TMediaPlayer *q;
    String fileName;
    TForm *display = nullptr;
    bool open = false;
    bool notifyPending = false;
    bool failed = false;
    // Counts the Plays, so a notification knows which one it speaks of.
    unsigned playSerial = 0;
    // Counts the reloads, so a check on one knows whether it is the latest.
    unsigned reloads = 0;
    // While the player waits for the framework, notifications are held back
    // until the call returns.
    int holding = 0;
    std::vector<unsigned> held;
    // Open's wait for the clip, while it lasts.
    QEventLoop *opening = nullptr;
    // Watches the display's window, once a clip has been opened on it.
    AreaWatch areaWatch{[this] { fitView(); }};
    QPointer<QWidget> watched;
    // Last, so that it goes first: what a pipeline reports while it is torn
    // down finds the rest of the player still there.
    std::unique_ptr<Backend> backend;
};

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(this)) {}

TMediaPlayer::~TMediaPlayer()
{
    d_->open = false;
    d_->notifyPending = false;
    if (d_->backend)
        d_->backend->media.reset(); // as in Close
}

const String &TMediaPlayer::FileName() const
{
    return d_->fileName;
}

void TMediaPlayer::SetFileName(const String &name)
{
    d_->fileName = name;
}

void TMediaPlayer::SetDisplay(TForm *form)
{
    d_->display = form;
}

bool TMediaPlayer::BackendLoaded() const
{
    return d_->backend != nullptr;
}

bool TMediaPlayer::IsOpen() const
{
    return d_->open;
}

int TMediaPlayer::Position() const
{
    if (!d_->open)
        return 0;
    const media::Pipeline &player = d_->player();
    // A clip being loaded afresh still reports where the last round ended.
    if (player.status() == Status::Loading)
        return 0;
    return int(player.position());
}

int TMediaPlayer::Length() const
{
    return d_->open ? int(d_->player().duration()) : 0;
}

bool TMediaPlayer::HasSound() const
{
    return d_->open && d_->player().hasAudio();
}

void TMediaPlayer::Impl::requireOpen() const
{
    if (!open)
        throw EMCIDeviceError::NotOpen();
}

bool TMediaPlayer::Impl::settled(const Pipe &p) const
{
    const Status s = p.player->status();
    return s == Status::Loaded || s == Status::Invalid || !p.firstError.isEmpty();
}

void TMediaPlayer::Impl::statusChanged(Pipe &p, Status status)
{
    // A reload that found nothing to play (a clip cut off after its headers)
    // is played by the framework for ever, in silence.
    const bool silent = open && status == Status::Loaded && !p.player->hasAudio() && !p.player->hasVideo();
    if ((status == Status::Invalid && open) || silent)
        failed = true; // a reload that failed
    if (status == Status::EndOfMedia || status == Status::Invalid || silent)
        ended();
    if (opening && settled(p))
        opening->quit();
}

void TMediaPlayer::Impl::errorOccurred(Pipe &p, const QString &text)
{
    // The first text says what went wrong; later ones are generic.
    if (p.firstError.isEmpty())
        p.firstError = text;
    if (open) {
        failed = true;
        ended();
    }
    if (opening) {
        QMetaObject::invokeMethod(
            opening,
            [this, loop = opening] {
                if (backend->media && settled(*backend->media))
                    loop->quit();
            },
            Qt::QueuedConnection);
    }
}

TMediaPlayer::Impl::Pipe &TMediaPlayer::Impl::pipeline()
{
    QString why;
    if (!backend) {
        const media::Module module = media::loadModule(&why);
        if (!module.create)
            throw EMCIDeviceError("The media player cannot be loaded: " + qt::str(why));
        backend = std::make_unique<Backend>();
        backend->module = module;
    }
    if (backend->media)
        return *backend->media;

    auto p = std::make_unique<Pipe>(this);
    p->player.reset(backend->module.create(p.get(), &why));
    if (!p->player)
        throw EMCIDeviceError("The media player cannot be loaded: " + qt::str(why));
    backend->media = std::move(p);
    return *backend->media;
}

void TMediaPlayer::Open()
{
    if (d_->open)
        Close();
    if (d_->fileName.empty())
        throw EMCIDeviceError("No clip has been chosen");
    if (Ending())
        throw EMCIDeviceError(WindowClosed);

    // The name as it stands, relative to the current directory: never a URL.
    // What cannot be played at all is refused before anything is loaded.
    QByteArray name = QByteArray::fromStdString(d_->fileName);
    if (!name.startsWith('/'))
        name = qt::pathBytes(QDir::currentPath()) + '/' + name;
    FileHandle named;
    const QByteArray path = alias(name, named);

    Impl::Pipe &p = d_->pipeline();
    // Notifications of what this call closed come after it returns.
    const Impl::Hold hold(d_.get());

    p.firstError.clear();
    p.opened = QImage();
    d_->failed = false;
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer); // the message names the time
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);

    p.path = path;
    p.name = name;
    p.named.reset(named.release());
    p.size = p.named.size();
    d_->followDisplay();
    d_->opening = &wait;
    load(*p.player, p.path, p.name);
    if (!d_->settled(p)) {
        timeout.start(OpenTimeoutMs);
        // Clicks and keys wait for no one, but a request to close the window
        // goes through: it ends the program, and this wait with it.
        // (Excluding user input would hold the close back as well.)
        const DropInput drop;
        wait.exec();
    }
    d_->opening = nullptr;

    // The close ended the wait: it wins over the clip, whether the clip
    // failed, was still on its way or had just opened.
    if (Ending()) {
        d_->backend->media.reset();
        throw EMCIDeviceError(WindowClosed);
    }
    if (p.player->status() != Status::Loaded || !p.firstError.isEmpty()) {
        String message = qt::str(p.firstError);
        if (message.empty())
            message = timeout.isActive() || p.player->status() == Status::Invalid
                ? "The clip cannot be played"
                : "The clip did not open within " + std::to_string(OpenTimeoutMs / 1000) + " seconds";
        // A failed pipeline goes on reporting late, generic errors; the next
        // Open starts with a fresh one.
        d_->backend->media.reset();
        throw EMCIDeviceError(message);
    }
    d_->open = true;
    // Shown now, not after the seek to the start has prerolled again.
    if (d_->display && !p.opened.isNull())
        detail::window(d_->display)->setVideoFrame(std::exchange(p.opened, QImage()));
}

void TMediaPlayer::Impl::reload()
{
    // A clip that cannot be replayed where it stands (a named pipe, a still
    // picture) is loaded afresh.
    load(player(), backend->media->path, backend->media->name);
    // The framework can stay loading a clip emptied under it for good, and
    // say nothing: still loading when an Open would have given up, it failed.
    const unsigned serial = ++reloads;
    QTimer::singleShot(OpenTimeoutMs, &backend->context, [this, serial] {
        if (serial != reloads || !open || failed || !backend->media)
            return;
        const Pipe &p = *backend->media;
        if (p.player->status() != Status::Loading || !p.firstError.isEmpty())
            return;
        failed = true;
        ended();
    });
}

void TMediaPlayer::Play()
{
    d_->requireOpen();
    if (d_->failed)
        return; // a device error; no notification follows
    media::Pipeline &player = d_->player();
    if (player.status() == Status::EndOfMedia && !player.replays())
        d_->reload();
    // Playing on while already playing: one notification, at the end.
    ++d_->playSerial;
    d_->notifyPending = true;
    // A source that failed on its way in is opened again by the next state
    // change, and a named pipe's open waits for a writer.
    const PipeWriter writer(d_->backend->media->path);
    player.play();
}

void TMediaPlayer::Rewind()
{
    d_->requireOpen();
    d_->cutShort();
    // Emptied or cut short in place (as when its disk goes away), the file
    // no longer holds the clip, whatever is still on its way from it.
    const Impl::Pipe &p = *d_->backend->media;
    if (p.size >= 0 && p.named.size() < p.size)
        d_->failed = true;
    if (d_->failed) {
        // The clip went bad while it was open (a disk that went away): say
        // so rather than replay nothing.
        const String why = qt::str(d_->backend->media->firstError);
        throw EMCIDeviceError("The clip cannot be played any more" + (why.empty() ? String() : ": " + why));
    }
    media::Pipeline &player = d_->player();
    if (player.status() == Status::EndOfMedia) {
        // Replayed from where it stands when it can be, so that the next
        // round follows on; otherwise loaded afresh.
        if (player.replays())
            player.rewind();
        else
            d_->reload();
        return;
    }
    player.pause();
    player.rewind();
}

void TMediaPlayer::Stop()
{
    d_->requireOpen();
    d_->cutShort();
    const PipeWriter writer(d_->backend->media->path); // as in Play
    d_->player().pause();
}

void TMediaPlayer::Close()
{
    if (!d_->open)
        return;
    d_->cutShort();
    d_->open = false;
    // The next Open starts with a fresh pipeline, as after a failed one.
    d_->failed = false;
    d_->backend->media.reset();
    d_->clearDisplay();
    // Clicks and keys that came while the clip was being closed are not kept
    // for later: a second click on a "Stop" still being carried out would
    // otherwise start a new count.
    const Impl::Hold hold(d_.get());
    dropPendingInput();
}

void TMediaPlayer::Impl::clearDisplay()
{
    if (!display)
        return;
    // A frozen last frame would look like a hang.
    detail::window(display)->setVideoFrame(QImage());
    detail::window(display)->repaint();
}

QSize TMediaPlayer::Impl::viewSize() const
{
    if (!display)
        return {};
    // Where the picture is shown; until there is one, no larger than the
    // window.
    const FormWindow *w = detail::window(display);
    const QSize shown = w->videoRect().isEmpty() ? w->size() : w->videoRect().size();
    return (QSizeF(shown) * w->devicePixelRatioF()).toSize();
}

void TMediaPlayer::Impl::fitView()
{
    if (backend && backend->media)
        player().setViewSize(viewSize());
}

void TMediaPlayer::Impl::followDisplay()
{
    QWidget *w = display ? detail::window(display) : nullptr;
    if (w != watched) {
        if (watched)
            watched->removeEventFilter(&areaWatch);
        if (w)
            w->installEventFilter(&areaWatch);
        watched = w;
    }
    fitView();
}

void TMediaPlayer::Impl::cutShort()
{
    if (notifyPending)
        ended(false);
}

void TMediaPlayer::Impl::ended(bool keepRound)
{
    if (!notifyPending)
        return;
    notifyPending = false;
    // By the length the clip says it has, not how long it took to play (the
    // length is known once loaded; asking the pipeline here would wait on its
    // threads).
    const bool endsAtOnce = keepRound && player().duration() <= 0;
    post(playSerial, endsAtOnce ? MinRoundMs : 0);
}

void TMediaPlayer::Impl::post(unsigned serial, int delayMs)
{
    // Delivered from the event loop, never inside the call that ended the play.
    const auto deliver = [this, serial] {
        if (holding > 0) {
            held.push_back(serial);
            return;
        }
        if (serial != playSerial)
            return; // a later Play has begun
        if (q->OnNotify)
            Dispatch([this] { q->OnNotify(q); });
        // The pipeline goes on into the next round by itself, for a replay
        // to take up without a gap; not asked for one, it stands still.
        if (serial == playSerial && open && backend->media)
            player().pause();
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, &backend->context, deliver);
    else
        QMetaObject::invokeMethod(&backend->context, deliver, Qt::QueuedConnection);
}

} // namespace vcl
