// Buttons and single-line edit boxes.
#pragma once

#include "vcl/controls.h"

namespace vcl {

class TButton : public TControl {
public:
    explicit TButton(TComponent *AOwner);

    const String &Caption() const { return caption_; }
    void SetCaption(const String &caption);
    // Runs OnClick exactly as a click by the user does.
    void Click();

    TNotifyEvent OnClick;

private:
    String caption_;
};

class TEdit : public TControl {
public:
    explicit TEdit(TComponent *AOwner);

    String Text() const;
    void SetText(const String &text);
};

} // namespace vcl
