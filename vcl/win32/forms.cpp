#include "vcl/forms.h"

#include "private/dispatch.h"
#include "private/forms.h"
#include "private/formwindow.h"
#include "private/winsupport.h"

#include <algorithm>

namespace vcl {

namespace {

// The usual frame of a window: outer size less client size, in the stored
// layout's terms. The client area is what the layout places controls in,
// so it is kept whatever frame this system draws.
constexpr int FrameWidth = 16;
constexpr int FrameHeight = 39;

// Room left beyond the farthest control when the window is at its smallest:
// what the stored layout leaves at the right of its buttons.
constexpr int ControlRoom = 4;

UINT monitorDpi(HMONITOR monitor, UINT otherwise)
{
    // With one monitor the window's own scale is its scale, and the shell's
    // scaling library need not be loaded at start.
    if (GetSystemMetrics(SM_CMONITORS) <= 1)
        return otherwise;
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    static const auto getDpiForMonitor = [] {
        HMODULE shcore = LoadLibraryW(L"shcore.dll");
        return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                   reinterpret_cast<void (*)()>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0;
    UINT y = 0;
    if (getDpiForMonitor && SUCCEEDED(getDpiForMonitor(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x)
        return x;
    return otherwise;
}

bool anyOverlap(const std::vector<HWND> &windows)
{
    std::vector<RECT> rects;
    for (HWND h : windows) {
        RECT r;
        if (GetWindowRect(h, &r))
            rects.push_back(r);
    }
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            RECT both;
            if (IntersectRect(&both, &rects[i], &rects[j]))
                return true;
        }
    }
    return false;
}

} // namespace

FormWindow *detail::window(const TForm *form)
{
    return static_cast<FormWindow *>(ControlAccess::attachment(form));
}

TForm::TForm(TComponent *AOwner) : TControl(AOwner)
{
    auto window = std::make_unique<FormWindow>(this);
    const HWND hwnd = window->hwnd();
    detail::ControlAccess::attach(this, std::move(window));
    detail::ControlAccess::setHandle(this, hwnd);
    SetVisible(false);
    canvas_.OnDraw = [this] {
        InvalidateRect(detail::window(this)->hwnd(), nullptr, FALSE);
        detail::window(this)->desktop().surfaceChanged(canvas_.TextOuts());
    };
    // The surface always carries the form's font.
    Font()->OnChange = [this] { canvas_.Font()->Assign(Font()->Data()); };
    canvas_.Font()->Assign(Font()->Data());
}

TForm::~TForm()
{
    // The controls' windows are children of the form's: destroy them first.
    DestroyComponents();
    Application->RemoveForm(this);
    detail::window(this)->destroy();
    detail::ControlAccess::setHandle(this, nullptr);
}

void TForm::SetCaption(const String &caption)
{
    caption_ = caption;
    SetWindowTextW(detail::window(this)->hwnd(), win32::wide(caption).c_str());
}

void TForm::SetColor(TColor color)
{
    color_ = color;
    InvalidateRect(detail::window(this)->hwnd(), nullptr, FALSE);
}

int TForm::ClientWidth() const
{
    RECT r{};
    GetClientRect(detail::window(this)->hwnd(), &r);
    return detail::window(this)->unscaled(r.right);
}

int TForm::ClientHeight() const
{
    RECT r{};
    GetClientRect(detail::window(this)->hwnd(), &r);
    return detail::window(this)->unscaled(r.bottom);
}

void TForm::ApplyBounds()
{
    // Made where the system puts a new window, until the layout says where.
    if (!detail::ControlAccess::placed(this))
        return;
    FormWindow *w = detail::window(this);
    const HWND hwnd = w->hwnd();
    // Logical pixels from the origin of the monitor the stored place is on,
    // at that monitor's scale.
    HMONITOR monitor = MonitorFromPoint(POINT{Left(), Top()}, MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const UINT dpi = monitorDpi(monitor, w->dpi());
    const auto s = [dpi](int v) { return MulDiv(v, int(dpi), 96); };
    w->rescaleTo(dpi);
    const SIZE outer = w->outerSize(s(std::max(0, Width() - FrameWidth)), s(std::max(0, Height() - FrameHeight)));
    const int width = outer.cx;
    const int height = outer.cy;
    // Where it is, when it fits the monitor's work area; otherwise moved
    // just far enough to lie inside it, and never resized. One larger than
    // the area keeps its title bar and left edge on the screen.
    const RECT area = info.rcWork;
    int x = info.rcMonitor.left + s(Left() - info.rcMonitor.left);
    int y = info.rcMonitor.top + s(Top() - info.rcMonitor.top);
    x = std::max<int>(area.left, std::min<int>(x, area.right - width));
    y = std::max<int>(area.top, std::min<int>(y, area.bottom - height));
    SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::ApplyVisible()
{
    const HWND hwnd = detail::window(this)->hwnd();
    if (!Visible()) {
        ShowWindow(hwnd, SW_HIDE);
        return;
    }
    // Before the first paint: the controls' fonts as the layout left them,
    // and later controls above earlier ones.
    for (TControl *c : detail::controlsOf(this))
        detail::ControlAccess::applyPendingFont(c);
    detail::updateStacking(this);
    ShowWindow(hwnd, SW_SHOW);
}

void TForm::Repaint()
{
    canvas_.Erase();
    detail::window(this)->desktop().surfaceChanged(canvas_.TextOuts());
    // One paint for the whole window, shared with whatever is drawn next
    // (a tick erases and draws at once); it comes before the loop waits.
    InvalidateRect(detail::window(this)->hwnd(), nullptr, FALSE);
}

void TForm::Show()
{
    // Shown again after a close hid it.
    if (Visible())
        ApplyVisible();
    else
        SetVisible(true);
}

void TForm::Close()
{
    SendMessageW(detail::window(this)->hwnd(), WM_CLOSE, 0, 0);
}

void TForm::RequestAttention()
{
    detail::window(this)->desktop().requestAttention();
}

void TForm::Announce(const String &Text)
{
    detail::window(this)->desktop().announce(Text);
}

void TForm::DoCreate()
{
    if (OnCreate)
        Dispatch([this] { OnCreate(this); });
}

std::vector<TControl *> detail::controlsOf(const TForm *form)
{
    std::vector<TControl *> controls;
    for (int i = 0; i < form->ComponentCount(); ++i) {
        auto *c = dynamic_cast<TControl *>(form->Components(i));
        if (c && c->Parent() == form)
            controls.push_back(c);
    }
    return controls;
}

void detail::updateStacking(TForm *form)
{
    // Each above the ones made before it: the last ends on top.
    std::vector<HWND> bottomUp;
    for (TControl *c : controlsOf(form))
        if (HWND h = ControlAccess::existingHandle(c))
            bottomUp.push_back(h);
    // Moving each costs a redraw, and the order shows only where two overlap.
    if (!anyOverlap(bottomUp))
        return;
    std::vector<HWND> lying;
    for (HWND h = GetWindow(window(form)->hwnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if (std::find(bottomUp.begin(), bottomUp.end(), h) != bottomUp.end())
            lying.push_back(h);
    if (std::equal(lying.rbegin(), lying.rend(), bottomUp.begin(), bottomUp.end()))
        return;
    for (HWND h : bottomUp)
        SetWindowPos(h, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void detail::fitMinimumSize(TForm *form)
{
    // Every control drawn on the form, shown now or not (the help is shown
    // later): no size of the window ever hides one. Logical pixels, so the
    // minimum scales with the screen as the controls do.
    int right = 0;
    int bottom = 0;
    for (TControl *c : controlsOf(form)) {
        if (ControlAccess::hasWindow(c)) {
            right = std::max(right, c->Left() + c->Width() + ControlRoom);
            bottom = std::max(bottom, c->Top() + c->Height() + ControlRoom);
        }
    }
    window(form)->setMinimumClient(SIZE{right, bottom});
}

} // namespace vcl
