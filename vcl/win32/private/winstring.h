// Internal to the layer: text between the layer's UTF-8 String and the
// UTF-16 the wide Win32 calls take. Includes none of the layer's headers.
#pragma once

#include <string>

namespace vcl::win32 {

// Bytes that are not UTF-8 become U+FFFD, as the system does.
std::wstring wide(const std::string &text);
std::string utf8(const wchar_t *text, std::size_t length);
std::string utf8(const std::wstring &text);

} // namespace vcl::win32
