// list.ini on Windows: the old program's ANSI bytes read right, a path the
// ANSI code page cannot hold survives a save and a new start, lines end in
// CR LF, and a save that fails leaves the old file as it was.
#include "private/listtext.h"
#include "private/platform.h"
#include "private/winfolder.h"
#include "private/winstring.h"
#include "vcl/classes.h"

#include <doctest/doctest.h>

#include <string>
#include <vector>

using namespace vcl;

namespace {

// A folder of its own under the system's temporary folder, its name outside
// every ANSI code page, so that only wide calls reach it; gone afterwards.
struct TempDir {
    std::wstring path;
    TempDir()
    {
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, base);
        for (int i = 0; path.empty() && i < 100; ++i) {
            const std::wstring candidate = std::wstring(base) + L"galvorin \u23F0 "
                + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(i);
            if (CreateDirectoryW(candidate.c_str(), nullptr))
                path = candidate;
        }
        REQUIRE_FALSE(path.empty());
    }
    ~TempDir()
    {
        WIN32_FIND_DATAW found;
        const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring full = path + L"\\" + name;
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveDirectoryW(full.c_str());
                else
                    DeleteFileW(full.c_str());
            } while (FindNextFileW(h, &found));
            FindClose(h);
        }
        RemoveDirectoryW(path.c_str());
    }
    String file(const char *name) const { return win32::utf8(path) + "\\" + name; }
    std::vector<std::wstring> names() const
    {
        std::vector<std::wstring> result;
        WIN32_FIND_DATAW found;
        const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return result;
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..")
                result.push_back(name);
        } while (FindNextFileW(h, &found));
        FindClose(h);
        return result;
    }
};

std::string readBytes(const String &path)
{
    const HANDLE h = CreateFileW(win32::wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
    REQUIRE(h != INVALID_HANDLE_VALUE);
    std::string bytes;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got > 0)
        bytes.append(chunk, got);
    CloseHandle(h);
    return bytes;
}

void writeBytes(const String &path, const std::string &bytes)
{
    const HANDLE h = CreateFileW(win32::wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    REQUIRE(h != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    REQUIRE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

// What the old program wrote for text: its bytes in the ANSI code page.
std::string ansi(const std::wstring &text, UINT codePage = CP_ACP)
{
    const int n = WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
    return bytes;
}

bool inAnsiCodePage(const std::wstring &text)
{
    BOOL lost = FALSE;
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, &lost);
    return !lost;
}

const std::string Bom = "\xEF\xBB\xBF";

} // namespace

TEST_CASE("the list file's text in each code page")
{
    struct Row {
        const char *name;
        UINT codePage;
        std::string text;  // as the program holds it (UTF-8)
        std::string bytes; // as the file holds it
    };
    const Row rows[] = {
        {"ASCII is the same in every code page", 1252, "C:\\Clips\\alarm.mp4\r\n", "C:\\Clips\\alarm.mp4\r\n"},
        {"Western European, as the old program wrote it", 1252, "C:\\Musik\\K\xC3\xA4se \xE2\x82\xAC.mp4\r\n",
         "C:\\Musik\\K\xE4se \x80.mp4\r\n"},
        {"Cyrillic, in its own code page", 1251, "C:\\\xD0\x91\xD1\x83\xD0\xB4\xD0\xB8\xD0\xBB\xD1\x8C.avi\r\n",
         "C:\\\xC1\xF3\xE4\xE8\xEB\xFC.avi\r\n"},
        {"Japanese, a double-byte code page", 932, "C:\\\xE6\x99\x82\xE8\xA8\x88.mp4\r\n",
         "C:\\\x8E\x9E\x8C\x76.mp4\r\n"},
        {"outside the code page: UTF-8 after a byte order mark", 1252, "C:\\\xE6\x99\x82\xE8\xA8\x88\\\xCE\xA9.mp4\r\n",
         Bom + "C:\\\xE6\x99\x82\xE8\xA8\x88\\\xCE\xA9.mp4\r\n"},
        // In ANSI these bytes would read back as other UTF-8 text ("é").
        {"ANSI bytes that are UTF-8 as well", 1252, "C:\\\xC3\x83\xC2\xA9.mp4\r\n",
         Bom + "C:\\\xC3\x83\xC2\xA9.mp4\r\n"},
        {"a near likeness is no stand-in", 1252, "C:\\\xC4\x80.mp4\r\n", Bom + "C:\\\xC4\x80.mp4\r\n"},
        {"a system whose ANSI code page is UTF-8", CP_UTF8, "C:\\\xCE\xA9.mp4\r\n", "C:\\\xCE\xA9.mp4\r\n"},
        {"empty", 1252, "", ""},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        CHECK(listtext::encode(row.text, row.codePage) == row.bytes);
        CHECK(listtext::decode(row.bytes, row.codePage) == row.text);
    }
}

TEST_CASE("a file written elsewhere reads as what it says")
{
    struct Row {
        const char *name;
        std::string bytes;
        std::string text;
    };
    const Row rows[] = {
        {"UTF-8 without a byte order mark (Notepad, Linux)", "C:\\K\xC3\xA4se.mp4\n", "C:\\K\xC3\xA4se.mp4\n"},
        {"UTF-8 after a byte order mark", Bom + "C:\\K\xC3\xA4se.mp4", "C:\\K\xC3\xA4se.mp4"},
        {"a byte order mark alone", Bom, ""},
        {"bytes after a mark that are no UTF-8 are left as they are", Bom + "C:\\K\xE4se", "C:\\K\xE4se"},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        CHECK(listtext::decode(row.bytes, 1252) == row.text);
    }
}

TEST_CASE("list.ini the old program wrote reads right, and is written back as it wrote it")
{
    const std::wstring path = L"C:\\Clips\\Caf\u00E9 \u00C5\u00DF.mp4";
    if (!inAnsiCodePage(path)) {
        MESSAGE("the ANSI code page " << GetACP() << " lacks the letters of this case");
        return;
    }
    const TempDir dir;
    const String list = dir.file("list.ini");
    const std::string old = ansi(path) + "\r\n";
    writeBytes(list, old);
    TStringList strings;
    strings.LoadFromFile(list);
    REQUIRE(strings.Count() == 1);
    CHECK(strings.Strings(0) == win32::utf8(path));
    strings.SaveToFile(list);
    CHECK(readBytes(list) == old);
}

TEST_CASE("a path outside the ANSI code page survives a save and a new start")
{
    const std::wstring paths[] = {
        L"Z:\\home\\k\\\u6642\u8A08\\\u03A9\u03BC\u03AD\u03B3\u03B1.mp4",
        L"C:\\Clips\\\U0001F514 alarm.webm", // a surrogate pair
    };
    for (const std::wstring &path : paths) {
        CAPTURE(win32::utf8(path));
        REQUIRE_FALSE(inAnsiCodePage(path));
        const TempDir dir;
        const String list = dir.file("list.ini");
        {
            TStringList saved;
            saved.Add(win32::utf8(path));
            saved.Add("C:\\second.avi");
            saved.SaveToFile(list);
        }
        const std::string bytes = readBytes(list);
        CHECK(bytes.compare(0, 3, Bom) == 0);
        CHECK(bytes.substr(bytes.size() - 2) == "\r\n");
        TStringList loaded; // as the next start reads it
        loaded.LoadFromFile(list);
        REQUIRE(loaded.Count() == 2);
        CHECK(loaded.Strings(0) == win32::utf8(path));
        CHECK(loaded.Strings(1) == "C:\\second.avi");
        // And the clip it names is the file that was chosen.
        const std::wstring clip = dir.path + L"\\" + path.substr(path.rfind(L'\\') + 1);
        const HANDLE h = CreateFileW(clip.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        REQUIRE(h != INVALID_HANDLE_VALUE);
        CloseHandle(h);
        loaded.SetStrings(0, win32::utf8(clip));
        loaded.SaveToFile(list);
        TStringList again;
        again.LoadFromFile(list);
        CHECK(FileExists(again.Strings(0)));
    }
}

TEST_CASE("every line ends in CR LF; LF and CR alone split lines as well")
{
    const TempDir dir;
    const String list = dir.file("list.ini");
    writeBytes(list, "one\ntwo\rthree\r\nfour");
    TStringList strings;
    strings.LoadFromFile(list);
    REQUIRE(strings.Count() == 4);
    strings.SaveToFile(list);
    CHECK(readBytes(list) == "one\r\ntwo\r\nthree\r\nfour\r\n");
}

namespace {

// A folder whose step number fails, as a full disk or a held file fails it.
enum class Step { Create, Write, Close, Rename };

class FailingFolder final : public save::Folder {
public:
    FailingFolder(std::unique_ptr<save::Folder> real, Step failing) : real_(std::move(real)), failing_(failing) {}
    save::Claim create(const std::string &name) override
    {
        if (failing_ == Step::Create)
            return save::Claim::Failed;
        return real_->create(name);
    }
    bool write(const std::string &bytes) override
    {
        if (failing_ == Step::Write) {
            real_->write(bytes.substr(0, bytes.size() / 2)); // half of it is on disk
            return false;
        }
        return real_->write(bytes);
    }
    bool close() override { return real_->close() && failing_ != Step::Close; }
    bool rename(const std::string &from, const std::string &to) override
    {
        return failing_ != Step::Rename && real_->rename(from, to);
    }
    void remove(const std::string &name) override { real_->remove(name); }

private:
    std::unique_ptr<save::Folder> real_;
    Step failing_;
};

} // namespace

TEST_CASE("a save that fails at any step leaves the old file and nothing beside it")
{
    const std::pair<const char *, Step> rows[] = {
        {"create", Step::Create}, {"write", Step::Write}, {"close", Step::Close}, {"rename", Step::Rename}};
    for (const auto &[name, step] : rows) {
        CAPTURE(name);
        const TempDir dir;
        const String list = dir.file("list.ini");
        writeBytes(list, "C:\\old.mp4\r\n");
        FailingFolder folder(save::win32Folder(dir.path), step);
        CHECK_FALSE(save::replaceThroughTemporary(folder, "list.ini", "C:\\new.mp4\r\n"));
        CHECK(readBytes(list) == "C:\\old.mp4\r\n");
        CHECK(dir.names() == std::vector<std::wstring>{L"list.ini"});
    }
    const TempDir dir;
    const String list = dir.file("list.ini");
    writeBytes(list, "C:\\old.mp4\r\n");
    const std::unique_ptr<save::Folder> folder = save::win32Folder(dir.path);
    CHECK(save::replaceThroughTemporary(*folder, "list.ini", "C:\\new.mp4\r\n"));
    CHECK(readBytes(list) == "C:\\new.mp4\r\n");
    CHECK(dir.names() == std::vector<std::wstring>{L"list.ini"});
}

TEST_CASE("a list.ini that cannot be replaced is reported and left as it was")
{
    SUBCASE("read-only")
    {
        const TempDir dir;
        const String list = dir.file("list.ini");
        writeBytes(list, "C:\\old.mp4\r\n");
        SetFileAttributesW(win32::wide(list).c_str(), FILE_ATTRIBUTE_READONLY);
        TStringList strings;
        strings.Add("C:\\new.mp4");
        CHECK_THROWS_AS(strings.SaveToFile(list), EFCreateError);
        CHECK(readBytes(list) == "C:\\old.mp4\r\n");
        CHECK(dir.names() == std::vector<std::wstring>{L"list.ini"});
    }
    SUBCASE("held open by a program that shares it with no one")
    {
        const TempDir dir;
        const String list = dir.file("list.ini");
        writeBytes(list, "C:\\old.mp4\r\n");
        const HANDLE held = CreateFileW(win32::wide(list).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, 0, nullptr);
        REQUIRE(held != INVALID_HANDLE_VALUE);
        TStringList strings;
        strings.Add("C:\\new.mp4");
        CHECK_THROWS_AS(strings.SaveToFile(list), EFCreateError);
        CloseHandle(held);
        CHECK(readBytes(list) == "C:\\old.mp4\r\n");
        CHECK(dir.names() == std::vector<std::wstring>{L"list.ini"});
    }
    SUBCASE("a folder of that name")
    {
        const TempDir dir;
        const String list = dir.file("list.ini");
        REQUIRE(CreateDirectoryW(win32::wide(list).c_str(), nullptr));
        TStringList strings;
        strings.Add("C:\\new.mp4");
        CHECK_THROWS_AS(strings.SaveToFile(list), EFCreateError);
        CHECK_THROWS_AS(strings.LoadFromFile(list), EFOpenError);
        CHECK(dir.names() == std::vector<std::wstring>{L"list.ini"});
    }
    SUBCASE("no such folder")
    {
        const TempDir dir;
        TStringList strings;
        strings.Add("C:\\new.mp4");
        CHECK_THROWS_AS(strings.SaveToFile(dir.file("gone\\list.ini")), EFCreateError);
        CHECK_THROWS_AS(strings.LoadFromFile(dir.file("gone\\list.ini")), EFOpenError);
    }
}

TEST_CASE("a temporary a killed save left is removed once it is old; a fresh one and a folder are not")
{
    const TempDir dir;
    const String list = dir.file("list.ini");
    const auto make = [&](const wchar_t *name, bool old, bool folder) {
        const std::wstring full = dir.path + L"\\" + name;
        if (folder) {
            REQUIRE(CreateDirectoryW(full.c_str(), nullptr));
            return;
        }
        const HANDLE h = CreateFileW(full.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        REQUIRE(h != INVALID_HANDLE_VALUE);
        if (old) {
            FILETIME now;
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
            t.QuadPart -= 10ull * 60 * 10'000'000; // ten minutes ago
            const FILETIME then{t.LowPart, t.HighPart};
            SetFileTime(h, nullptr, nullptr, &then);
        }
        CloseHandle(h);
    };
    make(L".list.ini.AbC123", true, false);
    make(L".list.ini.Fresh1", false, false);
    make(L".list.ini.Dir456", true, true);
    make(L".list.ini.toolong", true, false);
    TStringList strings;
    strings.Add("C:\\new.mp4");
    strings.SaveToFile(list);
    std::vector<std::wstring> names = dir.names();
    std::sort(names.begin(), names.end());
    CHECK(names
          == std::vector<std::wstring>{L".list.ini.Dir456", L".list.ini.Fresh1", L".list.ini.toolong", L"list.ini"});
}
