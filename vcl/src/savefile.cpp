#include "private/savefile.h"

#include "private/qtstring.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <ctime>
#include <string_view>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl::save {
namespace {

constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;
// Far longer than a save takes, however busy the machine: a temporary this
// old belongs to a save that was killed, never to one still writing.
constexpr std::time_t staleAfterSeconds = 5 * 60;

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    ~Fd() { close(); }
    int close()
    {
        const int rc = fd >= 0 ? ::close(fd) : 0;
        fd = -1;
        return rc;
    }
};

// The file a save replaces: a link is followed, as it is the user's own
// setup (a file kept elsewhere) and replacing it would lose it.
QString target(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

std::string temporaryName(const std::string &base)
{
    std::string name = "." + base + ".";
    for (std::size_t i = 0; i < suffixLength; ++i)
        name += letters[std::size_t(QRandomGenerator::global()->bounded(int(letters.size())))];
    return name;
}

bool isTemporaryOf(std::string_view entry, std::string_view base)
{
    if (entry.size() != base.size() + 2 + suffixLength || entry.front() != '.'
        || entry.substr(1, base.size()) != base || entry[1 + base.size()] != '.')
        return false;
    return entry.substr(base.size() + 2).find_first_not_of(letters) == std::string_view::npos;
}

// Only regular files of our own user: whatever else carries such a name is
// not ours to remove.
void removeStale(int dir, const std::string &base)
{
    const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *listing = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!listing) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    const std::time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(listing)) {
        if (!isTemporaryOf(entry->d_name, base))
            continue;
        struct stat st {};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
            && st.st_uid == ::geteuid() && now - st.st_mtime > staleAfterSeconds)
            ::unlinkat(dir, entry->d_name, 0);
    }
    ::closedir(listing);
}

bool writeAll(int fd, const std::string &bytes)
{
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false; // a full disk, a size limit
        data += written;
        left -= std::size_t(written);
    }
    // On disk before the rename makes it the file. EINVAL: a file system
    // that cannot sync.
    return ::fdatasync(fd) == 0 || errno == EINVAL;
}

struct Mode {
    mode_t create; // as the umask leaves it for a new file
    bool keep;     // the old file's, set on the new one
    mode_t kept;
};

enum class Outcome { Done, Failed, NoUnnamedFiles };

// Unnamed (O_TMPFILE) until written in full, so that a save killed while
// writing leaves nothing at all; only the moment between naming it and
// the rename can leave the hidden temporary. Where the file system has no
// unnamed files, or /proc is not there to name one, it is named from the
// start.
Outcome writeAndRename(int dir, const std::string &base, const std::string &bytes, const Mode &mode, bool unnamed)
{
    std::string temp;
    Fd file;
    if (unnamed) {
        file.fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode.create);
        if (file.fd < 0)
            return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::NoUnnamedFiles
                                                                              : Outcome::Failed;
    } else {
        for (int tries = 0; file.fd < 0 && tries < 100; ++tries) {
            temp = temporaryName(base);
            file.fd = ::openat(dir, temp.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode.create);
            if (file.fd < 0 && errno != EEXIST)
                return Outcome::Failed;
        }
        if (file.fd < 0)
            return Outcome::Failed;
    }
    const auto failed = [&] {
        if (!temp.empty())
            ::unlinkat(dir, temp.c_str(), 0);
        return Outcome::Failed;
    };
    if ((mode.keep && ::fchmod(file.fd, mode.kept) != 0) || !writeAll(file.fd, bytes))
        return failed();
    if (unnamed) {
        const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
        for (int tries = 0; temp.empty() && tries < 100; ++tries) {
            const std::string name = temporaryName(base);
            if (::linkat(AT_FDCWD, self.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temp = name;
            else if (errno == ENOENT)
                return Outcome::NoUnnamedFiles;
            else if (errno != EEXIST)
                return Outcome::Failed;
        }
        if (temp.empty())
            return Outcome::Failed;
    }
    if (file.close() != 0 || ::renameat(dir, temp.c_str(), dir, base.c_str()) != 0)
        return failed();
    return Outcome::Done;
}

} // namespace

bool replace(const QString &path, const std::string &bytes)
{
    const QFileInfo final(target(path));
    const std::string base = qt::path(final.fileName());
    Fd dir(::open(qt::pathBytes(final.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || base.empty())
        return false;
    removeStale(dir.fd, base);

    struct stat old {};
    const bool existed = ::fstatat(dir.fd, base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    // Until the old file's permissions are set on it, no one else may read it.
    const Mode mode{mode_t(existed ? 0600 : 0666), existed, mode_t(old.st_mode & 0777)};
    Outcome outcome = writeAndRename(dir.fd, base, bytes, mode, true);
    if (outcome == Outcome::NoUnnamedFiles)
        outcome = writeAndRename(dir.fd, base, bytes, mode, false);
    return outcome == Outcome::Done;
}

} // namespace vcl::save
