// The player on Windows: a clip opened through the media engine, played
// round after round, its end notified from the message loop and its
// pictures on the form.
#include "vcl/mplayer.h"

#include "media/framework.h"
#include "media/host.h"
#include "media/session.h"
#include "private/winstring.h"

#include <windows.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vcl {

namespace {
// Opening a local file takes well under a second; past this something is
// wrong.
constexpr int OpenLimitMs = 10000;
// The shortest round of a clip that ends at once, with no length of its own,
// as far as its notification is concerned: it would otherwise be played
// again as fast as the machine allows.
constexpr int MinRoundMs = 500;
// Never shown: once the window is closed nothing is.
const char *const WindowClosed = "The window was closed before the clip opened";

// The name as it stands, relative to the current directory.
std::wstring fullPath(const String &name)
{
    const std::wstring given = win32::wide(name);
    const DWORD n = GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
    if (!n)
        return given;
    std::wstring full(n, L'\0');
    const DWORD got = GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
    full.resize(got < n ? got : 0);
    return full.empty() ? given : full;
}

} // namespace

struct TMediaPlayer::Impl {
    // One copy of the clip, open in a session of its own, and what it
    // reports, passed on while it is the one that plays.
    struct Relay;
    struct Slot {
        std::unique_ptr<Relay> relay;
        // Last, so that it goes first.
        std::unique_ptr<media::Session> session;
    };

    explicit Impl(TMediaPlayer *q) : q(q) {}

    // Holds notifications back for as long as it lives; they are sent on, in
    // order, when the outermost one ends.
    class Hold {
    public:
        explicit Hold(Impl *player) : player_(player) { ++player_->holding; }
        ~Hold()
        {
            if (--player_->holding > 0)
                return;
            const std::vector<unsigned> waiting = std::move(player_->held);
            player_->held.clear();
            for (unsigned serial : waiting)
                player_->post(serial);
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        Impl *player_;
    };

    Slot makeSlot();
    // Under Wine, the copy the next round plays.
    void prepareSpare();
    media::Session &session() const { return *current.session; }

    void opened() { decided = true; }
    void failed(const String &why)
    {
        if (opening) {
            openError = why;
            decided = true;
            return;
        }
        if (open) {
            // The clip went bad while it played (its disk went away).
            if (lastError.empty())
                lastError = why;
            broken = true;
            playing = false;
            ended();
        }
    }
    void ended()
    {
        playing = false;
        atEnd = true;
        atStart = false;
        finished(true);
    }
    void frame(media::Frame picture)
    {
        if (open && display)
            media::showFrame(display, std::move(picture));
    }

    void requireOpen() const
    {
        if (!open)
            throw EMCIDeviceError::NotOpen();
    }
    void cutShort()
    {
        if (notifyPending)
            finished(false);
    }
    // The playing has ended; of itself when keepRound, so a round shorter
    // than the least is notified only after a pause that makes it up.
    void finished(bool keepRound)
    {
        if (!notifyPending)
            return;
        notifyPending = false;
        const bool endsAtOnce = keepRound && current.session && session().durationMs() <= 0;
        post(playSerial, endsAtOnce ? MinRoundMs : 0);
    }
    void post(unsigned serial, int delayMs = 0)
    {
        // Delivered from the message loop, never inside the call that ended
        // the play.
        media::post(
            [this, serial, alive = std::weak_ptr<int>(token)] {
                if (alive.expired())
                    return;
                if (holding > 0) {
                    held.push_back(serial);
                    return;
                }
                if (serial != playSerial)
                    return; // a later Play has begun
                if (q->OnNotify)
                    media::dispatch([this] { q->OnNotify(q); });
            },
            delayMs);
    }
    void clearDisplay()
    {
        if (display)
            media::showFrame(display, media::Frame());
    }

    TMediaPlayer *q;
    String fileName;
    TForm *display = nullptr;
    const media::Framework *api = nullptr;
    std::wstring path;
    Slot current;
    Slot spare;
    bool open = false;
    // Open's wait, while it lasts, and what it learnt.
    bool opening = false;
    bool decided = false;
    String openError;
    // Where the clip stands.
    bool playing = false;
    bool atStart = false;
    bool atEnd = false;
    // Failed since it was opened; with the framework's text.
    bool broken = false;
    String lastError;
    bool notifyPending = false;
    // Counts the Plays, so a notification knows which one it speaks of.
    unsigned playSerial = 0;
    // While the player waits for the framework, notifications are held back
    // until the call returns.
    int holding = 0;
    std::vector<unsigned> held;
    // Gone with the player: work still posted for it is dropped.
    std::shared_ptr<int> token = std::make_shared<int>(0);
};

struct TMediaPlayer::Impl::Relay final : media::Listener {
    explicit Relay(Impl *impl) : impl(impl) {}
    void opened() override
    {
        ready = true;
        if (playing)
            impl->opened();
    }
    void failed(const String &why) override
    {
        broken = true;
        if (playing)
            impl->failed(why);
    }
    void ended() override
    {
        if (playing)
            impl->ended();
    }
    void frame(media::Frame picture) override
    {
        if (playing)
            impl->frame(std::move(picture));
    }

    Impl *impl;
    // The copy the player plays, rather than a spare.
    bool playing = false;
    bool ready = false;
    bool broken = false;
};

TMediaPlayer::Impl::Slot TMediaPlayer::Impl::makeSlot()
{
    Slot slot;
    slot.relay = std::make_unique<Relay>(this);
    slot.session = std::make_unique<media::Session>(*slot.relay, *api);
    return slot;
}

void TMediaPlayer::Impl::prepareSpare()
{
    spare = Slot();
    if (!media::wineFramework())
        return; // Windows itself starts a clip again where it is
    spare = makeSlot();
    spare.session->open(path);
}

TMediaPlayer::TMediaPlayer(TComponent *AOwner) : TControl(AOwner), d_(std::make_unique<Impl>(this)) {}

TMediaPlayer::~TMediaPlayer()
{
    d_->open = false;
    d_->notifyPending = false;
    d_->spare = Impl::Slot();
    d_->current = Impl::Slot();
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
    if (!d_->open || d_->atStart)
        return 0;
    if (d_->atEnd)
        return Length();
    return int(d_->session().positionMs());
}

int TMediaPlayer::Length() const
{
    return d_->open ? int(d_->session().durationMs()) : 0;
}

bool TMediaPlayer::HasSound() const
{
    return d_->open && d_->session().hasAudio();
}

void TMediaPlayer::Open()
{
    if (d_->open)
        Close();
    if (d_->fileName.empty())
        throw EMCIDeviceError("No clip has been chosen");
    if (media::ending())
        throw EMCIDeviceError(WindowClosed);
    String why;
    const media::Framework *api = media::framework(&why);
    if (!api)
        throw EMCIDeviceError("The media player cannot be loaded: " + why);

    // Notifications of what this call closed come after it returns.
    const Impl::Hold hold(d_.get());
    d_->spare = Impl::Slot();
    d_->current = Impl::Slot();
    d_->api = api;
    d_->path = fullPath(d_->fileName);
    d_->current = d_->makeSlot();
    d_->current.relay->playing = true;
    d_->opening = true;
    d_->decided = false;
    d_->openError.clear();
    d_->session().open(d_->path);
    // Clicks and keys wait for no one, but a request to close the window
    // goes through: it ends the program, and this wait with it.
    if (!d_->decided)
        media::waitFor([this] { return d_->decided || media::ending(); }, OpenLimitMs);
    d_->opening = false;

    // The close ended the wait: it wins over the clip.
    if (media::ending()) {
        d_->current = Impl::Slot();
        throw EMCIDeviceError(WindowClosed);
    }
    if (!d_->decided || !d_->openError.empty()) {
        const String message = d_->decided
            ? d_->openError
            : "The clip did not open within " + std::to_string(OpenLimitMs / 1000) + " seconds";
        d_->current = Impl::Slot();
        throw EMCIDeviceError(message);
    }
    d_->open = true;
    d_->playing = false;
    d_->atStart = true;
    d_->atEnd = false;
    d_->broken = false;
    d_->lastError.clear();
    d_->prepareSpare();
}

void TMediaPlayer::Play()
{
    d_->requireOpen();
    if (d_->broken)
        return; // a device error; no notification follows
    // Playing on while already playing: one notification, at the end.
    ++d_->playSerial;
    d_->notifyPending = true;
    if (d_->playing)
        return;
    const bool fromStart = d_->atStart || d_->atEnd;
    Impl::Slot &next = d_->spare;
    if (fromStart && next.session && next.relay->ready && !next.relay->broken) {
        // The fresh copy takes over at once; the played one is closed from
        // the message loop, after this call.
        auto played = std::make_shared<Impl::Slot>(std::move(d_->current));
        played->relay->playing = false;
        d_->current = std::move(next);
        d_->current.relay->playing = true;
        d_->session().play(true);
        media::post([played] { played->session.reset(); });
        d_->prepareSpare();
    } else {
        d_->session().play(fromStart);
    }
    d_->playing = true;
    d_->atStart = false;
    d_->atEnd = false;
}

void TMediaPlayer::Rewind()
{
    d_->requireOpen();
    d_->cutShort();
    if (d_->broken) {
        // Say so rather than replay nothing.
        const String &why = d_->lastError;
        throw EMCIDeviceError("The clip cannot be played any more" + (why.empty() ? String() : ": " + why));
    }
    // At the end the session has stopped of itself; the next Play starts it
    // again from the start, with no new decoders.
    if (!d_->atEnd && !d_->atStart)
        d_->session().stop();
    d_->playing = false;
    d_->atStart = true;
    d_->atEnd = false;
}

void TMediaPlayer::Stop()
{
    d_->requireOpen();
    d_->cutShort();
    if (d_->playing)
        d_->session().pause();
    d_->playing = false;
}

void TMediaPlayer::Close()
{
    if (!d_->open)
        return;
    d_->cutShort();
    d_->open = false;
    d_->playing = false;
    d_->broken = false;
    d_->spare = Impl::Slot();
    d_->current = Impl::Slot();
    d_->clearDisplay();
    // Clicks and keys that came while the clip was being closed are not kept
    // for later: a second click on a "Stop" still being carried out would
    // otherwise start a new count.
    const Impl::Hold hold(d_.get());
    media::dropInput();
}

} // namespace vcl
