#include "vcl/classes.h"

#include "private/qtstring.h"
#include "private/savefile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vcl {

TComponent::TComponent(TComponent *AOwner) : owner_(AOwner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_) {
        auto &siblings = owner_->components_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

void TComponent::DestroyComponents()
{
    while (!components_.empty())
        delete components_.back(); // unregisters itself
}

int TStringList::Add(const String &line)
{
    lines_.push_back(line);
    return int(lines_.size()) - 1;
}

const String &TStringList::Strings(int index) const
{
    if (index < 0 || index >= Count())
        throw EStringListError::IndexOutOfBounds(index);
    return lines_[std::size_t(index)];
}

void TStringList::SetStrings(int index, const String &line)
{
    if (index < 0 || index >= Count())
        throw EStringListError::IndexOutOfBounds(index);
    lines_[std::size_t(index)] = line;
}

void TStringList::SetText(const String &text)
{
    lines_.clear();
    const std::size_t end = std::min(text.find('\0'), text.size());
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < end) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines_.push_back(text.substr(start, i - start));
            if (c == '\r' && i + 1 < end && text[i + 1] == '\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    if (start < end)
        lines_.push_back(text.substr(start, end - start));
}

String TStringList::Text() const
{
    String text;
    for (const String &line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

namespace {
struct ReadFd {
    int fd;
    explicit ReadFd(int f) : fd(f) {}
    ReadFd(const ReadFd &) = delete;
    ReadFd &operator=(const ReadFd &) = delete;
    ~ReadFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

// The size is looked at before anything is read, and the read stops past
// the limit all the same: the file may grow meanwhile, or not be a regular
// file at all.
void TStringList::LoadFromFile(const String &path)
{
    const ReadFd file(::open(qt::pathBytes(qt::path(path)).constData(), O_RDONLY | O_CLOEXEC));
    struct stat st {};
    if (file.fd < 0 || ::fstat(file.fd, &st) != 0)
        throw EFOpenError::CannotOpen(path);
    if (S_ISREG(st.st_mode) && st.st_size > MaxFileBytes)
        throw EFileTooLarge::NotRead(path, MaxFileBytes);
    String bytes;
    char chunk[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EFOpenError::CannotOpen(path);
        if (got == 0)
            break;
        const std::size_t n = std::size_t(got);
        const auto *nul = static_cast<const char *>(std::memchr(chunk, '\0', n));
        const std::size_t keep = nul ? std::size_t(nul - chunk) : n;
        if (bytes.size() + keep > std::size_t(MaxFileBytes))
            throw EFileTooLarge::NotRead(path, MaxFileBytes);
        bytes.append(chunk, keep);
        if (nul)
            break; // the text ends there
    }
    SetText(bytes);
}

void TStringList::SaveToFile(const String &path) const
{
    // Followed through a link, as the save is.
    struct stat st {};
    if (::stat(qt::pathBytes(qt::path(path)).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > MaxFileBytes)
        throw EFileTooLarge::NotReplaced(path, MaxFileBytes);
    if (!save::replace(qt::path(path), Text()))
        throw EFCreateError::CannotCreate(path); // the old file is untouched
}

} // namespace vcl
