// The player's side of the layer, on a window of its own until the form's
// window takes the pictures.
#include "media/host.h"

#include "vcl/application.h"

#include <windows.h>

#include <map>
#include <memory>

namespace vcl::media {

namespace {

constexpr UINT WM_WORK = WM_APP + 0x4D50;

struct Poster {
    HWND window = nullptr;
    std::map<UINT_PTR, std::function<void()>> timed;
    UINT_PTR nextTimer = 1;

    static LRESULT CALLBACK proc(HWND hwnd, UINT message, WPARAM w, LPARAM l)
    {
        if (message == WM_WORK) {
            std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()> *>(l));
            (*work)();
            return 0;
        }
        if (message == WM_TIMER) {
            KillTimer(hwnd, w);
            Poster &p = instance();
            const auto it = p.timed.find(w);
            if (it != p.timed.end()) {
                const std::function<void()> work = std::move(it->second);
                p.timed.erase(it);
                work();
            }
            return 0;
        }
        return DefWindowProcW(hwnd, message, w, l);
    }

    static Poster &instance()
    {
        static Poster p;
        if (!p.window) {
            WNDCLASSW wc{};
            wc.lpfnWndProc = proc;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.lpszClassName = L"GalvorinMediaPost";
            RegisterClassW(&wc);
            p.window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                       nullptr);
        }
        return p;
    }
};

bool isInput(const MSG &msg)
{
    switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_MOUSEWHEEL:
        return true;
    default:
        return false;
    }
}

// True when a WM_QUIT came (posted again for the outer loop).
bool handlePending()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(int(msg.wParam));
            return true;
        }
        if (isInput(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return false;
}

} // namespace

void showFrame(TForm *, Frame) {}

void dispatch(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        Application->HandleException(e.what());
    }
}

bool ending()
{
    return false;
}

void post(std::function<void()> work, int delayMs)
{
    Poster &p = Poster::instance();
    if (delayMs > 0) {
        const UINT_PTR id = p.nextTimer++;
        p.timed[id] = std::move(work);
        SetTimer(p.window, id, UINT(delayMs), nullptr);
        return;
    }
    auto *boxed = new std::function<void()>(std::move(work));
    if (!PostMessageW(p.window, WM_WORK, 0, reinterpret_cast<LPARAM>(boxed)))
        delete boxed;
}

bool waitFor(const std::function<bool()> &done, int limitMs)
{
    const ULONGLONG deadline = GetTickCount64() + ULONGLONG(limitMs);
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(deadline - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (handlePending())
            return done();
    }
    return true;
}

void dropInput()
{
    handlePending();
}

} // namespace vcl::media
