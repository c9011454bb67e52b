// The Win32 half of the string list's file: the reading, and the text in
// the file's own encoding.
#include "private/listtext.h"
#include "private/platform.h"
#include "private/winsupport.h"

#include <windows.h>

#include <climits>

namespace vcl {

namespace {

constexpr char Bom[] = "\xEF\xBB\xBF";
constexpr std::size_t BomSize = 3;

struct Handle {
    HANDLE h;
    explicit Handle(HANDLE handle) : h(handle) {}
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    ~Handle()
    {
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
    bool valid() const { return h != INVALID_HANDLE_VALUE; }
};

// Opened for what a reader needs; a link is followed, and a folder opens
// only for its attributes.
HANDLE openExisting(const String &path, DWORD access)
{
    return CreateFileW(win32::wide(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isUtf8(const std::string &bytes)
{
    if (bytes.size() > std::size_t(INT_MAX))
        return false;
    return bytes.empty()
        || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0) > 0;
}

bool isAscii(const std::string &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string listtext::decode(std::string bytes, UINT codePage)
{
    if (bytes.compare(0, BomSize, Bom) == 0)
        return bytes.substr(BomSize);
    if (codePage == CP_UTF8 || isUtf8(bytes))
        return bytes;
    const int n = MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(std::size_t(n > 0 ? n : 0), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), int(bytes.size()), text.data(), n);
    return win32::utf8(text);
}

std::string listtext::encode(const std::string &text, UINT codePage)
{
    if (isAscii(text) || codePage == CP_UTF8)
        return text;
    const std::wstring wide = win32::wide(text);
    if (win32::utf8(wide) == text) {
        BOOL lost = FALSE;
        // No near likeness stands in for a character the code page lacks.
        const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), nullptr, 0,
                                          nullptr, &lost);
        if (n > 0 && !lost) {
            std::string ansi(std::size_t(n), '\0');
            WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data(), int(wide.size()), ansi.data(), n, nullptr,
                                &lost);
            if (!lost && !isUtf8(ansi) && decode(ansi, codePage) == text)
                return ansi;
        }
    }
    return Bom + text;
}

bool platform::readWholeFile(const String &path, const std::function<bool(std::int64_t size)> &sized,
                             const std::function<bool(const char *data, std::size_t size)> &take)
{
    const Handle file(openExisting(path, GENERIC_READ));
    if (!file.valid())
        return false;
    win32::DiskFile disk;
    const bool onDisk = win32::diskFile(file.h, disk);
    // A folder opens, and is no file to read.
    if (onDisk && disk.folder)
        return false;
    // Unknown for a device or a pipe, which are read to their end all the same.
    const std::int64_t size = onDisk ? disk.size : -1;
    if (size >= 0 && !sized(size))
        return true;
    char chunk[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.h, chunk, sizeof chunk, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE; // a pipe's writer is done
        if (got == 0 || !take(chunk, got))
            return true;
    }
}

std::int64_t platform::regularFileSize(const String &path)
{
    const Handle file(openExisting(path, FILE_READ_ATTRIBUTES));
    win32::DiskFile disk;
    return file.valid() && win32::diskFile(file.h, disk) && !disk.folder ? disk.size : -1;
}

String platform::textFromFile(std::string bytes)
{
    return listtext::decode(std::move(bytes), GetACP());
}

std::string platform::fileFromText(const String &text)
{
    return listtext::encode(text, GetACP());
}

} // namespace vcl
