#include "private/winsupport.h"

#include <algorithm>
#include <cwchar>

namespace vcl::win32 {

namespace {

template <class F>
F lookUp(const wchar_t *module, const char *name)
{
    HMODULE m = GetModuleHandleW(module);
    return m ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(m, name))) : nullptr;
}

// A family named after one of its weights ("Arial Black"), where the system
// has no face of that name: the weight and the family without it.
struct NamedWeight {
    LONG weight;
    std::wstring family;
};

bool haveFace(const std::wstring &name)
{
    LOGFONTW probe{};
    probe.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(probe.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    HDC dc = GetDC(nullptr);
    bool found = false;
    EnumFontFamiliesExW(
        dc, &probe,
        [](const LOGFONTW *, const TEXTMETRICW *, DWORD, LPARAM found) -> int {
            *reinterpret_cast<bool *>(found) = true;
            return 0;
        },
        LPARAM(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

bool weightInName(const std::wstring &name, NamedWeight &out)
{
    static const struct {
        const wchar_t *word;
        LONG weight;
    } words[] = {
        // Longer words first: "Extra Bold" before "Bold".
        {L"Thin", FW_THIN},
        {L"ExtraLight", FW_EXTRALIGHT},
        {L"Extra Light", FW_EXTRALIGHT},
        {L"Light", FW_LIGHT},
        {L"Medium", FW_MEDIUM},
        {L"SemiBold", FW_SEMIBOLD},
        {L"Semi Bold", FW_SEMIBOLD},
        {L"DemiBold", FW_SEMIBOLD},
        {L"ExtraBold", FW_EXTRABOLD},
        {L"Extra Bold", FW_EXTRABOLD},
        {L"Bold", FW_BOLD},
        {L"Heavy", FW_HEAVY},
        {L"Black", FW_BLACK},
    };
    for (const auto &w : words) {
        const std::size_t len = std::wcslen(w.word);
        if (name.size() > len + 1 && name[name.size() - len - 1] == L' '
            && _wcsicmp(name.c_str() + name.size() - len, w.word) == 0) {
            out = {w.weight, name.substr(0, name.size() - len - 1)};
            return true;
        }
    }
    return false;
}

} // namespace

COLORREF colorRef(TColor c)
{
    const auto v = static_cast<std::uint32_t>(c);
    // A system colour: its index in the low byte, as GetSysColor numbers them.
    if ((v >> 24) == 0xFF)
        return GetSysColor(int(v & 0xFF));
    return COLORREF(v & 0xFFFFFF);
}

LOGFONTW logFont(const TFontData &f, UINT dpi)
{
    LOGFONTW lf{};
    lf.lfHeight = MulDiv(f.Height, int(dpi), 96);
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = f.Charset == TFontCharset::Ansi ? ANSI_CHARSET : DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_TT_PRECIS;
    lf.lfQuality = CLEARTYPE_QUALITY;
    std::wstring face = wide(f.Name);
    // Without the face itself the mapper would pick one by name alone, in
    // its regular weight: ask for the weight the name gives instead.
    NamedWeight named;
    if (!face.empty() && weightInName(face, named) && !haveFace(face)) {
        lf.lfWeight = named.weight;
        face = named.family;
    }
    wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    return lf;
}

TShiftState shiftState()
{
    TShiftState s;
    if (GetKeyState(VK_SHIFT) < 0)
        s.insert(TShiftStateItem::ssShift);
    if (GetKeyState(VK_MENU) < 0)
        s.insert(TShiftStateItem::ssAlt);
    if (GetKeyState(VK_CONTROL) < 0)
        s.insert(TShiftStateItem::ssCtrl);
    return s;
}

UINT dpiOf(HWND hwnd)
{
    using GetDpiForWindowFn = UINT(WINAPI *)(HWND);
    static const auto getDpiForWindow = lookUp<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
    if (getDpiForWindow && hwnd) {
        if (const UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    }
    HDC dc = GetDC(nullptr);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
    return dpi > 0 ? UINT(dpi) : 96;
}

RECT outerRect(const RECT &client, DWORD style, DWORD exStyle, UINT dpi)
{
    using AdjustFn = BOOL(WINAPI *)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = lookUp<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT r = client;
    if (!adjustForDpi || !adjustForDpi(&r, style, FALSE, exStyle, dpi)) {
        r = client;
        AdjustWindowRectEx(&r, style, FALSE, exStyle);
    }
    return r;
}

void becomeDpiAware()
{
    using SetContextFn = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
    static const auto setContext = lookUp<SetContextFn>(L"user32.dll", "SetProcessDpiAwarenessContext");
    // Refused when the manifest has decided already, which is as good.
    if (!setContext || !setContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        SetProcessDPIAware();
}

bool diskFile(HANDLE h, DiskFile &file)
{
    FILE_STANDARD_INFO info;
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandleEx(h, FileStandardInfo, &info, sizeof info))
        return false;
    file.folder = info.Directory != FALSE;
    file.size = info.EndOfFile.QuadPart;
    return true;
}

HINSTANCE instance()
{
    return GetModuleHandleW(nullptr);
}

} // namespace vcl::win32
