// Internal to the layer: the Win32 window behind a TForm, and what the other
// parts of the layer hook into it.
//
// For the media player: the form's HWND (hwnd()), its scale (dpi()), and
// frames handed to the form (setVideoFrame), which fits them into the room
// its controls leave and paints them in WM_PAINT below the canvas's text;
// postToUiThread (private/dispatch.h) brings a frame from a decoder's thread.
// For the desktop part: FormDesktop below (attention, screen readers), and
// addMessageHook for the messages it handles itself (a tray icon's
// callback, WM_GETOBJECT, WM_QUERYENDSESSION and WM_ENDSESSION).
#pragma once

#include "private/controls.h"
#include "private/dispatch.h"
#include "vcl/forms.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "private/win.h"

namespace vcl {

class FormWindow;

// One picture of a clip: 32-bit BGRx pixels, the top row first, width pixels
// a row. Shared, so that a decoder's buffer can be handed over uncopied.
struct VideoFrame {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::uint32_t[]> pixels;
    bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

// The desktop's side of a form's window. The desktop part of the layer
// defines it (formdesktop.cpp); the window makes one as it is made and calls
// it from TForm's operations of the same names.
class FormDesktop {
public:
    explicit FormDesktop(FormWindow &window);
    ~FormDesktop();
    FormDesktop(const FormDesktop &) = delete;
    FormDesktop &operator=(const FormDesktop &) = delete;

    // TForm::RequestAttention.
    void requestAttention();
    // TForm::Announce.
    void announce(const String &text);
    // The canvas's text is now lines (after a TextOut or a Repaint).
    void surfaceChanged(const std::vector<TTextOutRecord> &lines);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class FormWindow : public detail::Attachment {
public:
    explicit FormWindow(TForm *form);
    ~FormWindow() override;

    TForm *form() const { return form_; }
    HWND hwnd() const { return hwnd_; }
    // The window's own monitor's dots per inch (96 at 100 %); the layout's
    // logical pixels are scaled by dpi() / 96.
    UINT dpi() const { return dpi_; }
    int scaled(int logical) const { return MulDiv(logical, int(dpi_), 96); }
    int unscaled(int physical) const { return MulDiv(physical, 96, int(dpi_)); }

    // The media player's picture, drawn below the canvas's text; an empty
    // frame clears it. Call on the window's thread.
    void setVideoFrame(VideoFrame frame);
    const VideoFrame &videoFrame() const { return frame_; }
    // Where the picture is drawn, in the client area's physical pixels: as
    // large as it can be with its shape kept, in a part that no visible
    // control takes (nor a margin around one); a control that takes more
    // than half of the client area (the help text) lies over it instead.
    // Empty while there is no picture, or no room.
    RECT videoRect() const { return videoRect_; }

    // Sees every message of the window before the layer does; returning true
    // with result set ends the message there. Hooks run newest first.
    using MessageHook = std::function<bool(UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result)>;
    int addMessageHook(MessageHook hook);
    void removeMessageHook(int id);

    FormDesktop &desktop() { return *desktop_; }

    // The window's outer size around a client area of physical pixels, with
    // the frame the system draws around it now.
    SIZE outerSize(int clientWidth, int clientHeight) const;
    // The smallest client area the controls need, in logical pixels.
    void setMinimumClient(SIZE logical);
    // The window as it would be painted now, top row first (BGRx); what a
    // test reads the drawn text back from.
    std::vector<std::uint32_t> render(int &width, int &height);

    // Moves the keyboard focus to the next control by TabOrder (the previous
    // one when back), as Tab and Shift+Tab do.
    void focusNext(bool back);
    // The form's scale is now dpi: places, fonts and the picture again.
    void rescaleTo(UINT dpi) { rescale(dpi); }
    // Places the picture again after a control was shown, hidden or moved.
    void placeVideo(bool newPixels = false);
    // Destroys the window while the form still exists.
    void destroy();

    // The form's window behind hwnd or behind one of its controls' windows;
    // null for any other window.
    static FormWindow *of(HWND hwnd);
    // The window procedure's way in.
    static LRESULT dispatch(FormWindow *self, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC dc, const RECT &client);
    void rescale(UINT dpi);
    RECT fitVideo(int width, int height) const;
    HFONT font(const TFontData &data);
    void clearFonts();

    TForm *form_;
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;
    SIZE minimum_{0, 0};
    VideoFrame frame_;
    RECT videoRect_{};
    HWND lastFocus_ = nullptr;
    bool iconGiven_ = false;
    std::map<int, MessageHook> hooks_;
    int nextHook_ = 0;
    std::vector<std::pair<TFontData, HFONT>> fonts_;
    std::unique_ptr<FormDesktop> desktop_;
};

namespace detail {

// The form's window.
FormWindow *window(const TForm *form);

} // namespace detail

} // namespace vcl
