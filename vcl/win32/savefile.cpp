// The Win32 half of the save: a temporary beside the file, flushed to disk,
// then moved over it with MoveFileExW in one step.
#include "private/platform.h"
#include "private/savefile.h"
#include "private/winfolder.h"
#include "private/winstring.h"

#include <windows.h>

namespace vcl {

namespace save {

namespace {

class Win32Folder final : public Folder {
public:
    explicit Win32Folder(std::wstring dir) : dir_(std::move(dir)) {}
    ~Win32Folder() override { closeFile(); }

    Claim create(const std::string &name) override
    {
        closeFile();
        file_ = CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
        if (file_ != INVALID_HANDLE_VALUE)
            return Claim::Done;
        const DWORD error = GetLastError();
        return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? Claim::Taken : Claim::Failed;
    }

    bool write(const std::string &bytes) override
    {
        if (file_ == INVALID_HANDLE_VALUE)
            return false;
        const char *data = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            const DWORD chunk = left > (DWORD(1) << 30) ? (DWORD(1) << 30) : DWORD(left);
            DWORD written = 0;
            if (!WriteFile(file_, data, chunk, &written, nullptr) || written == 0)
                return false; // a full disk, a quota
            data += written;
            left -= written;
        }
        // On disk before the move makes it the file.
        return FlushFileBuffers(file_) != FALSE;
    }

    bool close() override
    {
        if (file_ == INVALID_HANDLE_VALUE)
            return false;
        return closeFile();
    }

    bool rename(const std::string &from, const std::string &to) override
    {
        // Windows refuses to replace a file marked read-only; Wine does not,
        // and the mark is the user's word either way.
        const DWORD attributes = GetFileAttributesW(pathOf(to).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            return false;
        return MoveFileExW(pathOf(from).c_str(), pathOf(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
            != FALSE;
    }

    void remove(const std::string &name) override
    {
        closeFile();
        DeleteFileW(pathOf(name).c_str());
    }

private:
    std::wstring pathOf(const std::string &name) const { return dir_ + L'\\' + win32::wide(name); }

    bool closeFile()
    {
        if (file_ == INVALID_HANDLE_VALUE)
            return true;
        const bool ok = CloseHandle(file_) != FALSE;
        file_ = INVALID_HANDLE_VALUE;
        return ok;
    }

    std::wstring dir_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::int64_t ageSeconds(const FILETIME &written)
{
    FILETIME nowFt;
    GetSystemTimeAsFileTime(&nowFt);
    const auto ticks = [](const FILETIME &t) {
        return std::int64_t((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    return (ticks(nowFt) - ticks(written)) / 10'000'000;
}

// The file a save replaces: a link is followed, as it is the user's own
// setup (a file kept elsewhere) and replacing it would lose it.
std::wstring target(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    if (n >= final.size()) {
        final.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, final.data(), DWORD(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(h);
    if (n == 0 || n >= final.size())
        return path;
    final.resize(n);
    return final;
}

} // namespace

std::unique_ptr<Folder> win32Folder(const std::wstring &dir)
{
    return std::make_unique<Win32Folder>(dir);
}

void removeStaleTemporaries(const std::wstring &dir, const std::string &base)
{
    WIN32_FIND_DATAW found;
    const std::wstring pattern = dir + L"\\." + win32::wide(base) + L".*";
    const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        // Only plain files: whatever else carries such a name is not ours.
        if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        if (isTemporaryOf(win32::utf8(found.cFileName), base) && ageSeconds(found.ftLastWriteTime) > StaleAfterSeconds)
            DeleteFileW((dir + L'\\' + found.cFileName).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

} // namespace save

bool platform::replaceFile(const String &path, const std::string &bytes)
{
    const std::wstring final = save::target(win32::wide(path));
    const std::size_t cut = final.find_last_of(L"\\/");
    // A bare name lies in the current folder; "\list.ini" (an empty
    // folder) in the root of the current drive.
    const std::wstring dir = cut == std::wstring::npos ? std::wstring(L".") : final.substr(0, cut);
    const std::string base = win32::utf8(cut == std::wstring::npos ? final : final.substr(cut + 1));
    if (base.empty())
        return false;
    save::removeStaleTemporaries(dir, base);
    const std::unique_ptr<save::Folder> folder = save::win32Folder(dir);
    return save::replaceThroughTemporary(*folder, base, bytes);
}

} // namespace vcl
