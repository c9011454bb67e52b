// Internal to the layer: the Win32 calls of one save, in the folder of the
// file it replaces.
#pragma once

#include "private/savefile.h"

#include <memory>
#include <string>

namespace vcl::save {

// The folder dir (UTF-16, without a trailing separator); names given to it
// are UTF-8 and lie in it. Each file is written through, and a rename
// reaches the disk before it returns.
std::unique_ptr<Folder> win32Folder(const std::wstring &dir);

// Removes the temporaries of base in dir that a killed save left (see
// private/savefile.h).
void removeStaleTemporaries(const std::wstring &dir, const std::string &base);

} // namespace vcl::save
