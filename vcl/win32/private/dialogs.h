// Internal to the layer: a test's way into the file-open dialog.
#pragma once

#include "private/win.h"

#include <commdlg.h>

namespace vcl {

// Given to every GetOpenFileNameW as its hook procedure (OFN_ENABLEHOOK),
// so that a test can fill in the file name and press Open; null for none.
void SetOpenDialogHook(LPOFNHOOKPROC hook);

} // namespace vcl
