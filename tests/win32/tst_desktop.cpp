// The desktop part of the layer on a real window under the shell: the tray
// notification shown, chosen from and withdrawn; the form's drawn text and
// announcement as screen readers find them; the end of the session closing
// the window as its close box does.
#include "private/formwindow.h"
#include "private/notification.h"
#include "private/winstring.h"
#include "vcl/forms.h"
#include "vcl/notification.h"
#include "vcl/wakelock.h"

#include <doctest/doctest.h>

#include <oleacc.h>
#include <shellapi.h>

#include <string>
#include <vector>

// The canvas's own, not GDI's.
#undef TextOut

using namespace vcl;

namespace {

void pump()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT)
            continue; // a closed main form's; the next test makes another
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

HWND trayWindow()
{
    return FindWindowExW(nullptr, nullptr, tray::WindowClass, nullptr);
}

// Whether the shell shows our icon: it refuses to change one it does not.
bool shellShowsIcon()
{
    const HWND window = trayWindow();
    if (!window)
        return false;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = tray::IconId;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// What the shell sends when the user clicks the icon or its balloon
// (NOTIFYICON_VERSION_4).
void shellSays(UINT event)
{
    SendMessageW(trayWindow(), tray::CallbackMessage, MAKEWPARAM(10, 10), MAKELPARAM(event, tray::IconId));
}

struct Form {
    TForm *form = nullptr;
    Form()
    {
        Application->Initialize();
        Application->CreateForm(form);
        form->SetBounds(100, 100, 431, 446); // the timer's own size
        form->Show();
        pump();
    }
    ~Form()
    {
        delete form;
        pump();
    }
    HWND hwnd() const { return detail::window(form)->hwnd(); }
};

struct Accessible {
    IAccessible *object = nullptr;
    explicit Accessible(HWND hwnd)
    {
        REQUIRE(SUCCEEDED(
            AccessibleObjectFromWindow(hwnd, OBJID_CLIENT, __uuidof(IAccessible), reinterpret_cast<void **>(&object))));
    }
    ~Accessible() { object->Release(); }
    long count() const
    {
        long n = 0;
        object->get_accChildCount(&n);
        return n;
    }
    static VARIANT child(long id)
    {
        VARIANT v;
        v.vt = VT_I4;
        v.lVal = id;
        return v;
    }
    std::wstring name(long id) const
    {
        BSTR name = nullptr;
        if (object->get_accName(child(id), &name) != S_OK || !name)
            return L"";
        std::wstring result(name, SysStringLen(name));
        SysFreeString(name);
        return result;
    }
    long role(long id) const
    {
        VARIANT v;
        VariantInit(&v);
        object->get_accRole(child(id), &v);
        return v.vt == VT_I4 ? v.lVal : -1;
    }
    long state(long id) const
    {
        VARIANT v;
        VariantInit(&v);
        object->get_accState(child(id), &v);
        return v.vt == VT_I4 ? v.lVal : -1;
    }
};

// The events a screen reader would hear from our window.
struct Event {
    DWORD event;
    LONG object;
    LONG child;
    bool operator==(const Event &) const = default;
};
std::vector<Event> heard;
HWND listenedTo = nullptr;

void CALLBACK hear(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD, DWORD)
{
    if (hwnd == listenedTo && object == OBJID_CLIENT)
        heard.push_back({event, object, child});
}

struct Listener {
    HWINEVENTHOOK hook;
    explicit Listener(HWND hwnd)
    {
        heard.clear();
        listenedTo = hwnd;
        hook = SetWinEventHook(EVENT_MIN, EVENT_MAX, nullptr, hear, GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
        REQUIRE(hook);
    }
    ~Listener() { UnhookWinEvent(hook); }
};

int countOf(DWORD event, LONG child)
{
    int n = 0;
    for (const Event &e : heard)
        n += e.event == event && e.child == child;
    return n;
}

struct Com {
    Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { CoUninitialize(); }
} com;

} // namespace

TEST_CASE("the notification is shown in the tray and withdrawn again")
{
    TNotification notification(nullptr);
    notification.SetActionCaption("Stop");
    int chosen = 0;
    notification.OnAction = [&](TObject *) { ++chosen; };

    CHECK_FALSE(detail::notificationShown(notification));
    notification.Show("Time is up", "Playing alarm.mp4");
    REQUIRE(detail::notificationShown(notification));
    CHECK(shellShowsIcon());

    SUBCASE("a click on the icon, its balloon or the keyboard's choice is the action, once a notification")
    {
        const UINT events[] = {WM_LBUTTONUP, NIN_SELECT, NIN_BALLOONUSERCLICK, NIN_KEYSELECT};
        for (const UINT event : events) {
            CAPTURE(event);
            notification.Show("Time is up", "Playing alarm.mp4");
            const int before = chosen;
            // A balloon that timed out, or the pointer passing over, chooses nothing.
            shellSays(NIN_BALLOONTIMEOUT);
            shellSays(WM_MOUSEMOVE);
            CHECK(chosen == before);
            shellSays(event);
            CHECK(chosen == before + 1);
            // The rest of the same click (WM_LBUTTONUP, then NIN_SELECT).
            for (const UINT more : events)
                shellSays(more);
            CHECK(chosen == before + 1);
        }
    }
    SUBCASE("shown again, the same icon says the new text")
    {
        notification.Show("Time is up", "alarm.mp4 cannot be played: it is not a clip.");
        CHECK(detail::notificationShown(notification));
        CHECK(shellShowsIcon());
        notification.Withdraw();
        CHECK_FALSE(shellShowsIcon());
    }
    SUBCASE("withdrawn, it is gone from the tray and chooses nothing more")
    {
        notification.Withdraw();
        CHECK_FALSE(detail::notificationShown(notification));
        CHECK_FALSE(shellShowsIcon());
        shellSays(NIN_BALLOONUSERCLICK);
        CHECK(chosen == 0);
        notification.Withdraw(); // twice is harmless
    }
    SUBCASE("Explorer started again: the icon comes back")
    {
        Shell_NotifyIconW(NIM_DELETE, [] {
            static NOTIFYICONDATAW d{};
            d.cbSize = sizeof d;
            d.hWnd = trayWindow();
            d.uID = tray::IconId;
            return &d;
        }());
        REQUIRE_FALSE(shellShowsIcon());
        SendMessageW(trayWindow(), RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
        CHECK(shellShowsIcon());
    }
    SUBCASE("the session ends: the icon goes before the shell does")
    {
        SendMessageW(trayWindow(), WM_ENDSESSION, TRUE, 0);
        CHECK_FALSE(shellShowsIcon());
    }
}

TEST_CASE("a notification that goes takes its icon with it")
{
    {
        TNotification notification(nullptr);
        notification.Show("Time is up", "Playing alarm.mp4");
        REQUIRE(shellShowsIcon());
    }
    CHECK_FALSE(shellShowsIcon());
}

TEST_CASE("long texts are cut to what the shell takes, never inside a character")
{
    TNotification notification(nullptr);
    String body;
    for (int i = 0; i < 300; ++i)
        body += "\xF0\x9F\x94\x94"; // U+1F514, two UTF-16 units each
    notification.Show(String(100, 'T'), body);
    CHECK(detail::notificationShown(notification));
    CHECK(shellShowsIcon());
}

TEST_CASE("screen readers find the drawn text and the announcement on the form")
{
    const Form f;
    Accessible acc(f.hwnd());
    const long n = acc.count();
    REQUIRE(n >= 2);
    const long surface = n - 1;
    const long announcement = n;
    CHECK(acc.role(surface) == ROLE_SYSTEM_STATICTEXT);
    CHECK(acc.role(announcement) == ROLE_SYSTEM_ALERT);
    CHECK((acc.state(surface) & STATE_SYSTEM_INVISIBLE) != 0); // nothing drawn yet

    const Listener listener(f.hwnd());
    f.form->Repaint();
    f.form->Canvas()->TextOut(8, 50, "5 Minutes Remaining");
    pump();
    CHECK(acc.name(surface) == L"5 Minutes Remaining");
    CHECK((acc.state(surface) & STATE_SYSTEM_INVISIBLE) == 0);
    CHECK(countOf(EVENT_OBJECT_SHOW, surface) == 1);
    CHECK(countOf(EVENT_OBJECT_NAMECHANGE, surface) == 1);

    SUBCASE("a minute later: erased and drawn again make one change")
    {
        heard.clear();
        f.form->Repaint();
        f.form->Canvas()->TextOut(8, 50, "4 Minutes Remaining");
        pump();
        CHECK(acc.name(surface) == L"4 Minutes Remaining");
        CHECK(countOf(EVENT_OBJECT_NAMECHANGE, surface) == 1);
        CHECK(countOf(EVENT_OBJECT_HIDE, surface) == 0);
    }
    SUBCASE("the drawn text's place lies in the window")
    {
        long x = 0, y = 0, w = 0, h = 0;
        REQUIRE(acc.object->accLocation(&x, &y, &w, &h, Accessible::child(surface)) == S_OK);
        RECT window;
        GetWindowRect(f.hwnd(), &window);
        CHECK(w > 0);
        CHECK(h > 0);
        CHECK(x >= window.left);
        CHECK(x + w <= window.right);
    }
    SUBCASE("Time is up is said as an alert, again each time, and withdrawn")
    {
        heard.clear();
        f.form->Announce("Time is up");
        pump();
        CHECK(acc.name(announcement) == L"Time is up");
        CHECK(countOf(EVENT_SYSTEM_ALERT, announcement) == 1);
        f.form->Announce("Time is up");
        pump();
        CHECK(countOf(EVENT_SYSTEM_ALERT, announcement) == 2);
        f.form->Announce("");
        pump();
        CHECK(acc.name(announcement) == L"");
        CHECK((acc.state(announcement) & STATE_SYSTEM_INVISIBLE) != 0);
        CHECK(countOf(EVENT_OBJECT_HIDE, announcement) >= 1);
    }
    SUBCASE("the controls are the system's own children, before ours")
    {
        IDispatch *first = nullptr;
        if (n > 2) {
            CHECK(acc.object->get_accChild(Accessible::child(1), &first) == S_OK);
            if (first)
                first->Release();
        }
        CHECK(acc.object->get_accChild(Accessible::child(surface), &first) == S_FALSE);
    }
}

TEST_CASE("the end of the session closes the main form as its close box does")
{
    const Form f;
    TNotification *notification = new TNotification(f.form);
    TWakeLock *lock = new TWakeLock(f.form);
    int closes = 0;
    f.form->OnClose = [&](TObject *, TCloseAction &) {
        ++closes;
        notification->Withdraw();
        lock->Release();
    };
    notification->Show("Time is up", "Playing alarm.mp4");
    lock->Acquire("Counting down to an alarm");
    REQUIRE(shellShowsIcon());

    // Asked first: the program never holds the session up.
    CHECK(SendMessageW(f.hwnd(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) == TRUE);
    CHECK(closes == 0);
    // Called off: nothing happens.
    SendMessageW(f.hwnd(), WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
    CHECK(closes == 0);
    CHECK(IsWindowVisible(f.hwnd()));
    // Ending: closed before the message returns, since Windows may end the
    // process any time after.
    SendMessageW(f.hwnd(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
    CHECK(closes == 1);
    CHECK_FALSE(detail::notificationShown(*notification));
    CHECK_FALSE(shellShowsIcon());
    CHECK_FALSE(IsWindowVisible(f.hwnd()));
    MSG quit;
    CHECK(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}
