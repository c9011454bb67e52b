// The rich-text box.
#pragma once

#include "vcl/controls.h"

#include <vector>

namespace vcl {

namespace detail {
struct RichEditAccess;
}

// A word-wrapped, editable text box with a vertical scroll bar; each line is
// its own paragraph.
class TRichEdit : public TControl {
public:
    explicit TRichEdit(TComponent *AOwner);

    String Line(int index) const;
    void AddLine(const String &line);

private:
    friend struct detail::RichEditAccess;
    bool added_ = false;
    // Lines added before the box was first needed.
    std::vector<String> pending_;
};

} // namespace vcl
