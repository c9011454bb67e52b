// Internal to the layer: what the form does for the controls on it.
#pragma once

#include "vcl/forms.h"

namespace vcl::detail {

// Later controls lie above earlier ones; focus moves by TabOrder
// (FormWindow::focusNext), not by this order.
void updateStacking(TForm *form);

// The window cannot be made smaller than its controls need: called when a
// control is placed on the form or moved on it.
void fitMinimumSize(TForm *form);

// The form's controls that have a window (made or left for later).
std::vector<TControl *> controlsOf(const TForm *form);

} // namespace vcl::detail
