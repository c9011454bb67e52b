#include "vcl/dialogs.h"

#include "private/notyet.h"

namespace vcl {

TOpenDialog::TOpenDialog(TComponent *AOwner) : TComponent(AOwner) {}
bool TOpenDialog::Execute()
{
    win32::NotYet("TOpenDialog::Execute");
}

} // namespace vcl
