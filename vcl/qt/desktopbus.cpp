#include "private/desktopbus.h"

#include "vcl/forms.h"
#include "private/qtsupport.h"

namespace vcl::desktop {

QString appId()
{
    return QStringLiteral(GALVORIN_APP_ID);
}

QString appName()
{
    const TForm *main = Application->MainForm();
    if (main && !main->Caption().empty())
        return qt::str(main->Caption());
    return qt::str(Application->Title());
}

} // namespace vcl::desktop
