#include "media/libnoise.h"

#include <QByteArray>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace vcl {

namespace {

#ifdef Q_OS_UNIX
// The automatic sound sink tries ALSA when there is no sound server, and the
// ALSA library prints a dozen lines about it from its configuration's
// evaluation; the sink then falls back to a silent one that keeps time.
void quietAlsa(const char *, int, const char *, int, const char *, ...) {}

void quietAlsaLibrary()
{
    using Handler = void (*)(const char *, int, const char *, int, const char *, ...);
    using SetHandler = int (*)(Handler);
    // Stays loaded: the sink loads the same library, which keeps the handler.
    void *alsa = ::dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa)
        return; // not installed, so nothing to print either
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler")))
        set(quietAlsa);
}
#endif

} // namespace

void QuietMediaLibraries()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // OpenAL's sink, probed when there is no sound server, logs its errors too.
    if (qEnvironmentVariableIsEmpty("ALSOFT_LOGLEVEL"))
        qputenv("ALSOFT_LOGLEVEL", "0");
#ifdef Q_OS_UNIX
    quietAlsaLibrary();
#endif
}

} // namespace vcl
