// The save's old-or-new rule; the calls that carry it out are the platform's.
#include "private/savefile.h"

#include <random>

namespace vcl::save {
namespace {

constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t suffixLength = 6;
constexpr int nameTries = 100;

} // namespace

std::string temporaryName(std::string_view base)
{
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string name = ".";
    name += base;
    name += '.';
    for (std::size_t i = 0; i < suffixLength; ++i)
        name += letters[pick(random)];
    return name;
}

bool isTemporaryOf(std::string_view entry, std::string_view base)
{
    if (entry.size() != base.size() + 2 + suffixLength || entry.front() != '.' || entry.substr(1, base.size()) != base
        || entry[1 + base.size()] != '.')
        return false;
    return entry.substr(base.size() + 2).find_first_not_of(letters) == std::string_view::npos;
}

std::string claimTemporary(std::string_view base, const std::function<Claim(const std::string &name)> &claim)
{
    for (int tries = 0; tries < nameTries; ++tries) {
        std::string name = temporaryName(base);
        switch (claim(name)) {
        case Claim::Done:
            return name;
        case Claim::Failed:
            return {};
        case Claim::Taken:
            break;
        }
    }
    return {};
}

bool replaceThroughTemporary(Folder &folder, const std::string &base, const std::string &bytes)
{
    const std::string temp = claimTemporary(base, [&](const std::string &name) { return folder.create(name); });
    if (temp.empty())
        return false;
    if (!folder.write(bytes)) {
        folder.remove(temp);
        return false;
    }
    return moveIntoPlace(folder, temp, base);
}

bool moveIntoPlace(Folder &folder, const std::string &temp, const std::string &base)
{
    if (folder.close() && folder.rename(temp, base))
        return true;
    folder.remove(temp);
    return false;
}

} // namespace vcl::save
