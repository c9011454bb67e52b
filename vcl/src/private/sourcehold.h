// Holds back the data of a clip being loaded until the framework's own
// set-up of it is done. Not part of the layer's interface.
#pragma once

#include <memory>

namespace vcl {

// While one lives, on the thread that made it, every source element the
// media framework creates delivers nothing; when it ends they all go on.
//
// The framework's GStreamer player, when given a clip, starts the new
// pipeline and then seeks it, flushing, before it returns. Should a streaming
// thread of that pipeline meanwhile be linking an output of its own (as it
// does on finding the clip's streams), the seek waits for that thread and the
// thread for the lock the seek holds: both wait forever. With no data, no
// stream is found and no output linked while the seek runs, so it has nothing
// to wait for.
class SourceHold {
public:
    SourceHold();
    ~SourceHold();
    SourceHold(const SourceHold &) = delete;
    SourceHold &operator=(const SourceHold &) = delete;

    // How many times, in this process, a source has been stopped at its
    // first data by a hold.
    static long TimesHeld();

    struct Held;

private:
    std::unique_ptr<Held> held_;
};

} // namespace vcl
