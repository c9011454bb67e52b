// The save on POSIX: the old-or-new rule of private/savefile.h, carried out
// in the folder's descriptor (private/savefolder.h).
#include "private/filehandle.h"
#include "private/platform.h"
#include "private/qtstring.h"
#include "private/savefile.h"
#include "private/savefolder.h"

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
    FileHandle fd(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR *listing = fd.valid() ? ::fdopendir(fd.get()) : nullptr;
    if (!listing)
        return;
    fd.release(); // the listing's now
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

// One save's calls in the folder dir, on the one file it writes.
class PosixFolder final : public Folder {
public:
    PosixFolder(int dir, const Mode &mode) : dir_(dir), mode_(mode) {}

    Claim create(const std::string &name) override
    {
        const int fd = ::openat(dir_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, mode_.create);
        if (fd < 0)
            return errno == EEXIST ? Claim::Taken : Claim::Failed;
        file_.reset(fd);
        if (!setMode()) {
            remove(name);
            return Claim::Failed;
        }
        return Claim::Done;
    }

    bool write(const std::string &bytes) override { return writeAll(file_.get(), bytes); }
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
        const int fd = ::openat(dir_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode_.create);
        if (fd < 0)
            return errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Outcome::NoUnnamedFiles
                                                                             : Outcome::Failed;
        file_.reset(fd);
        return setMode() ? Outcome::Done : Outcome::Failed;
    }

    // Gives the unnamed file a name, through /proc; without /proc, Failed
    // and procMissing().
    Claim link(const std::string &name)
    {
        const std::string self = "/proc/self/fd/" + std::to_string(file_.get());
        if (::linkat(AT_FDCWD, self.c_str(), dir_, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Claim::Done;
        procMissing_ = errno == ENOENT;
        return errno == EEXIST ? Claim::Taken : Claim::Failed;
    }

    bool procMissing() const { return procMissing_; }

private:
    bool setMode() { return !mode_.keep || ::fchmod(file_.get(), mode_.kept) == 0; }

    int dir_;
    Mode mode_;
    FileHandle file_;
    bool procMissing_ = false;
};

} // namespace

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

bool replaceThroughNamed(int dir, const std::string &base, const std::string &bytes, const Mode &mode)
{
    PosixFolder folder(dir, mode);
    return replaceThroughTemporary(folder, base, bytes);
}

Mode modeFor(int dir, const std::string &base)
{
    struct stat old {};
    const bool existed = ::fstatat(dir, base.c_str(), &old, 0) == 0 && S_ISREG(old.st_mode);
    return {mode_t(existed ? 0600 : 0666), existed, mode_t(old.st_mode & 0777)};
}

} // namespace save

bool platform::replaceFile(const String &path, const std::string &bytes)
{
    const QFileInfo final(save::target(qt::path(path)));
    const std::string base = qt::path(final.fileName());
    const FileHandle dir(::open(qt::pathBytes(final.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || base.empty())
        return false;
    save::removeStale(dir.get(), base);
    const save::Mode mode = save::modeFor(dir.get(), base);
    const save::Outcome outcome = save::replaceThroughUnnamed(dir.get(), base, bytes, mode);
    if (outcome != save::Outcome::NoUnnamedFiles)
        return outcome == save::Outcome::Done;
    return save::replaceThroughNamed(dir.get(), base, bytes, mode);
}

} // namespace vcl
