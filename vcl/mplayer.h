// The media player: opens, plays, rewinds, stops and closes one clip, and
// shows its video on a form.
#pragma once

#include "vcl/controls.h"

#include <memory>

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

    // Closes any open clip, then opens FileName and waits until it is ready.
    // Raises EMCIDeviceError with the media framework's text on failure.
    void Open();
    // Plays from the current position (from the start when at the end) and
    // returns at once; OnNotify follows when the playing ends or is cut short.
    void Play();
    void Rewind();
    void Stop();
    void Close();

    bool IsOpen() const;

    TNotifyEvent OnNotify;

    // Whether the media framework has been loaded.
    bool BackendLoaded() const;

private:
    struct Backend;
    void requireOpen() const;
    void cutShort();
    void ended();

    std::unique_ptr<Backend> backend_;
    String fileName_;
    TForm *display_ = nullptr;
    bool open_ = false;
    bool notifyPending_ = false;
    bool failed_ = false;
};

} // namespace vcl
