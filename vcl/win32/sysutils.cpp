// The Win32 half of the run-time routines: paths. The rest is in
// ../common/sysutils.cpp.
#include "vcl/sysutils.h"

#include "private/winsupport.h"

#include <windows.h>

namespace vcl {

const char PathDelim = '\\';

bool FileExists(const String &path)
{
    if (path.empty())
        return false;
    // Followed through a link; a folder, a device or a pipe is no file.
    const HANDLE h = CreateFileW(win32::wide(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    win32::DiskFile disk;
    const bool file = win32::diskFile(h, disk) && !disk.folder;
    CloseHandle(h);
    return file;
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
