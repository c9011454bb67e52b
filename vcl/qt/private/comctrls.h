// Internal to the layer: what the tests ask of the rich-text box.
#pragma once

#include "vcl/comctrls.h"

namespace vcl::detail {

// The lines the box holds; none until one is added.
int lineCount(const TRichEdit &edit);

} // namespace vcl::detail
