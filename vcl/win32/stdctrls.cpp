#include "vcl/stdctrls.h"

#include "private/controls.h"
#include "private/dispatch.h"
#include "private/winsupport.h"

#include <algorithm>
#include <vector>

namespace vcl {

namespace {

constexpr DWORD ChildStyle = WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS;

// Numbers of their own for the child windows, clear of the dialog
// commands' (IDOK, IDCANCEL ...).
HMENU nextId()
{
    static UINT_PTR id = 1000;
    return reinterpret_cast<HMENU>(id++);
}

} // namespace

TButton::TButton(TComponent *AOwner) : TControl(AOwner)
{
    const HWND hwnd = CreateWindowExW(0, L"BUTTON", L"", ChildStyle | BS_PUSHBUTTON, 0, 0, 0, 0,
                                      detail::ownerWindow(AOwner), nextId(), win32::instance(), nullptr);
    detail::ControlAccess::setHandle(this, hwnd); // owned by the control
    detail::ControlAccess::setCommand(this, [this](WORD code) {
        if (code == BN_CLICKED)
            Click();
    });
}

void TButton::SetCaption(const String &caption)
{
    caption_ = caption;
    SetWindowTextW(detail::handle(this), win32::wide(caption).c_str());
}

void TButton::Click()
{
    if (OnClick)
        Dispatch([this] { OnClick(this); });
}

TEdit::TEdit(TComponent *AOwner) : TControl(AOwner)
{
    const HWND hwnd = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", ChildStyle | ES_LEFT | ES_AUTOHSCROLL, 0, 0, 0, 0,
                                      detail::ownerWindow(AOwner), nextId(), win32::instance(), nullptr);
    // Any length: the box's own limit is some thirty thousand characters.
    SendMessageW(hwnd, EM_SETLIMITTEXT, 0, 0);
    detail::ControlAccess::setHandle(this, hwnd); // owned by the control
}

String TEdit::Text() const
{
    const HWND hwnd = detail::handle(this);
    std::vector<wchar_t> text(std::size_t(GetWindowTextLengthW(hwnd)) + 1);
    const int n = GetWindowTextW(hwnd, text.data(), int(text.size()));
    return win32::utf8(text.data(), std::size_t(std::max(n, 0)));
}

void TEdit::SetText(const String &text)
{
    SetWindowTextW(detail::handle(this), win32::wide(text).c_str());
}

} // namespace vcl
