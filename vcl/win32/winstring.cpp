#include "private/winstring.h"

#include <climits>

#include "private/win.h"

namespace vcl::win32 {

std::wstring wide(const std::string &text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(std::size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

std::string utf8(const wchar_t *text, std::size_t length)
{
    if (!text || length == 0 || length > INT_MAX)
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

std::string utf8(const std::wstring &text)
{
    return utf8(text.data(), text.size());
}

} // namespace vcl::win32
