// What a Win32 operation not written yet does: it says so, as the layer's
// own error, so that a program that reaches it shows a box rather than
// crashing. Goes once every operation is in place.
#pragma once

#include "vcl/sysutils.h"

namespace vcl::win32 {

[[noreturn]] inline void NotYet(const char *operation)
{
    throw Exception(String(operation) + " is not available on Windows yet");
}

} // namespace vcl::win32
