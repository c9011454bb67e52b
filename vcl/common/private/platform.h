// What the code both implementations share asks of the one it is built
// into: each defines these (vcl/qt over Qt and POSIX, vcl/win32 over
// Win32). Besides them each defines SystemClock::Now, and TTimer::Wake::Native
// with TTimer::Wake::make (private/timers.h), and the
// path routines of sysutils.h (FileExists, GetCurrentDir, PathDelim).
#pragma once

#include "vcl/sysutils.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vcl::platform {

// Opens the file at path for reading and hands what it reads to take, piece
// by piece, until its end. A regular file's size goes to sized before
// anything is read (nothing else has a size to give). Either returning false
// ends the read there, and the call returns true. False if the file could
// not be opened or a read failed.
bool readWholeFile(const String &path, const std::function<bool(std::int64_t size)> &sized,
                   const std::function<bool(const char *data, std::size_t size)> &take);

// The size of the regular file at path, a link followed; -1 if there is
// none (nothing there, or something that is not a regular file).
std::int64_t regularFileSize(const String &path);

// Replaces the content of the file at path (a link followed) with bytes in
// one step: whenever the process dies, the file holds the old content or
// the new one (see private/savefile.h). False if it could not be written;
// the file is then untouched.
bool replaceFile(const String &path, const std::string &bytes);

// A file's bytes as the layer's text, and the text as a file's bytes: the
// same on Linux; a system whose files may be in another encoding converts.
String textFromFile(std::string bytes);
std::string fileFromText(const String &text);

// The standard error display's box for message, waiting until the user
// closes it (TApplication::ShowException); where no box can be shown, the
// message goes to standard error.
void showErrorBox(const String &message);

} // namespace vcl::platform
