// Internal to the layer: the Win32 headers as the layer includes them.
// Lean: the printer API's AddForm macro would rename TApplication's own.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#undef AddForm
