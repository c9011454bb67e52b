// What the Windows tree's tests of the layer share: the message pump that
// runs the layer's own loop step, waiting on a condition, a fake clock, and
// input as the user gives it (SendInput).
#pragma once

#include "private/dispatch.h"
#include "private/timers.h"
#include "vcl/extctrls.h"

#include <chrono>
#include <functional>
#include <string>

namespace testing {

// A folder of this process's own under the temporary folder, made if
// missing: the window's list.ini goes there.
inline std::wstring tempFolder(const std::wstring &name)
{
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    std::wstring dir = std::wstring(base) + L"galvorin-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    return dir;
}

// Handles messages as TApplication::Run does, for ms milliseconds.
inline void processEvents(int ms)
{
    const ULONGLONG end = GetTickCount64() + ULONGLONG(ms);
    for (;;) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT)
                continue;
            vcl::handleMessage(msg);
        }
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return;
        MsgWaitForMultipleObjectsEx(0, nullptr, DWORD(end - now), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Handles messages until done() holds; false if it did not within ms.
inline bool processUntil(const std::function<bool()> &done, int ms = 10000)
{
    const ULONGLONG end = GetTickCount64() + ULONGLONG(ms);
    while (!done()) {
        if (GetTickCount64() >= end)
            return done();
        processEvents(10);
    }
    return true;
}

// A clock the test moves by hand; installed for as long as it lives.
class FakeClock : public vcl::TClock {
public:
    FakeClock() { vcl::detail::setClock(this); }
    ~FakeClock() override { vcl::detail::setClock(nullptr); }
    std::chrono::nanoseconds Now() const override { return now_; }
    // Moves the time on and tells the timers, as a test's clock must.
    void advance(std::chrono::nanoseconds by, bool tell = true)
    {
        now_ += by;
        if (tell)
            vcl::detail::clockChanged();
    }

private:
    std::chrono::nanoseconds now_{std::chrono::hours(1)};
};

// A key pressed and released as from the keyboard.
inline void pressKey(WORD vk)
{
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// A left click at the middle of a window, as from the mouse.
inline void clickWindow(HWND hwnd)
{
    RECT r;
    GetWindowRect(hwnd, &r);
    const int x = (r.left + r.right) / 2;
    const int y = (r.top + r.bottom) / 2;
    const int w = GetSystemMetrics(SM_CXSCREEN) - 1;
    const int h = GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT in[3] = {};
    for (INPUT &i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = x * 65535 / w;
        i.mi.dy = y * 65535 / h;
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, in, sizeof(INPUT));
}

inline std::wstring windowText(HWND hwnd)
{
    wchar_t text[512] = {};
    GetWindowTextW(hwnd, text, 511);
    return text;
}

inline std::string narrow(const std::wstring &text)
{
    char out[1024] = {};
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

inline std::string className(HWND hwnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 63);
    return narrow(name);
}

} // namespace testing
