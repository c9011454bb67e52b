// Internal to the layer: the system DLLs the desktop parts need only now and
// then (the tray, the alarm's sound, screen readers), loaded at their first
// use, so that start-up maps none of them.
#pragma once

#include "private/win.h"

namespace vcl::win32 {

// The function name of the system DLL dll, loaded from the system folder
// and kept; null where the system lacks either. F is the function's pointer
// type, decltype(&Function).
template <class F>
F systemFunction(const wchar_t *dll, const char *name)
{
    const HMODULE module = LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name))) : nullptr;
}

} // namespace vcl::win32
