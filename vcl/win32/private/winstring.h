// Internal to the layer: the program's UTF-8 text at the Win32 calls, which
// take UTF-16.
#pragma once

#include "vcl/sysutils.h"

#include <string>

namespace vcl::win32 {

// Bytes that are not UTF-8 become U+FFFD.
std::wstring wide(const String &text);
// An unpaired surrogate becomes U+FFFD.
String utf8(const std::wstring &text);
String utf8(const wchar_t *text, std::size_t length);

} // namespace vcl::win32
