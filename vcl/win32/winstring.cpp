#include "private/winstring.h"

#include <windows.h>

#include <climits>

namespace vcl::win32 {

std::wstring wide(const String &text)
{
    if (text.empty() || text.size() > std::size_t(INT_MAX))
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring result(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), result.data(), n);
    return result;
}

String utf8(const wchar_t *text, std::size_t length)
{
    if (length == 0 || length > std::size_t(INT_MAX) / 3)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    String result(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), result.data(), n, nullptr, nullptr);
    return result;
}

String utf8(const std::wstring &text)
{
    return utf8(text.data(), text.size());
}

} // namespace vcl::win32
