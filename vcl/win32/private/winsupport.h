// Conversions between this layer's types and Win32's (colours, fonts, keys),
// and the calls newer than the oldest Windows the program runs on, looked up
// at run time. Internal to the layer.
#pragma once

#include "private/winstring.h"
#include "vcl/graphics.h"
#include "vcl/types.h"

#include <cstdint>

#include "private/win.h"

namespace vcl::win32 {

COLORREF colorRef(TColor c);
// The layout's font at a scale: negative heights are character heights in
// logical pixels, internal leading excluded, as GDI takes them.
LOGFONTW logFont(const TFontData &f, UINT dpi);
TShiftState shiftState();

// Dots per inch of a window's monitor, or the system's where Windows cannot
// tell them apart.
UINT dpiOf(HWND hwnd);
// The outer rectangle around a client area at a scale.
RECT outerRect(const RECT &client, DWORD style, DWORD exStyle, UINT dpi);
// The process asks for per-monitor scaling (the manifest asks too; this
// covers programs built without it, such as the tests).
void becomeDpiAware();

// Whether h is a file on a disc, and if so whether a folder and how long.
// GetFileInformationByHandle would tell as much, but it also asks for the
// volume's serial number, which took a millisecond each time under Wine.
struct DiskFile {
    bool folder = false;
    std::int64_t size = 0;
};
bool diskFile(HANDLE h, DiskFile &file);

// The program's instance.
HINSTANCE instance();

} // namespace vcl::win32
