// The application object and the form.
#pragma once

#include "vcl/controls.h"

#include <cstdint>
#include <memory>
#include <set>

namespace vcl {

using WORD = std::uint16_t;

enum class TShiftStateItem { ssShift, ssAlt, ssCtrl };
using TShiftState = std::set<TShiftStateItem>;

// Key: the virtual-key code (letters as upper-case ASCII, so 0x53 is S).
using TKeyEvent = std::function<void(TObject *Sender, WORD &Key, TShiftState Shift)>;

// What becomes of a window asked to close: caNone keeps it open.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };
using TCloseEvent = std::function<void(TObject *Sender, TCloseAction &Action)>;

class TApplication;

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

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();

    // Constructs the form, makes the first one the main form, then raises its
    // creation event; Reference already names the form when that runs.
    template <class T>
    void CreateForm(T *&Reference)
    {
        Reference = nullptr;
        T *form = new T(this); // owned by the application object
        Reference = form;
        AddForm(form);
        form->DoCreate();
    }

    // Shows the main form and runs the event loop until it is closed; while
    // it runs, SIGTERM, SIGINT and SIGHUP close it as its close box does.
    void Run();
    // The standard error display, waiting for the user.
    void ShowException(const std::exception &E);
    // The standard error display for a failed event handler, shown once
    // control is back in the event loop.
    void HandleException(const String &message);

    String Title() const;
    void SetTitle(const String &title) { title_ = title; }
    TForm *MainForm() const { return mainForm_; }

    // Destroys the forms and the toolkit; a second call does nothing. A
    // program need not call it: once Initialize has made the toolkit, this
    // runs at exit, before the run-time tears down what the toolkit needs.
    void Done();

private:
    friend class TForm;
    void AddForm(TForm *form);
    void RemoveForm(TForm *form);

    struct Toolkit;
    std::unique_ptr<Toolkit> toolkit_;
    TForm *mainForm_ = nullptr;
    String title_;
};

extern TApplication *const Application;

} // namespace vcl
