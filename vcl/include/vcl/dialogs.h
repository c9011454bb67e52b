// The file-open dialog.
#pragma once

#include "vcl/classes.h"

namespace vcl {

class TOpenDialog : public TComponent {
public:
    explicit TOpenDialog(TComponent *AOwner);

    // Shows the modal dialog, starting at the current FileName. True when a
    // file was chosen; a cancel leaves FileName as it was.
    bool Execute();

    const String &FileName() const { return fileName_; }
    void SetFileName(const String &name) { fileName_ = name; }

private:
    String fileName_;
};

} // namespace vcl
