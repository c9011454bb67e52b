#include "private/dispatch.h"

#include "vcl/forms.h"

namespace vcl {

void Dispatch(const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const Exception &e) {
        Application->HandleException(e.Message());
    } catch (const std::exception &e) {
        Application->HandleException(e.what());
    } catch (...) {
        Application->HandleException("Unknown error");
    }
}

} // namespace vcl
