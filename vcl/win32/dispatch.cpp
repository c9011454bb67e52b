#include "private/dispatch.h"

#include "private/formwindow.h"
#include "private/winsupport.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace vcl {

namespace {

int dropping = 0;

std::vector<std::function<void()>> idleWork;

// The layer's own message-only window, made on the window's thread: work
// posted from elsewhere is run by its window procedure, so that it runs
// under any modal loop too.
constexpr UINT RunWork = WM_APP + 1;
std::atomic<HWND> workWindow{nullptr};

LRESULT CALLBACK workProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == RunWork) {
        std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()> *>(lParam));
        if (*work)
            Dispatch(*work);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

namespace detail {

void makeWorkWindow()
{
    if (workWindow.load())
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = workProc;
    wc.hInstance = win32::instance();
    wc.lpszClassName = L"GalvorinWork";
    RegisterClassExW(&wc);
    workWindow = CreateWindowExW(0, L"GalvorinWork", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::instance(),
                                 nullptr);
}

} // namespace detail

bool postToUiThread(std::function<void()> work)
{
    const HWND to = workWindow.load();
    if (!to)
        return false;
    auto *posted = new std::function<void()>(std::move(work));
    if (PostMessageW(to, RunWork, 0, reinterpret_cast<LPARAM>(posted)))
        return true;
    delete posted;
    return false;
}

void runWhenIdle(std::function<void()> work)
{
    idleWork.push_back(std::move(work));
}

bool idleWorkPending()
{
    return !idleWork.empty();
}

void runIdleWork()
{
    // Work may ask for more: that waits for the next quiet moment.
    for (std::function<void()> &work : std::exchange(idleWork, {}))
        Dispatch(work);
}

DropInput::DropInput()
{
    ++dropping;
}

DropInput::~DropInput()
{
    --dropping;
}

bool InputDropped()
{
    return dropping > 0;
}

bool isUserInput(const MSG &msg)
{
    switch (msg.message) {
    case WM_SYSKEYDOWN:
        // Alt+F4 asks the window to close, which is never dropped.
        return msg.wParam != VK_F4;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_DEADCHAR:
    case WM_SYSDEADCHAR:
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONDBLCLK:
    case WM_XBUTTONDOWN:
    case WM_XBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return true;
    default:
        // The title bar and the frame (the close box among them) stay usable.
        return false;
    }
}

void handleMessage(MSG &msg)
{
    if (dropping > 0 && isUserInput(msg))
        return;
    FormWindow *window = msg.hwnd ? FormWindow::of(msg.hwnd) : nullptr;
    if (window && (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
        TForm *form = window->form();
        const TShiftState shift = win32::shiftState();
        if (form->KeyPreview() && form->OnKeyDown) {
            WORD key = WORD(msg.wParam);
            // The form sees the key; it goes on to the focused control all the same.
            Dispatch([&] { form->OnKeyDown(form, key, shift); });
            window = FormWindow::of(msg.hwnd); // the handler may have closed it
        }
        // Tab goes by the controls' TabOrder, which need not be the order
        // they lie in, and which the dialog keys would follow.
        if (window && msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && !shift.count(TShiftStateItem::ssCtrl)
            && !shift.count(TShiftStateItem::ssAlt)) {
            window->focusNext(shift.count(TShiftStateItem::ssShift) > 0);
            return;
        }
    }
    if (window && IsDialogMessageW(window->hwnd(), &msg))
        return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void dropPendingInput()
{
    const DropInput drop;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return;
        }
        handleMessage(msg);
    }
}

bool waitMessages(const std::function<bool()> &done, std::chrono::milliseconds limit, HANDLE event)
{
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(std::max<std::int64_t>(0, limit.count()));
    const DropInput drop;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return done();
        const DWORD left = DWORD(std::min<ULONGLONG>(deadline - now, 0x7FFFFFFF));
        MsgWaitForMultipleObjectsEx(event ? 1 : 0, event ? &event : nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        MSG msg;
        while (!done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // For the loop this wait runs inside of.
                PostQuitMessage(int(msg.wParam));
                return done();
            }
            handleMessage(msg);
        }
    }
    return true;
}

} // namespace vcl
