// Internal to the layer: how the clip list's text is kept in a file on
// Windows, where the program before this one wrote it in the ANSI code page.
#pragma once

#include <windows.h>

#include <string>

namespace vcl::listtext {

// The file's bytes as UTF-8: after a UTF-8 byte order mark, or where the
// bytes are UTF-8 as they stand, they are taken as they are; anything else
// is in the ANSI code page codePage.
std::string decode(std::string bytes, UINT codePage);
// The text (UTF-8) as the file's bytes: in the ANSI code page when every
// character has its own there and the bytes do not read as other UTF-8
// text, so that programs reading the ANSI code page read it as before;
// otherwise UTF-8 after a byte order mark, which no reader takes for ANSI.
std::string encode(const std::string &text, UINT codePage);

} // namespace vcl::listtext
