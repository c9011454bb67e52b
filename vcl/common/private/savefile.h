// Replacing a file's content so that, whenever the process dies, the file
// holds the old content or the new one and nothing shows beside it: the new
// content goes to a hidden temporary beside the file (".NAME.XXXXXX"), on
// disk in full before one rename puts it in the file's place. A save killed
// between the two leaves the temporary; a later save removes it once it is
// old enough to belong to no save still writing. The calls that do each step
// are the platform's (platform::replaceFile).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vcl::save {

// Far longer than a save takes, however busy the machine: a temporary this
// old belongs to a save that was killed, never to one still writing.
constexpr std::int64_t StaleAfterSeconds = 5 * 60;

// A fresh temporary name for the file base (a name without a folder).
std::string temporaryName(std::string_view base);
// Whether entry is a name temporaryName gives for base. One that was last
// changed more than StaleAfterSeconds ago was left by a killed save: removed
// by the next save if it is a regular file of the same user.
bool isTemporaryOf(std::string_view entry, std::string_view base);

enum class Claim { Done, Taken, Failed };
// Tries fresh temporary names for base with claim until it takes one (Done)
// or fails (Failed); a name already there (Taken) makes it try another, a
// hundred times at most. The name claimed, or "" if none was.
std::string claimTemporary(std::string_view base, const std::function<Claim(const std::string &name)> &claim);

// The platform's calls for one save in the folder of the file it replaces.
class Folder {
public:
    virtual ~Folder() = default;
    // Creates a new file of that name, open for writing; Taken if there is
    // one already, which is never touched.
    virtual Claim create(const std::string &name) = 0;
    // Writes all of bytes to the open file and puts them on disk.
    virtual bool write(const std::string &bytes) = 0;
    // Closes the open file; false if what was written may not be kept.
    virtual bool close() = 0;
    // Puts the file from in the place of the file to, in one step.
    virtual bool rename(const std::string &from, const std::string &to) = 0;
    // Removes the file name, closing it first if it is still open.
    virtual void remove(const std::string &name) = 0;
};

// The save through a named temporary: claimed with create, written, then
// moved into place. False if a step failed; base is then untouched and the
// temporary removed.
bool replaceThroughTemporary(Folder &folder, const std::string &base, const std::string &bytes);

// The last step of every save: closes the written temporary and renames it
// over base. False if either fails; the temporary is then removed.
bool moveIntoPlace(Folder &folder, const std::string &temp, const std::string &base);

} // namespace vcl::save
