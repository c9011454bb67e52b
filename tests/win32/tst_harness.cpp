// What the tests of the Windows tree rely on from the harness they run in
// (harness.sh): Wine's registry set as the media tests need, a display to
// show windows on, a sound output, and the wide API passing UTF-8 text
// through unchanged.
#include <doctest/doctest.h>

#include <windows.h>

#include <mmsystem.h>

#include <string>

namespace {

// As UTF-8, so that a failed check shows it.
std::string narrow(const std::wstring &text)
{
    char out[256] = {};
    WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out, sizeof out - 1, nullptr, nullptr);
    return out;
}

std::string registryText(HKEY root, const wchar_t *key, const wchar_t *value)
{
    wchar_t text[64] = {};
    DWORD bytes = sizeof text;
    if (RegGetValueW(root, key, value, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS)
        return "(none)";
    return narrow(text);
}

struct Window {
    HWND hwnd = nullptr;
    explicit Window(const wchar_t *title)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"GalvorinHarnessProbe";
        RegisterClassW(&wc);
        hwnd = CreateWindowExW(0, wc.lpszClassName, title, WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
    }
    ~Window()
    {
        if (hwnd)
            DestroyWindow(hwnd);
    }
};

} // namespace

TEST_CASE("video in a child window is drawn by wined3d's GDI renderer")
{
    CHECK(registryText(HKEY_CURRENT_USER, L"Software\\Wine\\Direct3D", L"renderer") == "gdi");
}

TEST_CASE("a window maps on the display, and goes again")
{
    Window w(L"Galvorin harness probe");
    REQUIRE(w.hwnd);
    ShowWindow(w.hwnd, SW_SHOWNORMAL);
    UpdateWindow(w.hwnd);
    CHECK(IsWindowVisible(w.hwnd));
    RECT r = {};
    REQUIRE(GetClientRect(w.hwnd, &r));
    CHECK(r.right > 0);
    CHECK(r.bottom > 0);
    // A display that draws: the desktop has the screen's size.
    CHECK(GetSystemMetrics(SM_CXSCREEN) == 1024);
    CHECK(GetSystemMetrics(SM_CYSCREEN) == 768);
}

TEST_CASE("there is a sound output")
{
    CHECK(waveOutGetNumDevs() > 0);
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 48000;
    format.wBitsPerSample = 16;
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = 48000 * 4;
    HWAVEOUT out = nullptr;
    REQUIRE(waveOutOpen(&out, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL) == MMSYSERR_NOERROR);
    waveOutClose(out);
}

TEST_CASE("UTF-8 text survives the wide API")
{
    const char *utf8 = "Zeit ist um \xE2\x80\x93 \xE6\x97\xB6\xE9\x97\xB4";
    wchar_t wide[64] = {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, wide, 64);
    REQUIRE(n > 0);
    Window w(wide);
    REQUIRE(w.hwnd);
    wchar_t back[64] = {};
    GetWindowTextW(w.hwnd, back, 64);
    CHECK(narrow(back) == utf8);
}
