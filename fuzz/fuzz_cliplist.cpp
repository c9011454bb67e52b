// TStringList's file round trip: the lines loaded are those a plain splitter
// finds, saving writes exactly those lines each followed by CR LF, and
// loading the saved file gives the same lines again. The same lines are
// read when the input sits across the reader's 64 KiB steps, or is padded
// (sparse, with NULs, which end the text) to the size limit; one byte past
// it, the file is neither read nor replaced.
#include "vcl/classes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string dir;
std::string inPath;
std::string outPath;

[[noreturn]] void fail(const char *what, const std::string &bytes)
{
    std::fprintf(stderr, "%s for %zu byte(s):", what, bytes.size());
    for (const unsigned char c : bytes)
        std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

void removeDir()
{
    unlink(inPath.c_str());
    unlink(outPath.c_str());
    rmdir(dir.c_str());
}

void writeFile(const std::string &path, const std::string &bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || close(fd) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// A sparse tail of NULs: nothing is written, and a read of it is quick.
void resize(const std::string &path, std::int64_t size)
{
    if (truncate(path.c_str(), off_t(size)) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

std::int64_t fileSize(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// At most the first max bytes.
std::string readFile(const std::string &path, std::size_t max = std::size_t(-1))
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while (bytes.size() < max && (n = read(fd, buffer, std::min(sizeof buffer, max - bytes.size()))) > 0)
        bytes.append(buffer, std::size_t(n));
    close(fd);
    return bytes;
}

// The text ends at the first NUL; a CR LF, a lone CR or a lone LF ends a
// line; what follows the last break is a line only if it is not empty.
std::vector<std::string> referenceLines(const std::string &bytes)
{
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += text[i];
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

void expectLines(const vcl::TStringList &list, const std::vector<std::string> &want, const char *what,
                 const std::string &bytes)
{
    if (list.Count() != int(want.size()))
        fail(what, bytes);
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Strings(i) != want[std::size_t(i)])
            fail(what, bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/galvorin-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        std::exit(1);
    }
    dir = pattern;
    inPath = dir + "/list.ini";
    outPath = dir + "/saved.ini";
    std::atexit(removeDir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> want = referenceLines(bytes);
    writeFile(inPath, bytes);

    vcl::TStringList list;
    list.LoadFromFile(inPath);
    expectLines(list, want, "loaded lines differ from the reference", bytes);

    list.SaveToFile(outPath);
    std::string expected;
    for (const std::string &line : want)
        expected += line + "\r\n";
    if (readFile(outPath) != expected)
        fail("saved bytes are not the lines each followed by CR LF", bytes);

    vcl::TStringList again;
    again.LoadFromFile(outPath);
    expectLines(again, want, "the saved file loads different lines", bytes);

    // Across a step of the read: after a first line that fills most of it.
    // For a quarter of the inputs: reading 64 KiB costs several times what
    // the rest does.
    if (bytes.size() % 4 == 0) {
        const std::size_t step = 64 * 1024;
        const std::size_t pad = step - std::min(step, bytes.size() / 2);
        const std::string straddling = std::string(pad, 'p') + bytes;
        writeFile(inPath, straddling);
        std::vector<std::string> joined = want; // the first line joins the padding
        if (pad > 0) {
            if (joined.empty())
                joined.emplace_back();
            joined.front().insert(0, pad, 'p');
        }
        again.LoadFromFile(inPath);
        expectLines(again, joined, "lines read across a step differ", bytes);
    }

    constexpr std::int64_t limit = vcl::TStringList::MaxFileBytes;
    if (std::int64_t(bytes.size()) > limit)
        return 0;
    writeFile(inPath, bytes);
    resize(inPath, limit);
    again.LoadFromFile(inPath);
    expectLines(again, want, "a file at the limit loads different lines", bytes);

    resize(inPath, limit + 1);
    bool refused = false;
    try {
        again.LoadFromFile(inPath);
    } catch (const vcl::EFileTooLarge &) {
        refused = true;
    }
    if (!refused)
        fail("a file past the limit was read", bytes);
    expectLines(again, want, "a file past the limit changed the list", bytes);
    refused = false;
    try {
        list.SaveToFile(inPath);
    } catch (const vcl::EFileTooLarge &) {
        refused = true;
    }
    if (!refused || fileSize(inPath) != limit + 1 || readFile(inPath, bytes.size()) != bytes)
        fail("a file past the limit was replaced", bytes);
    return 0;
}
