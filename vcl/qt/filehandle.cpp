#include "private/filehandle.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

void FileHandle::reset(int fd)
{
    close();
    fd_ = fd;
}

int FileHandle::close()
{
    return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0;
}

long long FileHandle::size() const
{
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

} // namespace vcl
