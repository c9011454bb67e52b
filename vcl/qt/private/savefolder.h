// The save on POSIX, in the descriptor of the folder of the file it
// replaces: the two ways it makes its temporary, each of which does the
// whole save (private/savefile.h) on its own.
#pragma once

#include <string>

#include <sys/types.h>

namespace vcl::save {

// The permissions the new file is given.
struct Mode {
    mode_t create; // as the umask leaves it for a new file
    bool keep;     // the old file's, set on the new one
    mode_t kept;
};

// The permissions for a save of base in dir: the old file's, set once it is
// written (until then no one else may read it), else the umask's.
Mode modeFor(int dir, const std::string &base);

enum class Outcome { Done, Failed, NoUnnamedFiles };

// Unnamed (O_TMPFILE) until written in full, so that a save killed while
// writing leaves nothing at all; only the moment between naming it and the
// rename can leave the hidden temporary. NoUnnamedFiles, with nothing done,
// where the file system has no unnamed files or /proc is not there to name
// one.
Outcome replaceThroughUnnamed(int dir, const std::string &base, const std::string &bytes, const Mode &mode);

// Named from the start, for where there are no unnamed files.
bool replaceThroughNamed(int dir, const std::string &base, const std::string &bytes, const Mode &mode);

} // namespace vcl::save
