#include "private/localfile.h"

#include "private/qtstring.h"
#include "vcl/sysutils.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl::localfile {

namespace {

bool isNamedPipe(const QByteArray &path)
{
    struct stat st {};
    return ::stat(path.constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether the framework, which takes file names as text, reads path as it
// stands: it loses bytes that are not UTF-8 and trims blanks from either end.
bool readAsItStands(const QByteArray &path)
{
    const QString text = qt::path(path);
    return qt::pathBytes(text) == path && text.trimmed() == text;
}

// Only regular files and named pipes are played (a directory is left to the
// framework to explain): reading a device may never end, and its reader
// cannot be stopped.
bool readsLikeAFile(const struct stat &st)
{
    return S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISDIR(st.st_mode);
}

[[noreturn]] void refuse(const QByteArray &path)
{
    throw EMCIDeviceError("\"" + qt::str(qt::path(path)) + "\" is not a file that can be played");
}

// What the framework says of a file it cannot open, for a name it would not
// read as it stands.
String cannotOpen(const QByteArray &path, int error, bool directory)
{
    const String shown = qt::str(qt::path(path));
    if (directory)
        return "\"" + shown + "\" is a directory.";
    if (error == ENOENT || error == ENOTDIR)
        return "Resource not found.";
    return "Could not open file \"" + shown + "\" for reading.";
}

} // namespace

void FileHandle::reset(int fd)
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = fd;
}

long long FileHandle::size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

PipeWriter::PipeWriter(const QByteArray &path)
{
    if (!isNamedPipe(path))
        return;
    // Opening for writing without waiting needs a reader; held until the
    // framework's own read end is open, so a writer already waiting never
    // sees the pipe without one.
    reader_.reset(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (reader_.valid())
        writer_.reset(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
}

PipeNudge::PipeNudge(const QByteArray &path)
{
    if (!isNamedPipe(path))
        return;
    thread_ = std::thread([this, path] {
        // A reader that goes between the open and the write would raise
        // SIGPIPE, which ends the process; held back, it is EPIPE.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        while (!done_.load()) {
            // Fails while nobody reads; opening alone also lets a reader
            // still waiting in its open through.
            const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                static const char block[4096] = {};
                if (::write(fd, block, sizeof block) < 0) {
                    // full or gone: the next round tries again
                }
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

PipeNudge::~PipeNudge()
{
    done_ = true;
    if (thread_.joinable())
        thread_.join();
}

QByteArray alias(const QByteArray &path, FileHandle &named)
{
    named.reset();
    struct stat st {};
    // Looked at before it is opened: opening some devices does something.
    if (::stat(path.constData(), &st) == 0 && !readsLikeAFile(st))
        refuse(path);
    const bool asItStands = readAsItStands(path);
    // Not even opened for a moment: that lets a writer waiting for a reader
    // through, and closing again leaves its first write with none, which
    // ends it.
    if (asItStands && isNamedPipe(path))
        return path;
    // Without waiting, should it be a named pipe.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int error = errno;
    if (fd >= 0 && ::fstat(fd, &st) != 0)
        error = errno;
    else if (fd >= 0 && !readsLikeAFile(st)) {
        ::close(fd);
        refuse(path);
    }
    else if (fd >= 0 && (S_ISREG(st.st_mode) || (S_ISFIFO(st.st_mode) && !asItStands))) {
        named.reset(fd);
        return "/proc/self/fd/" + QByteArray::number(fd);
    }
    if (fd >= 0)
        ::close(fd);
    if (!asItStands)
        throw EMCIDeviceError(cannotOpen(path, error, fd >= 0 && S_ISDIR(st.st_mode)));
    return path;
}

} // namespace vcl::localfile
