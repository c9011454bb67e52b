#include "private/libnoise.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstring>

#ifdef Q_OS_UNIX
#include <dlfcn.h>
#endif

namespace vcl {

namespace {

QtMessageHandler previousHandler = nullptr;

// Lines Qt Multimedia writes of its own accord, each for a reason that is no
// fault: there is no sound server (the clip then plays on a silent sink that
// keeps time), the sound server is being looked for, or video frames are
// converted on the CPU, which the layer asks for.
bool isKnownNoise(const QMessageLogContext &context, const QString &message)
{
    const char *category = context.category ? context.category : "default";
    if (std::strcmp(category, "default") == 0)
        return message == QLatin1String("PulseAudioService: pa_context_connect() failed")
            || message.endsWith(QLatin1String(": No RHI backend. Using CPU conversion."));
    if (std::strcmp(category, "qt.multimedia.player") == 0)
        return message.startsWith(QLatin1String("Warning: \"Failed to connect: "));
    return false;
}

void filterNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && isKnownNoise(context, message))
        return;
    if (previousHandler) // Qt's own when nothing else was installed
        previousHandler(type, context, message);
}

#ifdef Q_OS_UNIX
// The sound sink that finds no device reports it to the framework, which
// reports it to the program; the ALSA library would print it as well, a
// dozen lines at each clip, from its configuration's evaluation.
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
    // Whoever set logging rules of their own wants to see what the rules say.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES") && qEnvironmentVariableIsEmpty("QT_LOGGING_CONF"))
        previousHandler = qInstallMessageHandler(filterNoise);
    // OpenAL's sink, probed when there is no sound server, logs its errors too.
    if (qEnvironmentVariableIsEmpty("ALSOFT_LOGLEVEL"))
        qputenv("ALSOFT_LOGLEVEL", "0");
#ifdef Q_OS_UNIX
    quietAlsaLibrary();
#endif
}

} // namespace vcl
