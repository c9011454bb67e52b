// The string list's files on POSIX.
#include "private/filehandle.h"
#include "private/platform.h"
#include "private/qtstring.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl::platform {

bool readWholeFile(const String &path, const std::function<bool(std::int64_t size)> &sized,
                   const std::function<bool(const char *data, std::size_t size)> &take)
{
    const FileHandle file(::open(qt::pathBytes(qt::path(path)).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0)
        return false;
    if (S_ISREG(st.st_mode) && !sized(st.st_size))
        return true;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0 || !take(chunk, std::size_t(got)))
            return true;
    }
}

std::int64_t regularFileSize(const String &path)
{
    struct stat st {};
    if (::stat(qt::pathBytes(qt::path(path)).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

String textFromFile(std::string bytes)
{
    return bytes;
}

std::string fileFromText(const String &text)
{
    return text;
}

} // namespace vcl::platform
