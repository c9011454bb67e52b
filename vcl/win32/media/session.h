// The media engine on Windows: one clip played by a Media Foundation media
// session, its pictures taken by a sample grabber and its sound by the
// streaming audio renderer, so that the session keeps the two together.
// What the engine's threads report reaches the listener on the thread that
// made the session, through that thread's messages.
#pragma once

#include "vcl/sysutils.h"

#include <cstdint>
#include <memory>
#include <string>

struct IMFMediaType;

namespace vcl::media {

struct Framework;

// One picture: rows from the top, each pixel 0x00RRGGBB (a 32-bit DIB's own
// layout, so that it is painted as it stands). Shared, never changed once
// made.
struct Frame {
    int width = 0;
    int height = 0;
    std::shared_ptr<const std::uint32_t[]> pixels;
    bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

class Listener {
public:
    // The clip is open and stands at its start.
    virtual void opened() = 0;
    // Opening or playing failed; why is the framework's own text.
    virtual void failed(const String &why) = 0;
    // The clip has played to its end.
    virtual void ended() = 0;
    // The latest picture; pictures that came while this thread was busy are
    // dropped, not queued.
    virtual void frame(Frame frame) = 0;

protected:
    ~Listener() = default;
};

class Session {
public:
    Session(Listener &listener, const Framework &api);
    // Closes the clip; waits a few seconds at most for the framework to let
    // go of it.
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Starts opening the local file at path (never taken as a URL); opened()
    // or failed() follows.
    void open(const std::wstring &path);
    // From where the clip stands, or from its start.
    void play(bool fromStart);
    // Stays where it is.
    void pause();
    // Goes back to the start and stays there.
    void stop();

    long long positionMs() const;
    // 0 when the clip gives no length.
    long long durationMs() const;
    bool hasAudio() const;
    bool hasVideo() const;
    // The turn clockwise, in degrees, that shows the pictures upright; they
    // are handed over turned.
    unsigned turn() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The framework's text for a result code; empty when it has none.
String errorText(long hr);

// The turn clockwise that shows pictures of this type upright: a phone
// filming upright stores them on their side, and the framework says by how
// much they were turned the other way (MF_MT_VIDEO_ROTATION). 0, 90, 180 or
// 270.
unsigned uprightTurn(IMFMediaType *type);

// A picture of width x height pixels (rows from the top) turned clockwise by
// degrees (0, 90, 180 or 270).
Frame turned(const std::uint32_t *pixels, int width, int height, unsigned degrees);

} // namespace vcl::media
