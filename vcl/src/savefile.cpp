// The save on POSIX: the old-or-new rule of private/savefile.h, carried out
// in the folder's descriptor.
#include "private/platform.h"
#include "private/qtstring.h"
#include "private/savefile.h"

#include <QFileInfo>

#include <cerrno>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {
namespace save {
namespace {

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
            && st.st_uid == ::geteuid() && now - st.st_mtime > StaleAfterSeconds)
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

// One save's calls in the folder dir, on the one file it writes.
class PosixFolder final : public Folder {
public:
    PosixFolder(int dir, const Mode &mode) : dir_(dir), mode_(mode) {}

    Claim create(const std::string &name) override
    {
        file_.fd = ::openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode_.create);
        if (file_.fd < 0)
            return errno == EEXIST ? Claim::Taken : Claim::Failed;
        if (!setMode()) {
            remove(name);
            return Claim::Failed;
        }
        return Claim::Done;
    }

    bool write(const std::string &bytes) override { return writeAll(file_.fd, bytes); }
    bool close() override { return file_.close() == 0; }

    bool rename(const std::string &from, const std::string &to) override
    {
        return ::renameat(dir_, from.c_str(), dir_, to.c_str()) == 0;
    }

    void remove(const std::string &name) override
    {
        file_.close();
        ::unlinkat(dir_, name.c_str(), 0);
    }

    // A file with no name in the folder, open for writing.
    Outcome createUnnamed()
    {
        file_.fd = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_.create);
        if (file_.fd < 0)
            return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::NoUnnamedFiles
                                                                             : Outcome::Failed;
        return setMode() ? Outcome::Done : Outcome::Failed;
    }

    // Gives the unnamed file a name, through /proc; without /proc, Failed
    // and procMissing().
    Claim link(const std::string &name)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.fd);
        if (::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Claim::Done;
        procMissing_ = errno == ENOENT;
        return errno == EEXIST ? Claim::Taken : Claim::Failed;
    }

    bool procMissing() const { return procMissing_; }

private:
    bool setMode() { return !mode_.keep || ::fchmod(file_.fd, mode_.kept) == 0; }

    int dir_;
    Mode mode_;
    Fd file_;
    bool procMissing_ = false;
};

// Unnamed (O_TMPFILE) until written in full, so that a save killed while
// writing leaves nothing at all; only the moment between naming it and the
// rename can leave the hidden temporary. NoUnnamedFiles where the file
// system has no unnamed files, or /proc is not there to name one.
Outcome replaceThroughUnnamed(int dir, const std::string &base, const std::string &bytes, const Mode &mode)
{
    PosixFolder folder(dir, mode);
    if (const Outcome created = folder.createUnnamed(); created != Outcome::Done)
        return created;
    if (!folder.write(bytes))
        return Outcome::Failed; // nothing named, nothing left
    const std::string temp = claimTemporary(base, [&](const std::string &name) { return folder.link(name); });
    if (temp.empty())
        return folder.procMissing() ? Outcome::NoUnnamedFiles : Outcome::Failed;
    return moveIntoPlace(folder, temp, base) ? Outcome::Done : Outcome::Failed;
}

} // namespace
} // namespace save

bool platform::replaceFile(const String &path, const std::string &bytes)
{
    const QFileInfo final(save::target(qt::path(path)));
    const std::string base = qt::path(final.fileName());
    const save::Fd dir(::open(qt::pathBytes(final.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0 || base.empty())
        return false;
    save::removeStale(dir.fd, base);

    struct stat old {};
    const bool existed = ::fstatat(dir.fd, base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    // Until the old file's permissions are set on it, no one else may read it.
    const save::Mode mode{mode_t(existed ? 0600 : 0666), existed, mode_t(old.st_mode & 0777)};
    const save::Outcome outcome = save::replaceThroughUnnamed(dir.fd, base, bytes, mode);
    if (outcome != save::Outcome::NoUnnamedFiles)
        return outcome == save::Outcome::Done;
    save::PosixFolder named(dir.fd, mode);
    return save::replaceThroughTemporary(named, base, bytes);
}

} // namespace vcl
