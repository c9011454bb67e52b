// The run-time routines that know the system's paths.
#include "vcl/sysutils.h"

#include "private/qtstring.h"

#include <QDir>

namespace vcl {

const char PathDelim = '/';

String GetCurrentDir()
{
    return qt::path(QDir::toNativeSeparators(QDir::currentPath()));
}

} // namespace vcl
