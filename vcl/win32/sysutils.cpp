// The Win32 half of the run-time routines: paths. The rest is in
// ../common/sysutils.cpp.
#include "vcl/sysutils.h"

#include "private/platform.h"
#include "private/winstring.h"

#include <windows.h>

namespace vcl {

const char PathDelim = '\\';

bool FileExists(const String &path)
{
    // Followed through a link; a folder, a device or a pipe is no file.
    return !path.empty() && platform::regularFileSize(path) >= 0;
}

String GetCurrentDir()
{
    DWORD n = GetCurrentDirectoryW(0, nullptr);
    std::wstring dir(n, L'\0');
    n = GetCurrentDirectoryW(n, dir.data());
    if (n == 0 || n >= dir.size())
        return {};
    dir.resize(n);
    // A drive's root too ("C:"): the program adds the separator itself.
    if (!dir.empty() && (dir.back() == L'\\' || dir.back() == L'/'))
        dir.pop_back();
    return win32::utf8(dir);
}

} // namespace vcl
