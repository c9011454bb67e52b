// Internal to the layer: what the player and the alarm sound need of the
// media framework. The framework lives in a module of its own, loaded at the
// first Open, so that a program that never rings never maps it. Only Qt Core
// and Gui types and the standard library cross this line, and only virtual
// calls and the module's entry points: the module resolves nothing of the
// program's.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <chrono>
#include <memory>

namespace vcl {
class TMediaPlayer;
}

namespace vcl::media {

// How long a clip is given to load, at Open, at a reload and before a
// pipeline dropped while it loads is taken down. Opening a local file takes
// well under a second; past this something is wrong (a named pipe whose
// writer writes nothing, a file emptied under the framework).
constexpr std::chrono::seconds OpenLimit{10};

// The shortest round of a clip that ends at once, with no length of its own
// (a still picture, an empty stream), as far as the next round is concerned:
// it would otherwise be played again as fast as the machine allows. What it
// lacks of this is a pause after its end, before its end is notified or it is
// played again. A clip with a length follows it, however short.
constexpr std::chrono::milliseconds MinRound{500};

enum class Status {
    NoMedia,
    // On its way to its first picture and sound.
    Loading,
    // Ready to play, paused or playing.
    Loaded,
    // A round has played to its end.
    EndOfMedia,
    // Failed; errorOccurred said why.
    Invalid
};

// What a pipeline reports, on the GUI thread, while it lives.
class Listener {
public:
    virtual void statusChanged(Status status) = 0;
    // The framework's own text for what went wrong.
    virtual void errorOccurred(const QString &text) = 0;
    // Whether a picture would be shown now.
    virtual bool wantsFrames() const = 0;
    // A picture to show; never a null one.
    virtual void frameChanged(const QImage &frame) = 0;

protected:
    ~Listener() = default;
};

// One clip's player with its sound output and video sink. load() stops the
// last load's streaming threads and waits for them to end (one reading a
// named pipe needs its writer meanwhile); no other call waits for them to
// end, and the destructor leaves that to a thread of its own.
class Pipeline {
public:
    // Stops everything it does and reports nothing after; the framework's
    // threads are ended elsewhere, never on the calling thread. One still
    // loading may be let finish loading there first, paused (GStreamer 1.22
    // needs it), and keeps its file open until then.
    virtual ~Pipeline() = default;
    // Loads the local file at path (taken byte for byte) afresh, up to its
    // first picture and sound. The file is opened before this returns. name,
    // unless empty, is the file's own name when path is another way to it:
    // what the name says of the file's type is then not lost.
    virtual void load(const QByteArray &path, const QByteArray &name) = 0;
    virtual Status status() const = 0;
    virtual bool hasAudio() const = 0;
    virtual bool hasVideo() const = 0;
    // Plays from where it stands. After a round's end the next round
    // follows from the start, on the heels of the last one, when replays()
    // says so; otherwise the clip must be loaded afresh first.
    virtual void play() = 0;
    virtual bool replays() const = 0;
    virtual void pause() = 0;
    // To the start, without playing.
    virtual void rewind() = 0;
    virtual qint64 position() const = 0;
    // 0 while not known.
    virtual qint64 duration() const = 0;
    // Kept until the framework's threads have ended, after the pipeline is
    // deleted: what they may be waiting for.
    virtual void keepWhileStopping(std::shared_ptr<void> helper) = 0;
    // Where pictures are shown, in device pixels: they come no larger, keeping
    // their shape, and never larger than the clip's own. Until it is given,
    // at the clip's own size; an empty size, or one within a pixel or two of
    // the last, is ignored.
    virtual void setViewSize(const QSize &size) = 0;
};

// The module's entry point. Builds a pipeline that reports to listener; on
// failure says why in error and gives none.
using CreatePipeline = Pipeline *(*)(Listener *listener, QString *error);
constexpr char CreatePipelineSymbol[] = "galvorin_media_create_pipeline";
struct Module {
    CreatePipeline create = nullptr;
};

// Finds the module and its entry point; on failure says why in error and
// gives none. Never unloaded: its code runs until the process ends.
Module loadMediaModule(QString *error);

// A pipeline that reports to listener, from module, which is loaded first
// when it has no entry point yet. On failure gives none and says why in
// error, in words for the user.
std::unique_ptr<Pipeline> createPipeline(Module &module, Listener *listener, QString *error);

// After a round's end, to the start of the next: where the pipeline stands
// when it replays, else by reload, which loads the clip afresh.
template <typename Reload>
void toNextRound(Pipeline &pipeline, Reload &&reload)
{
    if (pipeline.replays())
        pipeline.rewind();
    else
        reload();
}

// For the tests: where the module is looked for instead (empty: where the
// program's own tree keeps it).
void setModuleDirectoryForTesting(const QString &dir);

// For the tests: whether player has loaded the module.
bool MediaModuleLoaded(const TMediaPlayer &player);

} // namespace vcl::media
