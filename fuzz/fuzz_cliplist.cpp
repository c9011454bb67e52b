// TStringList's file round trip: the lines loaded are those a plain splitter
// finds, saving writes exactly those lines each followed by CR LF, and
// loading the saved file gives the same lines again.
#include "vcl/classes.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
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

std::string readFile(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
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
    return 0;
}
