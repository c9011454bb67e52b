// An open file descriptor, closed with its owner: the layer's one holder of
// a descriptor, for the files it reads, saves and plays.
#pragma once

#include <utility>

namespace vcl {

class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { close(); }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes the one held, if any, and holds fd.
    void reset(int fd = -1);
    // Hands the descriptor over to whoever takes it next.
    int release() { return std::exchange(fd_, -1); }
    // Closes it now: what close() says, which for a file just written can be
    // the first word of a failed write; 0 if none was held.
    int close();
    // The size of the regular file it holds; -1 for anything else.
    long long size() const;

private:
    int fd_ = -1;
};

} // namespace vcl
