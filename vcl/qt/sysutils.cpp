// The run-time routines that know the system's paths.
#include "vcl/sysutils.h"

#include "private/qtstring.h"

#include <QDir>
#include <QFileInfo>

namespace vcl {

const char PathDelim = '/';

bool FileExists(const String &path)
{
    if (path.empty())
        return false;
    const QFileInfo info(qt::path(path));
    return info.exists() && info.isFile();
}

String GetCurrentDir()
{
    return qt::path(QDir::toNativeSeparators(QDir::currentPath()));
}

} // namespace vcl
