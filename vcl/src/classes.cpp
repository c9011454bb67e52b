#include "vcl/classes.h"

#include "private/qtstring.h"
#include "private/savefile.h"

#include <QFile>

#include <algorithm>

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

void TStringList::LoadFromFile(const String &path)
{
    QFile file(qt::path(path));
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError::CannotOpen(path);
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError::CannotOpen(path);
    SetText(String(bytes.constData(), std::size_t(bytes.size())));
}

void TStringList::SaveToFile(const String &path) const
{
    if (!save::replace(qt::path(path), Text()))
        throw EFCreateError::CannotCreate(path); // the old file is untouched
}

} // namespace vcl
