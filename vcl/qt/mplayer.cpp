// The player: a clip opened through the media module, played round after
// round, its end notified from the event loop and its video on the form.
#include "vcl/mplayer.h"

#include "private/dispatch.h"
#include "private/formwindow.h"
#include "private/localfile.h"
#include "private/mediamodule.h"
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

// The name as it stands, relative to the current directory: never a URL.
QByteArray absoluteName(const String &fileName)
{
    QByteArray name = QByteArray::fromStdString(fileName);
    if (!name.startsWith('/'))
        name = qt::pathBytes(QDir::currentPath()) + '/' + name;
    return name;
}

// Why a clip did not open: the framework's first text, else what is known.
String openFailure(const QString &firstError, Status status, bool timedOut)
{
    if (!firstError.isEmpty())
        return qt::str(firstError);
    if (!timedOut || status == Status::Invalid)
        return "The clip cannot be played";
    return "The clip did not open within " + std::to_string(media::OpenLimit.count()) + " seconds";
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
    // Listens to one clip's pipeline, and keeps what it reported and the
    // file it reads.
    struct ClipListener final : media::Listener {
        explicit ClipListener(Impl *impl) : impl(impl) {}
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

        ~ClipListener()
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

    // The media module, once loaded, and the clip's listener.
    struct MediaModule {
        media::Module entry;
        // Outlives any one pipeline, so a queued notification is never lost
        // with the pipeline it came from.
        QObject context;
        std::unique_ptr<ClipListener> clip;
    };

    // Holds notifications back for as long as it lives; they are sent on, in
    // order, when the outermost one ends.
    class HoldNotifications {
    public:
        explicit HoldNotifications(Impl *player) : player_(player) { ++player_->holding; }
        ~HoldNotifications()
        {
            if (--player_->holding > 0)
                return;
            const std::vector<unsigned> held = std::move(player_->held);
            player_->held.clear();
            for (unsigned serial : held)
                player_->post(serial);
        }
        HoldNotifications(const HoldNotifications &) = delete;
        HoldNotifications &operator=(const HoldNotifications &) = delete;

    private:
        Impl *player_;
    };

    explicit Impl(TMediaPlayer *q) : q(q) {}

    // The clip's listener and its pipeline, made (and the module loaded)
    // when there is none.
    ClipListener &clipListener();
    // The clip's file for clip's pipeline to read, its earlier reports
    // forgotten.
    void readFrom(ClipListener &clip, const QByteArray &path, const QByteArray &name, FileHandle &named);
    // Loads the clip and waits until its opening is decided, the window is
    // being closed or the open limit has passed; says whether it passed.
    bool loadAndWait(ClipListener &clip);
    // Shown now, not after the seek to the start has prerolled again.
    void showFirstPicture(ClipListener &clip);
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
    // Whether an Open of the clip has an outcome: loaded or failed.
    bool decided(const ClipListener &clip) const;
    void statusChanged(ClipListener &clip, Status status);
    void errorOccurred(ClipListener &clip, const QString &text);
    media::Pipeline &player() const { return *module->clip->player; }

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
    // While Open or Close runs, notifications are held back until it returns
    // (see HoldNotifications).
    int holding = 0;
    std::vector<unsigned> held;
    // Open's wait for the clip, while it lasts.
    QEventLoop *opening = nullptr;
    // Watches the display's window, once a clip has been opened on it.
    AreaWatch areaWatch{[this] { fitView(); }};
    QPointer<QWidget> watched;
    // Last, so that it goes first: what a pipeline reports while it is torn
    // down finds the rest of the player still there.
    std::unique_ptr<MediaModule> module;
};

namespace detail {

struct MediaPlayerAccess {
    static bool moduleLoaded(const TMediaPlayer &player) { return player.d_->module != nullptr; }
};

} // namespace detail

bool media::MediaModuleLoaded(const TMediaPlayer &player)
{
    return detail::MediaPlayerAccess::moduleLoaded(player);
}

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(this)) {}

TMediaPlayer::~TMediaPlayer()
{
    d_->open = false;
    d_->notifyPending = false;
    if (d_->module)
        d_->module->clip.reset(); // as in Close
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

bool TMediaPlayer::Impl::decided(const ClipListener &clip) const
{
    const Status s = clip.player->status();
    return s == Status::Loaded || s == Status::Invalid || !clip.firstError.isEmpty();
}

void TMediaPlayer::Impl::statusChanged(ClipListener &clip, Status status)
{
    // A reload that found nothing to play (a clip cut off after its headers)
    // is played by the framework for ever, in silence.
    const bool silent = open && status == Status::Loaded && !clip.player->hasAudio() && !clip.player->hasVideo();
    if ((status == Status::Invalid && open) || silent)
        failed = true; // a reload that failed
    if (status == Status::EndOfMedia || status == Status::Invalid || silent)
        ended();
    if (opening && decided(clip))
        opening->quit();
}

void TMediaPlayer::Impl::errorOccurred(ClipListener &clip, const QString &text)
{
    // The first text says what went wrong; later ones are generic.
    if (clip.firstError.isEmpty())
        clip.firstError = text;
    if (open) {
        failed = true;
        ended();
    }
    if (opening) {
        QMetaObject::invokeMethod(
            opening,
            [this, loop = opening] {
                if (module->clip && decided(*module->clip))
                    loop->quit();
            },
            Qt::QueuedConnection);
    }
}

TMediaPlayer::Impl::ClipListener &TMediaPlayer::Impl::clipListener()
{
    if (module && module->clip)
        return *module->clip;
    media::Module entry = module ? module->entry : media::Module{};
    auto clip = std::make_unique<ClipListener>(this);
    QString why;
    clip->player = media::createPipeline(entry, clip.get(), &why);
    if (!module && entry.create) {
        module = std::make_unique<MediaModule>();
        module->entry = entry;
    }
    if (!clip->player)
        throw EMCIDeviceError(qt::str(why));
    module->clip = std::move(clip);
    return *module->clip;
}

void TMediaPlayer::Impl::readFrom(ClipListener &clip, const QByteArray &path, const QByteArray &name, FileHandle &named)
{
    clip.firstError.clear();
    clip.opened = QImage();
    clip.path = path;
    clip.name = name;
    clip.named.reset(named.release());
    clip.size = clip.named.size();
}

bool TMediaPlayer::Impl::loadAndWait(ClipListener &clip)
{
    QEventLoop wait;
    QTimer timeout;
    timeout.setSingleShot(true);
    timeout.setTimerType(Qt::PreciseTimer); // the message names the time
    QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    opening = &wait;
    load(*clip.player, clip.path, clip.name);
    bool timedOut = false;
    if (!decided(clip)) {
        timeout.start(media::OpenLimit);
        // Clicks and keys wait for no one, but a request to close the window
        // goes through: it ends the program, and this wait with it.
        // (Excluding user input would hold the close back as well.)
        const DropInput drop;
        wait.exec();
        timedOut = !timeout.isActive();
    }
    opening = nullptr;
    return timedOut;
}

void TMediaPlayer::Impl::showFirstPicture(ClipListener &clip)
{
    if (display && !clip.opened.isNull())
        detail::window(display)->setVideoFrame(std::exchange(clip.opened, QImage()));
}

void TMediaPlayer::Open()
{
    if (d_->open)
        Close();
    if (d_->fileName.empty())
        throw EMCIDeviceError("No clip has been chosen");
    if (Ending())
        throw EMCIDeviceError(WindowClosed);

    // What cannot be played at all is refused before anything is loaded.
    const QByteArray name = absoluteName(d_->fileName);
    FileHandle named;
    const QByteArray path = alias(name, named);

    Impl::ClipListener &clip = d_->clipListener();
    // Notifications of what this call closed come after it returns.
    const Impl::HoldNotifications hold(d_.get());
    d_->readFrom(clip, path, name, named);
    d_->failed = false;
    d_->followDisplay();
    const bool timedOut = d_->loadAndWait(clip);

    // The close ended the wait: it wins over the clip, whether the clip
    // failed, was still on its way or had just opened.
    if (Ending()) {
        d_->module->clip.reset();
        throw EMCIDeviceError(WindowClosed);
    }
    if (clip.player->status() != Status::Loaded || !clip.firstError.isEmpty()) {
        const String message = openFailure(clip.firstError, clip.player->status(), timedOut);
        // A failed pipeline goes on reporting late, generic errors; the next
        // Open starts with a fresh one.
        d_->module->clip.reset();
        throw EMCIDeviceError(message);
    }
    d_->open = true;
    d_->showFirstPicture(clip);
}

void TMediaPlayer::Impl::reload()
{
    // A clip that cannot be replayed where it stands (a named pipe, a still
    // picture) is loaded afresh.
    load(player(), module->clip->path, module->clip->name);
    // The framework can stay loading a clip emptied under it for good, and
    // say nothing: still loading when an Open would have given up, it failed.
    const unsigned serial = ++reloads;
    QTimer::singleShot(media::OpenLimit, &module->context, [this, serial] {
        if (serial != reloads || !open || failed || !module->clip)
            return;
        const ClipListener &clip = *module->clip;
        if (clip.player->status() != Status::Loading || !clip.firstError.isEmpty())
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
    if (player.status() == Status::EndOfMedia)
        media::toNextRound(player, [this] { d_->reload(); });
    // Playing on while already playing: one notification, at the end.
    ++d_->playSerial;
    d_->notifyPending = true;
    // A source that failed on its way in is opened again by the next state
    // change, and a named pipe's open waits for a writer.
    const PipeWriter writer(d_->module->clip->path);
    player.play();
}

void TMediaPlayer::Rewind()
{
    d_->requireOpen();
    d_->cutShort();
    // Emptied or cut short in place (as when its disk goes away), the file
    // no longer holds the clip, whatever is still on its way from it.
    const Impl::ClipListener &clip = *d_->module->clip;
    if (clip.size >= 0 && clip.named.size() < clip.size)
        d_->failed = true;
    if (d_->failed) {
        // The clip went bad while it was open (a disk that went away): say
        // so rather than replay nothing.
        const String why = qt::str(clip.firstError);
        throw EMCIDeviceError("The clip cannot be played any more" + (why.empty() ? String() : ": " + why));
    }
    media::Pipeline &player = d_->player();
    if (player.status() == Status::EndOfMedia) {
        // Replayed from where it stands when it can be, so that the next
        // round follows on; otherwise loaded afresh.
        media::toNextRound(player, [this] { d_->reload(); });
        return;
    }
    player.pause();
    player.rewind();
}

void TMediaPlayer::Stop()
{
    d_->requireOpen();
    d_->cutShort();
    const PipeWriter writer(d_->module->clip->path); // as in Play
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
    d_->module->clip.reset();
    d_->clearDisplay();
    // Clicks and keys that came while the clip was being closed are not kept
    // for later: a second click on a "Stop" still being carried out would
    // otherwise start a new count.
    const Impl::HoldNotifications hold(d_.get());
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
    if (module && module->clip)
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
    post(playSerial, endsAtOnce ? int(media::MinRound.count()) : 0);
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
        if (serial == playSerial && open && module->clip)
            player().pause();
    };
    if (delayMs > 0)
        QTimer::singleShot(delayMs, &module->context, deliver);
    else
        QMetaObject::invokeMethod(&module->context, deliver, Qt::QueuedConnection);
}

} // namespace vcl
