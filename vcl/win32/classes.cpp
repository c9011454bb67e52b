#include "vcl/classes.h"

#include "private/notyet.h"

namespace vcl {

TComponent::TComponent(TComponent *AOwner) : owner_(AOwner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    DestroyComponents();
    if (owner_)
        std::erase(owner_->components_, this);
}

void TComponent::DestroyComponents()
{
    while (!components_.empty())
        delete components_.back();
}

int TStringList::Add(const String &line)
{
    lines_.push_back(line);
    return Count() - 1;
}

const String &TStringList::Strings(int index) const
{
    return lines_.at(std::size_t(index));
}
void TStringList::SetStrings(int index, const String &line)
{
    lines_.at(std::size_t(index)) = line;
}
void TStringList::LoadFromFile(const String &)
{
    win32::NotYet("TStringList::LoadFromFile");
}
void TStringList::SaveToFile(const String &) const
{
    win32::NotYet("TStringList::SaveToFile");
}
void TStringList::SetText(const String &)
{
    win32::NotYet("TStringList::SetText");
}
String TStringList::Text() const
{
    win32::NotYet("TStringList::Text");
}

} // namespace vcl
