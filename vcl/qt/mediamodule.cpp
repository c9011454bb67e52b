// Finds and loads the media module (in the program's own tree, at the place
// the build and the installation both give it relative to the executable)
// and builds its pipelines.
#include "private/mediamodule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace vcl::media {

namespace {

QString &testingDirectory()
{
    static QString dir;
    return dir;
}

} // namespace

void setModuleDirectoryForTesting(const QString &dir)
{
    testingDirectory() = dir;
}

Module loadMediaModule(QString *error)
{
    const QString dir = testingDirectory().isEmpty()
        ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(GALVORIN_MEDIA_MODULE_DIR))
        : testingDirectory();
    // Never unloaded (the object going does not unload it): queued calls and
    // the framework's own threads may run its code until the process ends.
    const QString path = QDir::cleanPath(QDir(dir).filePath(QStringLiteral(GALVORIN_MEDIA_MODULE)));
    if (!QFileInfo::exists(path)) {
        // QLibrary would name the last of the variants it tried instead.
        *error = path + QStringLiteral(": No such file or directory");
        return {};
    }
    QLibrary module(path);
    if (!module.load()) {
        *error = module.errorString();
        return {};
    }
    Module found;
    found.create = reinterpret_cast<CreatePipeline>(module.resolve(CreatePipelineSymbol));
    if (!found.create) {
        *error = module.errorString();
        return {};
    }
    return found;
}

std::unique_ptr<Pipeline> createPipeline(Module &module, Listener *listener, QString *error)
{
    QString why;
    if (!module.create)
        module = loadMediaModule(&why);
    std::unique_ptr<Pipeline> pipeline(module.create ? module.create(listener, &why) : nullptr);
    if (!pipeline)
        *error = QStringLiteral("The media player cannot be loaded: ") + why;
    return pipeline;
}

} // namespace vcl::media
