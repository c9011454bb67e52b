#include "vcl/classes.h"

#include "private/platform.h"

#include <algorithm>
#include <cstring>
#include <utility>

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

// The size is looked at before anything is read, and the read stops past
// the limit all the same: the file may grow meanwhile, or not be a regular
// file at all.
void TStringList::LoadFromFile(const String &path)
{
    String bytes;
    bool tooLarge = false;
    const auto sized = [&](std::int64_t size) {
        tooLarge = size > MaxFileBytes;
        return !tooLarge;
    };
    const auto take = [&](const char *data, std::size_t size) {
        const auto *nul = static_cast<const char *>(std::memchr(data, '\0', size));
        const std::size_t keep = nul ? std::size_t(nul - data) : size;
        tooLarge = bytes.size() + keep > std::size_t(MaxFileBytes);
        if (tooLarge)
            return false;
        bytes.append(data, keep);
        return !nul; // the text ends there
    };
    const bool read = platform::readWholeFile(path, sized, take);
    if (tooLarge)
        throw EFileTooLarge::NotRead(path, MaxFileBytes);
    if (!read)
        throw EFOpenError::CannotOpen(path);
    SetText(platform::textFromFile(std::move(bytes)));
}

void TStringList::SaveToFile(const String &path) const
{
    // Followed through a link, as the save is.
    if (platform::regularFileSize(path) > MaxFileBytes)
        throw EFileTooLarge::NotReplaced(path, MaxFileBytes);
    if (!platform::replaceFile(path, platform::fileFromText(Text())))
        throw EFCreateError::CannotCreate(path); // the old file is untouched
}

} // namespace vcl
