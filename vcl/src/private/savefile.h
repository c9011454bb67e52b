// Replacing a file's content so that, whenever the process dies, the file
// holds the old content or the new one and nothing shows beside it.
#pragma once

#include <QString>

#include <string>

namespace vcl::save {

// Writes bytes to a hidden temporary file beside path (".NAME.XXXXXX", in
// the folder of the file a link at path points to) and renames it over
// path, keeping the old file's permissions. Before that, removes this
// process's user's temporaries of that pattern older than a few minutes:
// those are saves that were killed, as no save takes that long. False if
// the file could not be written; it is then untouched.
bool replace(const QString &path, const std::string &bytes);

} // namespace vcl::save
