#include "vcl/notification.h"

#include "vcl/forms.h"
#include "private/alarmsound.h"
#include "private/attention.h"
#include "private/dispatch.h"
#include "private/formwindow.h"
#include "private/notification.h"
#include "private/resource.h"
#include "private/systemdll.h"
#include "private/winstring.h"

#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>
#include <string>

namespace vcl {

namespace {

constexpr const wchar_t *AppName = L"Galvorin";
constexpr UINT_PTR ActionCommand = 1;

// Cut to the room the shell gives (its last unit is the terminator), never
// between the halves of a surrogate pair.
template <std::size_t N>
void copyInto(wchar_t (&field)[N], const std::wstring &text)
{
    std::size_t n = text.size();
    if (n >= N) {
        n = N - 2;
        if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF)
            --n;
        text.copy(field, n);
        field[n++] = L'\u2026';
    } else {
        text.copy(field, n);
    }
    field[n] = L'\0';
}

HICON loadIcon(int cx, int cy)
{
    auto icon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(GALVORIN_ICON), IMAGE_ICON, cx, cy, LR_DEFAULTCOLOR));
    // A program without its resources (a test) shows the system's own.
    return icon ? icon : LoadIconW(nullptr, IDI_APPLICATION);
}

// The shell's tray (shell32).
BOOL notifyIcon(DWORD message, NOTIFYICONDATAW *data)
{
    static const auto call = win32::systemFunction<decltype(&Shell_NotifyIconW)>(L"shell32.dll", "Shell_NotifyIconW");
    return call ? call(message, data) : FALSE;
}

HWND ownerWindow(TComponent *owner)
{
    auto *form = dynamic_cast<TForm *>(owner);
    FormWindow *window = form ? detail::window(form) : nullptr;
    return window ? window->hwnd() : nullptr;
}

} // namespace

// A tray icon stands for the notification for as long as it is shown, and
// its balloon says what it is; Windows 10 and later show the balloon as a
// toast. A click on either, or the icon's menu, chooses the action.
struct TNotification::Impl {
    TNotification *owner;
    AlarmSound sound;
    HWND window = nullptr;
    HICON icon = nullptr;
    HICON largeIcon = nullptr;
    bool wanted = false;
    bool added = false;
    bool choiceMade = false;
    NOTIFYICONDATAW data{};
    // Explorer tells every top-level window when it has started again, and
    // the icons it showed are gone with the old one.
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");

    explicit Impl(TNotification *n) : owner(n) {}

    ~Impl()
    {
        remove();
        if (window)
            DestroyWindow(window);
        for (HICON h : {icon, largeIcon})
            if (h)
                DestroyIcon(h); // the system's own icons are shared, and left alone
    }

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto *self = reinterpret_cast<Impl *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (!self)
            return DefWindowProcW(hwnd, msg, wp, lp);
        if (msg == tray::CallbackMessage) {
            self->iconEvent(LOWORD(lp), POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)});
            return 0;
        }
        if (msg == self->taskbarCreated && self->taskbarCreated != 0) {
            self->added = false;
            if (self->wanted)
                self->add();
            return 0;
        }
        switch (msg) {
        case WM_COMMAND:
            if (LOWORD(wp) == ActionCommand)
                self->chosen();
            return 0;
        case WM_ENDSESSION:
            // The shell may be gone before the program is.
            if (wp)
                self->remove();
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wp, lp);
        }
    }

    bool makeWindow()
    {
        if (window)
            return true;
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = instance;
        wc.lpszClassName = tray::WindowClass;
        RegisterClassExW(&wc); // fails harmlessly once registered
        // Top-level, never shown: a message-only window would not hear that
        // Explorer started again.
        window = CreateWindowExW(0, tray::WindowClass, AppName, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                                 nullptr);
        if (!window)
            return false;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // Run as administrator, the program would not hear it from Explorer,
        // which runs as the user.
        if (taskbarCreated)
            ChangeWindowMessageFilterEx(window, taskbarCreated, MSGFLT_ALLOW, nullptr);
        icon = loadIcon(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
        largeIcon = loadIcon(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
        return true;
    }

    void iconEvent(UINT event, POINT at)
    {
        switch (event) {
        // A click comes as WM_LBUTTONUP, then NIN_SELECT where the shell
        // speaks version 4 (Wine's may not); Enter on the icon as
        // NIN_KEYSELECT, sometimes twice.
        case WM_LBUTTONUP:
        case NIN_SELECT:
        case NIN_KEYSELECT:
        case NIN_BALLOONUSERCLICK:
            chosen();
            break;
        case WM_CONTEXTMENU:
            menu(at);
            break;
        default:
            break;
        }
    }

    void menu(POINT at)
    {
        const HMENU popup = CreatePopupMenu();
        if (!popup)
            return;
        const std::wstring caption = win32::wide(owner->actionCaption_);
        AppendMenuW(popup, MF_STRING, ActionCommand, caption.c_str());
        SetMenuDefaultItem(popup, UINT(ActionCommand), FALSE);
        // Without being in front, the menu would not close when the user
        // clicks elsewhere.
        SetForegroundWindow(window);
        TrackPopupMenuEx(popup, TPM_RIGHTBUTTON | (GetSystemMetrics(SM_MENUDROPALIGNMENT) ? TPM_RIGHTALIGN : 0), at.x,
                         at.y, window, nullptr);
        PostMessageW(window, WM_NULL, 0, 0);
        DestroyMenu(popup);
    }

    // Once for each notification shown, however many of the shell's
    // messages one choice makes.
    void chosen()
    {
        if (!wanted || !added || choiceMade || !owner->OnAction)
            return;
        choiceMade = true;
        Dispatch([this] { owner->OnAction(owner); });
    }

    void fill(const String &title, const String &body)
    {
        data = NOTIFYICONDATAW{};
        data.cbSize = sizeof data;
        data.hWnd = window;
        data.uID = tray::IconId;
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP | NIF_INFO;
        data.uCallbackMessage = tray::CallbackMessage;
        data.hIcon = icon;
        copyInto(data.szTip,
                 std::wstring(AppName) + L": " + win32::wide(title) + L"\n" + win32::wide(owner->actionCaption_));
        copyInto(data.szInfoTitle, win32::wide(title));
        // The balloon is never empty: the shell shows none for an empty text.
        copyInto(data.szInfo, body.empty() ? std::wstring(L" ") : win32::wide(body));
        data.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
        data.hBalloonIcon = largeIcon;
    }

    void add()
    {
        if (added) {
            added = notifyIcon(NIM_MODIFY, &data) != FALSE;
            if (added)
                return;
        }
        // Without a shell to show it (no taskbar), nothing is shown.
        added = notifyIcon(NIM_ADD, &data) != FALSE;
        if (added) {
            NOTIFYICONDATAW version = data;
            version.uVersion = NOTIFYICON_VERSION_4;
            notifyIcon(NIM_SETVERSION, &version);
        }
    }

    void remove()
    {
        if (!added)
            return;
        added = false;
        NOTIFYICONDATAW gone{};
        gone.cbSize = sizeof gone;
        gone.hWnd = window;
        gone.uID = tray::IconId;
        notifyIcon(NIM_DELETE, &gone);
    }
};

TNotification::TNotification(TComponent *AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>(this)) {}

TNotification::~TNotification()
{
    Withdraw();
}

void TNotification::Show(const String &Title, const String &Body, const String &SoundName)
{
    // The window has withdrawn what it showed as it closed; one shown now
    // would stay, and its sound ring, after the program has gone.
    if (Ending())
        return;
    // Rung whether or not the shell shows the notification.
    if (SoundName.empty())
        impl_->sound.Stop();
    else
        impl_->sound.Start(SoundName);
    attention::flash(ownerWindow(Owner()));
    if (!impl_->makeWindow())
        return;
    impl_->wanted = true;
    impl_->choiceMade = false;
    impl_->fill(Title, Body);
    impl_->add();
}

void TNotification::Withdraw()
{
    impl_->sound.Stop();
    if (!impl_->wanted)
        return;
    impl_->wanted = false;
    impl_->remove();
    attention::end(ownerWindow(Owner()));
}

namespace detail {

struct NotificationAccess {
    static bool shown(const TNotification &n) { return n.impl_->wanted && n.impl_->added; }
};

bool notificationShown(const TNotification &notification)
{
    return NotificationAccess::shown(notification);
}

} // namespace detail

} // namespace vcl
