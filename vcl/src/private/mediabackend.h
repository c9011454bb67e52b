// Internal to the layer: what the player needs of the media framework. The
// framework lives in a module of its own, loaded at the first Open, so that a
// program that never rings never maps it. Only Qt Core and Gui types cross
// this line, and only virtual calls: the module resolves nothing of the
// program's.
#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

namespace vcl::media {

enum class Status { NoMedia, Loading, Loaded, Stalled, Buffering, Buffered, EndOfMedia, Invalid };

// What a pipeline reports, on the GUI thread, while it lives.
class Listener {
public:
    virtual void statusChanged(Status status) = 0;
    // The framework's own text for what went wrong.
    virtual void errorOccurred(const QString &text) = 0;
    // Whether a picture would be shown now: converting one costs.
    virtual bool wantsFrames() const = 0;
    // A picture to show; never a null one.
    virtual void frameChanged(const QImage &frame) = 0;

protected:
    ~Listener() = default;
};

// One player with its sound output and video sink. Deleting it stops
// everything it does; nothing is reported after.
class Pipeline {
public:
    virtual ~Pipeline() = default;
    virtual void setSource(const QUrl &source) = 0;
    virtual QUrl source() const = 0;
    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void setPosition(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
};

// The module's one entry point. Builds a pipeline that reports to listener.
using CreatePipeline = Pipeline *(*)(Listener *listener);
constexpr char CreatePipelineSymbol[] = "galvorin_media_create_pipeline";

// Finds the module and its entry point, once a process has it; on failure
// says why in error. Never unloaded: its code runs until the process ends.
CreatePipeline loadModule(QString *error);

// For the tests: where the module is looked for instead (empty: where the
// program's own tree keeps it).
void setModuleDirectoryForTesting(const QString &dir);

} // namespace vcl::media
