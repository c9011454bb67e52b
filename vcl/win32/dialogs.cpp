#include "vcl/dialogs.h"

#include "vcl/forms.h"
#include "private/dialogs.h"
#include "private/formwindow.h"
#include "private/winsupport.h"

#include <string>

namespace vcl {

namespace {

// The dialog's library is loaded at the first Select Clip: under Wine it
// brings the printer spooler and, with it, CUPS and a dozen host libraries,
// which a timer that is only counting has no use for.
using GetOpenFileNameFn = BOOL(WINAPI *)(LPOPENFILENAMEW);

GetOpenFileNameFn getOpenFileName()
{
    static const GetOpenFileNameFn f = [] {
        HMODULE dll = LoadLibraryW(L"comdlg32.dll");
        return dll
            ? reinterpret_cast<GetOpenFileNameFn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "GetOpenFileNameW")))
            : nullptr;
    }();
    return f;
}

LPOFNHOOKPROC dialogHook = nullptr;
// The longest path the wide calls take.
constexpr std::size_t MaxPath = 32768;
} // namespace

void SetOpenDialogHook(LPOFNHOOKPROC hook)
{
    dialogHook = hook;
}

TOpenDialog::TOpenDialog(TComponent *AOwner) : TComponent(AOwner) {}

bool TOpenDialog::Execute()
{
    std::wstring file(MaxPath, L'\0');
    const std::wstring previous = win32::wide(fileName_);
    if (previous.size() < MaxPath)
        previous.copy(file.data(), previous.size());
    // The previous file's folder, where the dialog opens.
    std::wstring folder;
    if (const std::size_t slash = previous.find_last_of(L"\\/"); slash != std::wstring::npos)
        folder = previous.substr(0, slash);

    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    TForm *main = Application->MainForm();
    ofn.hwndOwner = main && IsWindowVisible(detail::window(main)->hwnd()) ? detail::window(main)->hwnd() : nullptr;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = DWORD(file.size());
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    // The current directory is left as it is: the clip list lives there.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR
        | OFN_ENABLESIZING;
    if (dialogHook) {
        ofn.Flags |= OFN_ENABLEHOOK;
        ofn.lpfnHook = dialogHook;
    }
    const GetOpenFileNameFn open = getOpenFileName();
    if (!open)
        throw Exception("The file dialog cannot be shown: comdlg32.dll is missing");
    if (!open(&ofn))
        return false;
    fileName_ = win32::utf8(file.c_str(), std::char_traits<wchar_t>::length(file.c_str()));
    return true;
}

} // namespace vcl
