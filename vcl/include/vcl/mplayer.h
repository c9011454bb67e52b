// The media player: opens, plays, rewinds, stops and closes one clip, and
// shows its video on a form.
#pragma once

#include "vcl/controls.h"

#include <memory>

namespace vcl {

class TForm;
namespace detail {
struct MediaPlayerAccess;
}

// A control without a button bar of its own. The media framework is a module
// loaded at the first Open, so an idle program does not pay for it.
class TMediaPlayer : public TControl {
public:
    explicit TMediaPlayer(TComponent *AOwner);
    ~TMediaPlayer() override;

    // A local file, taken as it stands (never as a URL).
    const String &FileName() const;
    void SetFileName(const String &name);
    // The form whose client area shows the video: as large as it fits, its
    // shape kept, where no visible control is (a panel that would take most
    // of the window, such as a help text, lies over it instead). The
    // player's own bounds play no part.
    void SetDisplay(TForm *form);

    // Closes any open clip, then opens FileName and waits until it is ready,
    // ten seconds at most; clicks and keys meanwhile are dropped, a request
    // to close the window is not. Raises EMCIDeviceError with the media
    // framework's text on failure, or saying why the framework itself could
    // not be loaded.
    void Open();
    // Plays from the current position (from the start when at the end) and
    // returns at once; OnNotify follows when the playing ends or is cut short
    // (by Stop, Rewind, Close or another Open); a clip shorter than half a
    // second that ends of itself is notified after a pause that makes up the
    // half second. A notification still on its
    // way when a later Play begins is dropped: acting on it would cut the new
    // playing short.
    void Play();
    // Goes to the start and stays there. Raises EMCIDeviceError when the clip
    // has failed since it was opened.
    void Rewind();
    // Stays where it is.
    void Stop();
    void Close();

    bool IsOpen() const;
    // Where the open clip stands and how long it lasts, in milliseconds; 0
    // when nothing is open.
    int Position() const;
    int Length() const;
    // Whether the open clip has sound of its own; false when nothing is open.
    bool HasSound() const;

    TNotifyEvent OnNotify;

private:
    friend struct detail::MediaPlayerAccess;
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace vcl
