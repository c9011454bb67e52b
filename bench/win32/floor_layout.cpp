// The Windows layout floor: the least Win32 window that draws the timer's
// own layout, its box and three buttons at their places, in their face and
// sizes, with the program's manifest, and nothing else. Against it a
// start-up figure under Wine shows what the timer costs beyond the layout it
// must draw. bench/floor_layout.cpp is the same window over Qt.
#include <windows.h>

namespace {

HFONT arial(int pixels)
{
    LOGFONTW lf = {};
    lf.lfHeight = -pixels;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpyW(lf.lfFaceName, L"Arial");
    return CreateFontIndirectW(&lf);
}

HWND child(HWND parent, const wchar_t *cls, const wchar_t *text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
           HFONT font)
{
    HWND hwnd = CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, x, y, w, h, parent,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(hwnd, WM_SETFONT, WPARAM(font), FALSE);
    return hwnd;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"GalvorinLayoutFloor";
    RegisterClassExW(&wc);
    RECT frame = {0, 0, 415, 407};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Galvorin", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                  frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance,
                                  nullptr);
    const HFONT buttons = arial(16);
    const HFONT box = arial(11);
    child(window, L"BUTTON", L"Start", BS_PUSHBUTTON, 0, 8, 336, 75, 25, buttons);
    child(window, L"EDIT", L"1", ES_LEFT | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, 32, 16, 41, 22, box);
    child(window, L"BUTTON", L"Select Clip", BS_PUSHBUTTON, 0, 120, 336, 177, 25, buttons);
    child(window, L"BUTTON", L"Help", BS_PUSHBUTTON, 0, 336, 336, 75, 25, buttons);
    ShowWindow(window, show);
    UpdateWindow(window);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(window, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    DeleteObject(buttons);
    DeleteObject(box);
    return 0;
}
