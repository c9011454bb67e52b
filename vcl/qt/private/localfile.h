// Local files as the media framework gets them: held open by descriptor for
// as long as a clip is loaded, and named pipes kept from blocking the player.
#pragma once

#include "private/filehandle.h"

#include <QByteArray>

#include <atomic>
#include <thread>

namespace vcl::localfile {

// The framework opens a named pipe for reading on the calling thread, and
// that open waits for a writer. While one of these lives the pipe has a
// writer, so the open returns at once; once it ends, a pipe nobody else
// writes reads as empty. A pipe someone does write plays.
class PipeWriter {
public:
    explicit PipeWriter(const QByteArray &path);

private:
    FileHandle reader_;
    FileHandle writer_;
};

// Tearing a pipeline down waits for its reader, and a reader of a named pipe
// waits in read() for as long as a writer holds the pipe open and writes
// nothing, until it has a whole block. While one of these lives, a block now
// and then lets the reader return and see that it is being stopped. Once the
// reader is gone nothing more is written.
class PipeNudge {
public:
    explicit PipeNudge(const QByteArray &path);
    ~PipeNudge();
    PipeNudge(const PipeNudge &) = delete;
    PipeNudge &operator=(const PipeNudge &) = delete;

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A local file is opened here and named to the framework by its descriptor,
// held open in named for as long as the clip is loaded: every round of the
// alarm then plays the file that was opened, even once it has been removed,
// renamed or replaced, and a name is used byte for byte. A named pipe keeps
// its name where that is UTF-8 (see PipeWriter); what cannot be opened here
// is left to the framework to explain, under its own name. Raises
// EMCIDeviceError for a name that is not UTF-8 and cannot be opened (in the
// framework's words), and for a device, a socket or anything else that is
// neither a file nor a named pipe.
QByteArray alias(const QByteArray &path, FileHandle &named);

} // namespace vcl::localfile
