#include "vcl/controls.h"

#include "vcl/forms.h"
#include "private/controls.h"
#include "private/forms.h"
#include "private/formwindow.h"
#include "private/winsupport.h"

#include <utility>

namespace vcl {

namespace {
// Names the control behind a child window.
constexpr wchar_t ControlProperty[] = L"GalvorinControl";
} // namespace

struct TControl::Peer {
    HWND hwnd = nullptr;
    HFONT font = nullptr;
    std::function<HWND()> make; // until the window is made
    std::function<void()> made;
    bool fontPending = false;
    // Whether the bounds were ever given: a window is made at none, so
    // until then there is nothing to move it to.
    bool placed = false;
    std::function<void(WORD)> command;
    std::unique_ptr<detail::Attachment> attachment;
};

TControl::TControl(TComponent *AOwner) : TComponent(AOwner), peer_(std::make_unique<Peer>())
{
    font_.OnChange = [this] { ApplyFont(); };
}

TControl::~TControl()
{
    if (peer_->hwnd) {
        RemovePropW(peer_->hwnd, ControlProperty);
        DestroyWindow(peer_->hwnd);
    }
    if (peer_->font)
        DeleteObject(peer_->font);
    peer_->attachment.reset();
}

// A stored layout gives a font by parts (name, then height ...), each a
// change of its own, and each would make a font and lay the control's text
// out again. Until the window shows only the last one counts.
void TControl::ApplyFont()
{
    // The form paints its own text; its font goes to the canvas instead.
    if (!peer_->hwnd || dynamic_cast<TForm *>(this))
        return;
    if (!parent_ || !IsWindowVisible(detail::window(parent_)->hwnd())) {
        peer_->fontPending = true;
        return;
    }
    detail::ControlAccess::applyFontNow(this);
}

void detail::ControlAccess::applyFontNow(const TControl *control)
{
    TControl::Peer &peer = *control->peer_;
    peer.fontPending = false;
    const UINT dpi = control->parent_ ? window(control->parent_)->dpi() : 96;
    const LOGFONTW lf = win32::logFont(control->font_.Data(), dpi);
    HFONT font = CreateFontIndirectW(&lf);
    SendMessageW(peer.hwnd, WM_SETFONT, WPARAM(font), TRUE);
    if (peer.font)
        DeleteObject(peer.font);
    peer.font = font;
}

void detail::ControlAccess::applyPendingFont(const TControl *control)
{
    if (control->peer_->hwnd && control->peer_->fontPending)
        applyFontNow(control);
}

HWND detail::ownerWindow(TComponent *owner)
{
    auto *form = dynamic_cast<TForm *>(owner);
    HWND hwnd = form ? ControlAccess::existingHandle(form) : nullptr;
    return hwnd ? hwnd : HWND_MESSAGE;
}

HWND detail::ControlAccess::handle(const TControl *control)
{
    if (!control->peer_->hwnd && control->peer_->make) {
        // Making it changes nothing the control's user can tell.
        auto *self = const_cast<TControl *>(control);
        setHandle(self, std::exchange(self->peer_->make, nullptr)());
        self->placeHandle();
        if (const auto made = std::exchange(self->peer_->made, nullptr))
            made();
    }
    return control->peer_->hwnd;
}

bool detail::ControlAccess::placed(const TControl *control)
{
    return control->peer_->placed;
}

HWND detail::ControlAccess::existingHandle(const TControl *control)
{
    return control->peer_->hwnd;
}

bool detail::ControlAccess::hasWindow(const TControl *control)
{
    return control->peer_->hwnd || control->peer_->make;
}

void detail::ControlAccess::setHandleLater(TControl *control, std::function<HWND()> make, std::function<void()> made)
{
    control->peer_->make = std::move(make);
    control->peer_->made = std::move(made);
}

void detail::ControlAccess::setHandle(TControl *control, HWND hwnd)
{
    control->peer_->hwnd = hwnd;
    if (!hwnd)
        return;
    SetPropW(hwnd, ControlProperty, HANDLE(control));
    control->ApplyFont();
    EnableWindow(hwnd, control->enabled_);
    control->ApplyBounds();
}

void detail::ControlAccess::attach(TControl *control, std::unique_ptr<Attachment> attachment)
{
    control->peer_->attachment = std::move(attachment);
}

detail::Attachment *detail::ControlAccess::attachment(const TControl *control)
{
    return control->peer_->attachment.get();
}

void detail::ControlAccess::setCommand(TControl *control, std::function<void(WORD)> command)
{
    control->peer_->command = std::move(command);
}

TControl *detail::ControlAccess::controlOf(HWND hwnd)
{
    return hwnd ? static_cast<TControl *>(GetPropW(hwnd, ControlProperty)) : nullptr;
}

void detail::ControlAccess::command(HWND child, WORD code)
{
    if (TControl *c = controlOf(child); c && c->peer_->command)
        c->peer_->command(code);
}

void detail::ControlAccess::rescale(const TControl *control)
{
    auto *self = const_cast<TControl *>(control);
    self->ApplyBounds();
    self->ApplyFont();
}

// A window made later takes the place it would have had from the start.
void TControl::placeHandle()
{
    if (!parent_)
        return;
    HWND parentWindow = detail::ControlAccess::existingHandle(parent_);
    if (GetParent(peer_->hwnd) != parentWindow)
        ::SetParent(peer_->hwnd, parentWindow);
    ApplyFont();
    ApplyBounds();
    if (IsWindowVisible(parentWindow))
        detail::updateStacking(parent_);
    ApplyVisible();
}

void TControl::SetParent(TForm *parent)
{
    TForm *const old = std::exchange(parent_, parent);
    if (HWND hwnd = peer_->hwnd) {
        const HWND to = parent_ ? detail::ControlAccess::existingHandle(parent_) : HWND_MESSAGE;
        if (GetParent(hwnd) != to)
            ::SetParent(hwnd, to);
        ApplyFont();
        ApplyBounds();
        // A hidden form orders its controls once, as it is shown.
        if (parent_ && IsWindowVisible(to))
            detail::updateStacking(parent_);
        ApplyVisible();
    }
    if (old && old != parent_)
        detail::fitMinimumSize(old);
    if (parent_)
        detail::fitMinimumSize(parent_);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    left_ = ALeft;
    top_ = ATop;
    width_ = AWidth;
    height_ = AHeight;
    peer_->placed = true;
    ApplyBounds();
    if (parent_)
        detail::fitMinimumSize(parent_);
}

void TControl::ApplyBounds()
{
    HWND hwnd = peer_->hwnd;
    if (!hwnd || !peer_->placed)
        return;
    const FormWindow *form = parent_ ? detail::window(parent_) : nullptr;
    const auto s = [form](int v) { return form ? form->scaled(v) : v; };
    SetWindowPos(hwnd, nullptr, s(left_), s(top_), s(width_), s(height_), SWP_NOZORDER | SWP_NOACTIVATE);
    if (form && IsWindowVisible(form->hwnd()))
        detail::updateStacking(parent_); // it may overlap another now
    if (form && IsWindowVisible(hwnd))
        detail::window(parent_)->placeVideo();
}

void TControl::SetVisible(bool visible)
{
    if (visible_ != visible) {
        visible_ = visible;
        ApplyVisible();
    }
}

void TControl::ApplyVisible()
{
    if (!parent_)
        return;
    // Showing makes a window left for later; hiding leaves it for later still.
    HWND hwnd = visible_ ? detail::ControlAccess::handle(this) : peer_->hwnd;
    if (!hwnd)
        return;
    FormWindow *form = detail::window(parent_);
    const HWND focus = GetFocus();
    const bool hadFocus = !visible_ && focus && (focus == hwnd || IsChild(hwnd, focus));
    ShowWindow(hwnd, visible_ ? SW_SHOWNA : SW_HIDE);
    // A hidden window would keep the keys: they go to the next control.
    if (hadFocus)
        form->focusNext(false);
    form->placeVideo();
}

void TControl::SetEnabled(bool enabled)
{
    enabled_ = enabled;
    HWND hwnd = peer_->hwnd;
    if (!hwnd)
        return;
    const HWND focus = GetFocus();
    const bool hadFocus = !enabled && focus && (focus == hwnd || IsChild(hwnd, focus));
    EnableWindow(hwnd, enabled);
    // A disabled window would leave the form without a focused control.
    if (hadFocus && parent_)
        detail::window(parent_)->focusNext(false);
}

void TControl::SetAccessibleName(const String &name)
{
    accessibleName_ = name;
}

void TControl::SetTabOrder(int order)
{
    tabOrder_ = order;
}

} // namespace vcl
