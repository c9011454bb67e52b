// The media player: opens, plays, rewinds, stops and closes one clip, and
// shows its video on a form.
#pragma once

#include "vcl/controls.h"

#include <memory>
#include <vector>

namespace vcl {

class TForm;

// A control without a button bar of its own. The media framework is loaded at
// the first Open, so an idle program does not pay for it.
class TMediaPlayer : public TControl {
public:
    explicit TMediaPlayer(TComponent *AOwner);
    ~TMediaPlayer() override;

    // A local file, taken as it stands (never as a URL).
    const String &FileName() const { return fileName_; }
    void SetFileName(const String &name) { fileName_ = name; }
    // The form whose client area shows the video.
    TForm *Display() const { return display_; }
    void SetDisplay(TForm *form) { display_ = form; }

    // Closes any open clip, then opens FileName and waits until it is ready,
    // ten seconds at most; clicks and keys meanwhile are dropped, a request
    // to close the window is not. Raises EMCIDeviceError with the media
    // framework's text on failure.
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

    TNotifyEvent OnNotify;

    // Whether the media framework has been loaded.
    bool BackendLoaded() const;

private:
    struct Backend;
    struct Pipeline;
    Pipeline &pipeline();
    void requireOpen() const;
    void reload();
    void cutShort();
    // The playing has ended; keepRound: of itself, so a round shorter than a
    // round's least length is notified only after a pause that makes it up.
    void ended(bool keepRound = true);
    void post(unsigned serial, int delayMs = 0);
    void dropPendingInput();
    // Pauses a playing clip and lets its video path settle.
    void pausePlaying();
    void clearDisplay();
    class Hold;

    std::unique_ptr<Backend> backend_;
    String fileName_;
    TForm *display_ = nullptr;
    bool open_ = false;
    bool notifyPending_ = false;
    bool failed_ = false;
    // Counts the Plays, so a notification knows which one it speaks of.
    unsigned playSerial_ = 0;
    // While the player waits for the framework, notifications are held back
    // until the call returns.
    int holding_ = 0;
    std::vector<unsigned> held_;
};

} // namespace vcl
