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

// Whether the framework may be given path by its name. It reads a name byte
// for byte, blanks and all, but one that is not UTF-8 and names nothing
// makes GStreamer warn on the terminal as it reports the missing file: such
// a name is opened here and named to it by descriptor, and what cannot be
// opened is explained here, in the framework's words.
bool givenByName(const QByteArray &path)
{
    return qt::pathBytes(qt::path(path)) == path;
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

// What the framework says of a file it cannot open, for a name it is not
// given.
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
            const FileHandle pipe(::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
            if (pipe.valid()) {
                static const char block[4096] = {};
                if (::write(pipe.get(), block, sizeof block) < 0) {
                    // full or gone: the next round tries again
                }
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
    const bool byName = givenByName(path);
    // Not even opened for a moment: that lets a writer waiting for a reader
    // through, and closing again leaves its first write with none, which
    // ends it.
    if (byName && isNamedPipe(path))
        return path;
    // Without waiting, should it be a named pipe.
    FileHandle file(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int error = errno;
    if (file.valid() && ::fstat(file.get(), &st) != 0)
        error = errno;
    else if (file.valid() && !readsLikeAFile(st))
        refuse(path);
    else if (file.valid() && (S_ISREG(st.st_mode) || (S_ISFIFO(st.st_mode) && !byName))) {
        named.reset(file.release());
        return "/proc/self/fd/" + QByteArray::number(named.get());
    }
    if (!byName)
        throw EMCIDeviceError(cannotOpen(path, error, file.valid() && S_ISDIR(st.st_mode)));
    return path;
}

} // namespace vcl::localfile
