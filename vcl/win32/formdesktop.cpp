// The desktop's side of a form's window, in its plainest form: the window
// comes back from minimised without taking the keyboard; screen readers get
// the standard controls only.
#include "private/formwindow.h"

namespace vcl {

struct FormDesktop::Impl {
    FormWindow &window;
};

FormDesktop::FormDesktop(FormWindow &window) : impl_(std::make_unique<Impl>(Impl{window})) {}

FormDesktop::~FormDesktop() = default;

void FormDesktop::requestAttention()
{
    const HWND hwnd = impl_->window.hwnd();
    if (IsIconic(hwnd))
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
}

void FormDesktop::announce(const String &) {}

void FormDesktop::surfaceChanged(const std::vector<TTextOutRecord> &) {}

} // namespace vcl
