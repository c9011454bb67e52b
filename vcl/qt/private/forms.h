// Internal to the layer: what the form does for the controls on it.
#pragma once

#include "vcl/forms.h"

namespace vcl::detail {

// Keyboard focus moves through the form's controls by their TabOrder.
void updateTabOrder(TForm *form);

// Makes every widget of the form's controls that was left for later, so that
// whoever walks the window's widgets finds them all.
void makeAllHandles(TForm *form);

// Gives the form's controls the fonts they were given while it was hidden.
void applyPendingFonts(TForm *form);

// The window cannot be made smaller than its controls need: called when a
// control is placed on the form or moved on it.
void fitMinimumSize(TForm *form);

} // namespace vcl::detail
