// The Win32 window behind a form: painting, where the video goes, scaling,
// closing, focus, and the resume that timers take a fresh look after.
#include "private/formwindow.h"

#include "private/forms.h"
#include "private/resource.h"
#include "private/timers.h"
#include "private/winsupport.h"

#include <algorithm>
#include <cwchar>
#include <tuple>
#include <utility>

namespace vcl {

namespace {

constexpr wchar_t FormClass[] = L"GalvorinForm";
constexpr DWORD FormStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD FormExStyle = 0;

// Room kept between the picture and a control, in logical pixels.
constexpr int VideoMargin = 8;

void registerClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == WM_NCCREATE) {
            auto *self = static_cast<FormWindow *>(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(self));
        }
        auto *self = reinterpret_cast<FormWindow *>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        return self ? FormWindow::dispatch(self, hwnd, message, wParam, lParam)
                    : DefWindowProcW(hwnd, message, wParam, lParam);
    };
    wc.hInstance = win32::instance();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No class icon: each window is given the program's just after its
    // first paint (giveIcon), as turning it into the desktop's form would
    // only delay that paint.
    wc.lpszClassName = FormClass;
    RegisterClassExW(&wc);
}

// The program's icon resource, at the sizes the system draws, where the
// executable carries one.
void giveIcon(HWND hwnd)
{
    for (const auto &[which, cx, cy] :
         {std::tuple{ICON_BIG, SM_CXICON, SM_CYICON}, std::tuple{ICON_SMALL, SM_CXSMICON, SM_CYSMICON}}) {
        const HANDLE icon = LoadImageW(win32::instance(), MAKEINTRESOURCEW(GALVORIN_ICON), IMAGE_ICON,
                                       GetSystemMetrics(cx), GetSystemMetrics(cy), LR_SHARED);
        if (icon)
            SendMessageW(hwnd, WM_SETICON, which, LPARAM(icon));
    }
}

bool intersects(const RECT &a, const RECT &b)
{
    RECT r;
    return IntersectRect(&r, &a, &b) != 0;
}

} // namespace

FormWindow::FormWindow(TForm *form) : form_(form)
{
    registerClass();
    CreateWindowExW(FormExStyle, FormClass, L"", FormStyle, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr, nullptr,
                    win32::instance(), this);
    dpi_ = win32::dpiOf(hwnd_);
    desktop_ = std::make_unique<FormDesktop>(*this);
}

FormWindow::~FormWindow()
{
    destroy();
    clearFonts();
}

void FormWindow::destroy()
{
    if (!hwnd_)
        return;
    desktop_.reset();
    const HWND hwnd = std::exchange(hwnd_, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    DestroyWindow(hwnd);
}

FormWindow *FormWindow::of(HWND hwnd)
{
    const HWND root = hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr;
    if (!root)
        return nullptr;
    wchar_t name[32];
    if (!GetClassNameW(root, name, 32) || wcscmp(name, FormClass) != 0)
        return nullptr;
    // Only this process's: another program's window of the same class name
    // is no form of ours.
    DWORD pid = 0;
    GetWindowThreadProcessId(root, &pid);
    if (pid != GetCurrentProcessId())
        return nullptr;
    return reinterpret_cast<FormWindow *>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

LRESULT FormWindow::dispatch(FormWindow *self, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!self->hwnd_)
        self->hwnd_ = hwnd; // messages from inside CreateWindowExW
    return self->handle(message, wParam, lParam);
}

int FormWindow::addMessageHook(MessageHook hook)
{
    hooks_.emplace(++nextHook_, std::move(hook));
    return nextHook_;
}

void FormWindow::removeMessageHook(int id)
{
    hooks_.erase(id);
}

SIZE FormWindow::outerSize(int clientWidth, int clientHeight) const
{
    // Measured rather than computed from the style: the frame is what the
    // system (or, under Wine, the window manager) really puts around it.
    RECT outer{};
    RECT client{};
    if (hwnd_ && GetWindowRect(hwnd_, &outer) && GetClientRect(hwnd_, &client))
        return SIZE{clientWidth + (outer.right - outer.left) - client.right,
                    clientHeight + (outer.bottom - outer.top) - client.bottom};
    const RECT r = win32::outerRect(RECT{0, 0, clientWidth, clientHeight}, FormStyle, FormExStyle, dpi_);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void FormWindow::setMinimumClient(SIZE logical)
{
    minimum_ = logical;
    if (!hwnd_)
        return;
    // A window smaller already grows to it.
    RECT client;
    GetClientRect(hwnd_, &client);
    if (client.right < scaled(logical.cx) || client.bottom < scaled(logical.cy)) {
        const SIZE outer = outerSize(std::max<int>(client.right, scaled(logical.cx)),
                                     std::max<int>(client.bottom, scaled(logical.cy)));
        SetWindowPos(hwnd_, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void FormWindow::setVideoFrame(VideoFrame frame)
{
    const bool hadFrame = !frame_.empty();
    const bool sameShape = hadFrame && frame.width == frame_.width && frame.height == frame_.height;
    frame_ = std::move(frame);
    if (sameShape && !frame_.empty()) {
        if (hwnd_)
            InvalidateRect(hwnd_, &videoRect_, FALSE); // the next picture: where the last one was
    } else if (hadFrame || !frame_.empty()) {
        placeVideo(true);
    }
}

void FormWindow::placeVideo(bool newPixels)
{
    if (!hwnd_)
        return;
    const RECT before = videoRect_;
    videoRect_ = frame_.empty() ? RECT{} : fitVideo(frame_.width, frame_.height);
    if (newPixels || !EqualRect(&before, &videoRect_)) {
        RECT both;
        UnionRect(&both, &before, &videoRect_);
        InvalidateRect(hwnd_, &both, FALSE);
    }
}

RECT FormWindow::fitVideo(int width, int height) const
{
    RECT client;
    GetClientRect(hwnd_, &client);
    const long long clientArea = (long long)client.right * client.bottom;
    const int margin = scaled(VideoMargin);
    std::vector<RECT> taken;
    std::vector<LONG> xs{client.left, client.right};
    std::vector<LONG> ys{client.top, client.bottom};
    for (HWND child = GetWindow(hwnd_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (!IsWindowVisible(child))
            continue;
        RECT at;
        GetWindowRect(child, &at);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT *>(&at), 2);
        if (!IntersectRect(&at, &at, &client))
            continue;
        // A panel shown over the window (the help text) lies over the
        // picture instead: kept clear of, it would leave the picture no room.
        if (2 * (long long)(at.right - at.left) * (at.bottom - at.top) > clientArea)
            continue;
        const RECT r{at.left - margin, at.top - margin, at.right + margin, at.bottom + margin};
        taken.push_back(r);
        xs.push_back(std::max(r.left, client.left));
        xs.push_back(std::min(r.right, client.right));
        ys.push_back(std::max(r.top, client.top));
        ys.push_back(std::min(r.bottom, client.bottom));
    }
    // The largest free rectangles have every edge on the window's edge or
    // on a control's margin: try each, keep the one the picture fills most.
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    RECT best{};
    long long bestArea = 0;
    for (std::size_t left = 0; left < xs.size(); ++left) {
        for (std::size_t right = left + 1; right < xs.size(); ++right) {
            for (std::size_t top = 0; top < ys.size(); ++top) {
                for (std::size_t bottom = top + 1; bottom < ys.size(); ++bottom) {
                    const RECT free{xs[left], ys[top], xs[right], ys[bottom]};
                    // Reaching further down overlaps that control all the same.
                    if (std::any_of(taken.begin(), taken.end(), [&](const RECT &t) { return intersects(t, free); }))
                        break;
                    const long long fw = free.right - free.left;
                    const long long fh = free.bottom - free.top;
                    long long w = fh * width / height;
                    long long h = fh;
                    if (w > fw) {
                        w = fw;
                        h = fw * height / width;
                    }
                    if (w * h > bestArea) {
                        bestArea = w * h;
                        const LONG x = free.left + LONG((fw - w) / 2);
                        const LONG y = free.top + LONG((fh - h) / 2);
                        best = RECT{x, y, x + LONG(w), y + LONG(h)};
                    }
                }
            }
        }
    }
    return best;
}

HFONT FormWindow::font(const TFontData &data)
{
    for (const auto &[known, font] : fonts_)
        if (known == data)
            return font;
    const LOGFONTW lf = win32::logFont(data, dpi_);
    HFONT font = CreateFontIndirectW(&lf);
    fonts_.emplace_back(data, font);
    return font;
}

void FormWindow::clearFonts()
{
    for (const auto &entry : fonts_)
        DeleteObject(entry.second);
    fonts_.clear();
}

void FormWindow::paint(HDC dc, const RECT &client)
{
    HBRUSH background = CreateSolidBrush(win32::colorRef(form_->Color()));
    FillRect(dc, &client, background);
    DeleteObject(background);
    if (!frame_.empty() && !IsRectEmpty(&videoRect_)) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = frame_.width;
        bi.bmiHeader.biHeight = -frame_.height; // the top row first
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        // Unsmoothed: filtering every frame costs more than the picture of an
        // alarm is worth.
        SetStretchBltMode(dc, COLORONCOLOR);
        StretchDIBits(dc, videoRect_.left, videoRect_.top, videoRect_.right - videoRect_.left,
                      videoRect_.bottom - videoRect_.top, 0, 0, frame_.width, frame_.height, frame_.pixels.get(), &bi,
                      DIB_RGB_COLORS, SRCCOPY);
    }
    SetBkMode(dc, OPAQUE);
    const HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
    for (const TTextOutRecord &t : form_->Canvas()->TextOuts()) {
        SelectObject(dc, font(t.Font));
        SetTextColor(dc, win32::colorRef(t.Font.Color));
        SetBkColor(dc, win32::colorRef(t.Background));
        const std::wstring text = win32::wide(t.Text);
        TextOutW(dc, scaled(t.X), scaled(t.Y), text.c_str(), int(text.size()));
    }
    SelectObject(dc, before);
}

std::vector<std::uint32_t> FormWindow::render(int &width, int &height)
{
    RECT client{};
    if (hwnd_)
        GetClientRect(hwnd_, &client);
    width = client.right;
    height = client.bottom;
    std::vector<std::uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        const HGDIOBJ old = SelectObject(dc, bitmap);
        paint(dc, client);
        GdiFlush();
        const auto *p = static_cast<const std::uint32_t *>(bits);
        pixels.assign(p, p + std::size_t(width) * std::size_t(height));
        SelectObject(dc, old);
        DeleteObject(bitmap);
    }
    DeleteDC(dc);
    return pixels;
}

void FormWindow::rescale(UINT dpi)
{
    if (dpi == dpi_ || dpi == 0)
        return;
    dpi_ = dpi;
    clearFonts();
    for (TControl *c : detail::controlsOf(form_))
        detail::ControlAccess::rescale(c);
    placeVideo(true);
}

void FormWindow::focusNext(bool back)
{
    std::vector<TControl *> order;
    for (TControl *c : detail::controlsOf(form_)) {
        const HWND h = detail::ControlAccess::existingHandle(c);
        if (h && c->TabOrder() >= 0 && IsWindowVisible(h) && IsWindowEnabled(h))
            order.push_back(c);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](TControl *a, TControl *b) { return a->TabOrder() < b->TabOrder(); });
    if (order.empty()) {
        SetFocus(hwnd_);
        return;
    }
    const HWND focus = GetFocus();
    std::size_t at = order.size();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const HWND h = detail::ControlAccess::existingHandle(order[i]);
        if (focus && (focus == h || IsChild(h, focus)))
            at = i;
    }
    std::size_t next;
    if (at == order.size())
        next = back ? order.size() - 1 : 0;
    else
        next = back ? (at + order.size() - 1) % order.size() : (at + 1) % order.size();
    const HWND h = detail::ControlAccess::existingHandle(order[next]);
    SetFocus(h);
    wchar_t name[16];
    // An edit box reached by Tab has its text selected, as in any dialog.
    if (GetClassNameW(h, name, 16) && _wcsicmp(name, L"Edit") == 0)
        SendMessageW(h, EM_SETSEL, 0, -1);
}

LRESULT FormWindow::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    for (auto it = hooks_.rbegin(); it != hooks_.rend(); ++it) {
        LRESULT result = 0;
        // Copied: a hook may remove itself.
        const MessageHook hook = it->second;
        if (hook(message, wParam, lParam, result))
            return result;
    }
    switch (message) {
    case WM_ERASEBKGND:
        return 1; // the paint covers it all
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client;
        GetClientRect(hwnd_, &client);
        // Without a video frame there is nothing for the text to flicker
        // over, and no window-sized bitmap is wanted (the first paint
        // among them).
        if (!iconGiven_) {
            iconGiven_ = true;
            // Once this paint and the controls' have reached the screen.
            const HWND hwnd = hwnd_;
            runWhenIdle([hwnd] {
                if (IsWindow(hwnd))
                    giveIcon(hwnd);
            });
        }
        if (frame_.empty() || IsRectEmpty(&videoRect_)) {
            paint(dc, client);
            EndPaint(hwnd_, &ps);
            return 0;
        }
        // Drawn off screen first: text over a video frame never flickers.
        HDC buffer = CreateCompatibleDC(dc);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
        const HGDIOBJ old = SelectObject(buffer, bitmap);
        paint(buffer, client);
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, buffer, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        SelectObject(buffer, old);
        DeleteObject(bitmap);
        DeleteDC(buffer);
        EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_SIZE:
        placeVideo();
        break;
    case WM_GETMINMAXINFO:
        if (minimum_.cx > 0 || minimum_.cy > 0) {
            const SIZE outer = outerSize(scaled(minimum_.cx), scaled(minimum_.cy));
            auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
            info->ptMinTrackSize.x = outer.cx;
            info->ptMinTrackSize.y = outer.cy;
        }
        return 0;
    case WM_DPICHANGED: {
        rescale(HIWORD(wParam));
        const auto *suggested = reinterpret_cast<const RECT *>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd_, nullptr, FALSE);
        return 0;
    }
    case WM_COMMAND:
        if (lParam)
            detail::ControlAccess::command(reinterpret_cast<HWND>(lParam), HIWORD(wParam));
        return 0;
    case WM_CTLCOLORBTN: {
        // The corners around a themed button show the form, not white.
        static HBRUSH brush = nullptr;
        static COLORREF brushColor = 0;
        const COLORREF want = win32::colorRef(form_->Color());
        if (!brush || brushColor != want) {
            if (brush)
                DeleteObject(brush);
            brush = CreateSolidBrush(want);
            brushColor = want;
        }
        return LRESULT(brush);
    }
    case WM_CLOSE: {
        TCloseAction action = TCloseAction::caFree;
        if (form_->OnClose)
            Dispatch([&] { form_->OnClose(form_, action); });
        if (action == TCloseAction::caNone)
            return 0;
        ShowWindow(hwnd_, SW_HIDE);
        if (Application->MainForm() == form_) {
            SetEnding(true);
            PostQuitMessage(0);
        }
        return 0;
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
            return 0;
        }
        if (!HIWORD(wParam)) { // not minimised
            if (lastFocus_ && IsChild(hwnd_, lastFocus_) && IsWindowVisible(lastFocus_) && IsWindowEnabled(lastFocus_))
                SetFocus(lastFocus_);
            else
                focusNext(false);
        }
        return 0;
    case WM_ENTERIDLE:
        // A box or a dialog over the window waits for the user.
        runIdleWork();
        break;
    case WM_POWERBROADCAST:
        // Back from sleep: whatever fell due meanwhile is delivered now,
        // whether or not the wake-ups saw the time pass.
        if (wParam == PBT_APMRESUMEAUTOMATIC || wParam == PBT_APMRESUMESUSPEND)
            detail::clockChanged();
        return TRUE;
    default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

} // namespace vcl
