#include "vcl/comctrls.h"

#include "private/comctrls.h"
#include "private/controls.h"
#include "private/winsupport.h"

#include <richedit.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace vcl {

namespace {

// The newest rich-edit control the system has; a plain multi-line edit box
// where there is none at all.
const wchar_t *richEditClass()
{
    static const wchar_t *const name = [] {
        if (LoadLibraryW(L"Msftedit.dll"))
            return MSFTEDIT_CLASS;
        if (LoadLibraryW(L"Riched20.dll"))
            return RICHEDIT_CLASSW;
        return L"EDIT";
    }();
    return name;
}

// The box's text with a CR ending each paragraph but the last.
std::wstring paragraphs(HWND edit)
{
    GETTEXTLENGTHEX length{GTL_NUMCHARS | GTL_PRECISE, 1200};
    const LRESULT n = SendMessageW(edit, EM_GETTEXTLENGTHEX, WPARAM(&length), 0);
    if (n <= 0)
        return {};
    std::wstring text(std::size_t(n) + 1, L'\0');
    GETTEXTEX get{};
    get.cb = DWORD(text.size() * sizeof(wchar_t));
    get.flags = GT_DEFAULT;
    get.codepage = 1200; // UTF-16
    const LRESULT got = SendMessageW(edit, EM_GETTEXTEX, WPARAM(&get), LPARAM(text.data()));
    text.resize(std::size_t(std::max<LRESULT>(got, 0)));
    return text;
}

void insertLine(HWND edit, bool &added, const String &line)
{
    // The caret stays where it was, so the text shows from its top.
    CHARRANGE caret{};
    SendMessageW(edit, EM_EXGETSEL, 0, LPARAM(&caret));
    const std::wstring text = (added ? L"\r" : L"") + win32::wide(line);
    SendMessageW(edit, EM_SETSEL, WPARAM(-1), LPARAM(-1));
    SendMessageW(edit, EM_REPLACESEL, FALSE, LPARAM(text.c_str()));
    added = true;
    SendMessageW(edit, EM_EXSETSEL, 0, LPARAM(&caret));
}

} // namespace

TRichEdit::TRichEdit(TComponent *AOwner) : TControl(AOwner)
{
    // The box starts hidden (the help text): loading the rich-edit library
    // and laying out its text would only slow the window's first paint.
    detail::ControlAccess::setHandleLater(
        this,
        [AOwner] {
            const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, richEditClass(), L"",
                                              WS_CHILD | WS_TABSTOP | WS_CLIPSIBLINGS | WS_VSCROLL | ES_MULTILINE
                                                  | ES_AUTOVSCROLL | ES_DISABLENOSCROLL,
                                              0, 0, 0, 0, detail::ownerWindow(AOwner), nullptr, win32::instance(),
                                              nullptr);
            // Plain text, wrapped at the box's width.
            SendMessageW(edit, EM_SETTEXTMODE, TM_PLAINTEXT, 0);
            SendMessageW(edit, EM_SETTARGETDEVICE, 0, 0);
            return edit;
        },
        // The text once the box has its size and font, so that it is laid
        // out once, and shows from its first line.
        [this] {
            const HWND edit = detail::ControlAccess::existingHandle(this);
            for (const String &line : std::exchange(pending_, {}))
                insertLine(edit, added_, line);
            SendMessageW(edit, EM_SETSEL, 0, 0);
            SendMessageW(edit, WM_VSCROLL, SB_TOP, 0);
        });
}

String TRichEdit::Line(int index) const
{
    const std::wstring text = paragraphs(detail::handle(this));
    std::size_t start = 0;
    for (int i = 0; i < index && start != std::wstring::npos; ++i) {
        start = text.find(L'\r', start);
        if (start != std::wstring::npos)
            ++start;
    }
    if (index < 0 || start == std::wstring::npos || index >= detail::lineCount(*this))
        throw EStringListError::IndexOutOfBounds(index);
    const std::size_t end = text.find(L'\r', start);
    return win32::utf8(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
}

void TRichEdit::AddLine(const String &line)
{
    if (HWND edit = detail::ControlAccess::existingHandle(this))
        insertLine(edit, added_, line);
    else
        pending_.push_back(line);
}

namespace detail {

struct RichEditAccess {
    static bool added(const TRichEdit &edit) { return edit.added_; }
};

int lineCount(const TRichEdit &edit)
{
    const std::wstring text = paragraphs(handle(&edit));
    if (!RichEditAccess::added(edit) && text.empty())
        return 0;
    return int(std::count(text.begin(), text.end(), L'\r')) + 1;
}

} // namespace detail

} // namespace vcl
