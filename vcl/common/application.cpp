// The application object's part both implementations share: which form is
// the main one, and the message the waiting error display shows.
#include "vcl/application.h"

#include "private/eventguard.h"
#include "private/platform.h"

namespace vcl {

void TApplication::AddForm(TForm *form)
{
    if (!mainForm_) {
        mainForm_ = form;
        SetEnding(false);
    }
}

void TApplication::RemoveForm(TForm *form)
{
    if (mainForm_ == form)
        mainForm_ = nullptr;
}

void TApplication::ShowException(const std::exception &E)
{
    const auto *vclError = dynamic_cast<const Exception *>(&E);
    platform::showErrorBox(vclError ? vclError->Message() : String(E.what()));
}

} // namespace vcl
