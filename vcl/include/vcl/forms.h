// The form; the application object that owns the forms comes with it.
#pragma once

#include "vcl/application.h"
#include "vcl/controls.h"
#include "vcl/types.h"

#include <memory>

namespace vcl {

// Key: the virtual-key code (letters as upper-case ASCII, so 0x53 is S).
using TKeyEvent = std::function<void(TObject *Sender, WORD &Key, TShiftState Shift)>;

// What becomes of a window asked to close: caNone keeps it open, caFree
// lets it close.
enum class TCloseAction { caNone, caFree };
using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;

class TForm : public TControl {
public:
    explicit TForm(TComponent *AOwner);
    ~TForm() override;

    const String &Caption() const { return caption_; }
    void SetCaption(const String &caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    int ClientWidth() const;
    int ClientHeight() const;
    // Seen by the form before the focused control gets the key.
    bool KeyPreview() const { return keyPreview_; }
    void SetKeyPreview(bool on) { keyPreview_ = on; }

    TCanvas *Canvas() { return &canvas_; }
    // Redraws the whole window now, erasing what was drawn on the canvas.
    void Repaint();
    void Show();
    void Close();
    // Brings the window back from minimised without taking the keyboard
    // from wherever the user is typing, and asks the desktop to flag it.
    void RequestAttention();
    // Says Text at once to whoever uses a screen reader, as an urgent
    // notification that stays until the next Announce; empty withdraws it.
    void Announce(const String &Text);

    TNotifyEvent OnCreate;
    TKeyEvent OnKeyDown;
    // The window is asked to close (by the user, the desktop or Close).
    TCloseEvent OnClose;

protected:
    void ApplyBounds() override;
    void ApplyVisible() override;

private:
    friend class TApplication;
    // Called once by the application object after construction.
    void DoCreate();

    String caption_;
    TColor color_ = clBtnFace;
    bool keyPreview_ = false;
    TCanvas canvas_;
};

} // namespace vcl
