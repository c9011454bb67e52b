// The desktop's side of a form's window: attention (private/attention.h),
// what screen readers get of the painted text (private/accessible.h) and the
// end of the session (private/session.h).
#include "private/formwindow.h"

#include "private/accessible.h"
#include "private/attention.h"
#include "private/session.h"

namespace vcl {

struct FormDesktop::Impl {
    explicit Impl(FormWindow &window) : window(window), accessibility(window.hwnd()) {}
    FormWindow &window;
    FormAccessibility accessibility;
    int hook = 0;
};

FormDesktop::FormDesktop(FormWindow &window) : impl_(std::make_unique<Impl>(window))
{
    impl_->hook = window.addMessageHook([this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT &result) {
        const HWND hwnd = impl_->window.hwnd();
        if (message == WM_GETOBJECT)
            return impl_->accessibility.getObject(wParam, lParam, result);
        if (Application->MainForm() == impl_->window.form())
            return session::handle(hwnd, message, wParam, result);
        return false;
    });
}

FormDesktop::~FormDesktop()
{
    impl_->window.removeMessageHook(impl_->hook);
}

void FormDesktop::requestAttention()
{
    attention::request(impl_->window.hwnd());
}

void FormDesktop::announce(const String &text)
{
    impl_->accessibility.announce(text);
}

void FormDesktop::surfaceChanged(const std::vector<TTextOutRecord> &lines)
{
    impl_->accessibility.surfaceChanged(lines);
}

} // namespace vcl
