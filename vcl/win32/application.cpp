// The application object: the message loop, the forms it owns, and the
// standard error display.
#include "vcl/application.h"

#include "vcl/forms.h"
#include "private/dispatch.h"
#include "private/formwindow.h"
#include "private/platform.h"
#include "private/timers.h"
#include "private/winsupport.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vcl {

namespace {

HWND ownerForBox()
{
    TForm *main = Application->MainForm();
    const HWND hwnd = main ? detail::window(main)->hwnd() : nullptr;
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

void showBox(const String &message)
{
    const std::wstring text = win32::wide(ErrorDisplayText(message));
    const std::wstring title = win32::wide(Application->Title());
    const HWND owner = ownerForBox();
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}

// Ctrl+C, Ctrl+Break and the console's close box, for a program started from
// a console: each closes the main window as its close box does. Called on a
// thread of its own.
BOOL WINAPI endRequested(DWORD)
{
    if (TForm *main = Application->MainForm())
        PostMessageW(detail::window(main)->hwnd(), WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

struct TApplication::Toolkit {
    // Goes last, after the forms and their timers.
    detail::TimerRegistry timers;
    bool initialized = false;
    bool doneAtExit = false;
};

namespace {
TApplication theApplication;
}

TApplication *const Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr), toolkit_(std::make_unique<Toolkit>())
{
    SetFailureDisplay([](const String &message) { Application->HandleException(message); });
}

TApplication::~TApplication()
{
    SetFailureDisplay(nullptr);
    Done();
}

void TApplication::Initialize()
{
    if (!toolkit_->initialized) {
        toolkit_->initialized = true;
        // No InitCommonControlsEx: the manifest sends BUTTON and EDIT to
        // common controls 6, which the system loads with the first of them,
        // and the program maps nothing at start that the controls do not.
        win32::becomeDpiAware();
        detail::makeWorkWindow();
    }
    // The run-time's end would otherwise destroy the forms after what they need.
    if (!toolkit_->doneAtExit) {
        toolkit_->doneAtExit = true;
        std::atexit([] { Application->Done(); });
    }
}

void TApplication::Run()
{
    if (!mainForm_)
        return;
    SetConsoleCtrlHandler(endRequested, TRUE);
    mainForm_->Show();
    MSG msg;
    for (;;) {
        // Looking without waiting is also what lets Wine put the paints
        // made so far on the screen.
        if (idleWorkPending() && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE))
            runIdleWork();
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0)
            break;
        handleMessage(msg);
    }
    SetConsoleCtrlHandler(endRequested, FALSE);
}

String TApplication::Title() const
{
    std::vector<wchar_t> path(32768);
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    std::wstring name(path.data(), n);
    if (const std::size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
        name.erase(0, slash + 1);
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0)
        name.erase(dot);
    return win32::utf8(name);
}

void platform::showErrorBox(const String &message)
{
    showBox(message);
}

void TApplication::HandleException(const String &message)
{
    if (!toolkit_->initialized) {
        std::fprintf(stderr, "%s\n", ErrorDisplayText(message).c_str());
        return;
    }
    // Once the handler is back in the loop: the box's own loop then runs the
    // ticks and notifications that come while it waits.
    postToUiThread([message] {
        // The window was closed since.
        if (Ending())
            return;
        showBox(message);
    });
}

void TApplication::Done()
{
    DestroyComponents();
    mainForm_ = nullptr;
}

} // namespace vcl
