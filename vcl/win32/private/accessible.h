// Internal to the layer: what assistive technology gets of a form beyond its
// controls, through the window's WM_GETOBJECT.
#pragma once

#include "vcl/graphics.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

namespace vcl {

// The form's client object is the system's own (its controls as children)
// with two more children: the text drawn on the form (static text) and the
// form's announcement (an alert). Each is named by its text and invisible
// while it has none.
class FormAccessibility {
public:
    explicit FormAccessibility(HWND window);
    ~FormAccessibility();
    FormAccessibility(const FormAccessibility &) = delete;
    FormAccessibility &operator=(const FormAccessibility &) = delete;

    // The drawn text is now lines. Listeners hear of it once the current
    // handler is done, so an erase and a draw make one change.
    void surfaceChanged(const std::vector<TTextOutRecord> &lines);
    // Said at once as an alert (and a UI Automation notification where the
    // system has them), shown until replaced; empty withdraws it.
    void announce(const String &text);

    // The answer to WM_GETOBJECT; false for an object left to the system.
    bool getObject(WPARAM wParam, LPARAM lParam, LRESULT &result);

    const std::wstring &surfaceText() const;
    const std::wstring &announcement() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vcl
