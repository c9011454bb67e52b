// The player on Windows, through the layer: clips made at test time
// (media-run.sh) open, play with their pictures moving and their sound on
// the harness's sound server, go round after round as the timer replays
// them, and stop; clips that cannot play say why; the alarm that rings in
// their place is heard.
#include <doctest/doctest.h>

#include "support/media.h"

#include "media/framework.h"
#include "media/session.h"
#include "private/alarmsound.h"
#include "vcl/mplayer.h"

#include <windows.h>

#include <mfapi.h>
#include <wrl/client.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace testing;
using namespace vcl;

namespace {

ULONGLONG now()
{
    return GetTickCount64();
}

// Handles this thread's messages until done() holds or limitMs has passed.
bool pumpUntil(const std::function<bool()> &done, int limitMs)
{
    const ULONGLONG deadline = now() + ULONGLONG(limitMs);
    while (!done()) {
        if (now() >= deadline)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    return true;
}

void pumpFor(int ms)
{
    pumpUntil([] { return false; }, ms);
}

std::wstring wideClip(const char *name)
{
    const std::string path = clip(name);
    return std::wstring(path.begin(), path.end()); // the build tree's path: ASCII
}

constexpr int HangMs = MediaHangMs;

bool heard()
{
    return testing::heard(pumpUntil);
}

bool silent()
{
    return testing::silent(pumpUntil);
}

int playingStreams()
{
    return testing::playingStreams(pumpUntil);
}

std::string openError(TMediaPlayer &player)
{
    try {
        player.Open();
    } catch (const EMCIDeviceError &e) {
        return e.what();
    }
    return "(opened)";
}

// What the engine hands over, counted.
struct Pictures final : media::Listener {
    void opened() override { isOpen = true; }
    void failed(const String &text) override { why = text; }
    void ended() override { ++rounds; }
    void frame(media::Frame f) override
    {
        ++frames;
        std::uint32_t hash = 2166136261u;
        const std::size_t count = std::size_t(f.width) * std::size_t(f.height);
        for (std::size_t i = 0; i < count; i += 7)
            hash = (hash ^ f.pixels[i]) * 16777619u;
        distinct.insert(hash);
        last = f;
    }
    bool isOpen = false;
    String why;
    int rounds = 0;
    int frames = 0;
    std::set<std::uint32_t> distinct;
    media::Frame last;
};

int brightness(std::uint32_t pixel)
{
    return int(((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF)) / 3;
}

} // namespace

TEST_CASE("the engine hands over moving pictures, the right way up")
{
    String why;
    const media::Framework *api = media::framework(&why);
    REQUIRE_MESSAGE(api, why);

    for (const char *name : {"phone.mp4", "video-sound.webm"}) {
        const std::string clipName = name;
        CAPTURE(clipName);
        Pictures seen;
        media::Session session(seen, *api);
        session.open(wideClip(name));
        REQUIRE(pumpUntil([&] { return seen.isOpen || !seen.why.empty(); }, HangMs));
        REQUIRE(seen.why == "");
        CHECK(session.hasVideo());
        CHECK(session.hasAudio());
        CHECK(session.durationMs() >= 900);
        CHECK(session.durationMs() <= 1100);
        session.play(true);
        REQUIRE(pumpUntil([&] { return seen.rounds == 1; }, HangMs));
        CHECK(seen.last.width == 160);
        CHECK(seen.last.height == 120);
        // Thirty pictures a second of a moving pattern: most of them reach
        // this thread, each different.
        CHECK(seen.distinct.size() >= 10);
    }

    Pictures seen;
    media::Session session(seen, *api);
    session.open(wideClip("halves.webm"));
    REQUIRE(pumpUntil([&] { return seen.isOpen || !seen.why.empty(); }, HangMs));
    session.play(true);
    REQUIRE(pumpUntil([&] { return seen.rounds == 1; }, HangMs));
    REQUIRE(!seen.last.empty());
    const media::Frame &f = seen.last;
    CHECK(brightness(f.pixels[std::size_t(f.width) * 10 + 80]) > 200);
    CHECK(brightness(f.pixels[std::size_t(f.width) * (std::size_t(f.height) - 10) + 80]) < 50);
}

TEST_CASE("a clip rings round after round with its sound until Stop")
{
    for (const char *name : {"phone.mp4", "phone48.mp4", "video-sound.webm"}) {
        const std::string clipName = name;
        CAPTURE(clipName);
        TMediaPlayer player(nullptr);
        int rounds = 0;
        bool replay = true;
        // As the timer does at each end while it rings.
        player.OnNotify = [&](TObject *) {
            ++rounds;
            if (replay) {
                player.Rewind();
                player.Play();
            }
        };
        player.SetFileName(clip(name));
        player.Open();
        REQUIRE(player.IsOpen());
        CHECK(player.HasSound());
        CHECK(vcl::media::frameworkLoaded());
        CHECK(player.Position() == 0);
        player.Play();
        CHECK(heard());
        // The sound plays on across the seams.
        CAPTURE(rounds);
        REQUIRE(pumpUntil([&] { return rounds >= 3; }, HangMs));
        CHECK(playingStreams() > 0);

        replay = false;
        player.Stop();
        const int stoppedAt = rounds;
        // Stop cuts the round short: one notification says so, no more.
        pumpFor(1500);
        CHECK(rounds <= stoppedAt + 1);
        const int position = player.Position();
        CHECK(silent());
        pumpFor(1500);
        CHECK(player.Position() == position);
        CHECK(rounds <= stoppedAt + 1);
        player.Close();
        CHECK_FALSE(player.IsOpen());
        CHECK_FALSE(player.HasSound());
    }
}

TEST_CASE("Play after Stop goes on from where the clip stood")
{
    TMediaPlayer player(nullptr);
    int notified = 0;
    player.OnNotify = [&](TObject *) { ++notified; };
    player.SetFileName(clip("video-sound.webm"));
    player.Open();
    player.Play();
    pumpFor(400);
    player.Stop();
    REQUIRE(pumpUntil([&] { return notified == 1; }, HangMs));
    const int stood = player.Position();
    CHECK(stood > 100);
    player.Play();
    // The rest of the clip, not all of it.
    const ULONGLONG started = now();
    REQUIRE(pumpUntil([&] { return notified == 2; }, HangMs));
    CHECK(now() - started < 1000);
    CHECK(player.Position() == player.Length());
}

TEST_CASE("a clip that cannot play says why")
{
    struct Case {
        const char *name;
        const char *says;
    };
    TMediaPlayer player(nullptr);
    CHECK(openError(player) == "No clip has been chosen");
    for (const Case c : {Case{"random.webm", "Could not determine type of stream."},
                         Case{"notes.txt", "Could not determine type of stream."}}) {
        CAPTURE(c.name);
        player.SetFileName(clip(c.name));
        CHECK(openError(player) == c.says);
        CHECK_FALSE(player.IsOpen());
    }
    // The system's own words for a file that is not there (Wine's and
    // Windows' differ).
    player.SetFileName(clip("missing.mp4"));
    const std::string missing = openError(player);
    CAPTURE(missing);
    CHECK((missing.find("not found") != std::string::npos || missing.find("cannot find") != std::string::npos));
    CHECK_FALSE(player.IsOpen());

    // A good clip opens after the failures.
    player.SetFileName(clip("video-sound.webm"));
    CHECK(openError(player) == "(opened)");
    CHECK_THROWS(TMediaPlayer(nullptr).Play());
}

TEST_CASE("the alarm rings in place of a clip, until stopped")
{
    AlarmSound alarm;
    alarm.Start("alarm-clock-elapsed");
    CHECK(alarm.Playing());
    // Wine has no alarm of its own: the program's tone rings.
    MESSAGE("ringing ", alarm.File().empty() ? std::string("the program's tone") : std::string("the system's alarm"));
    CHECK(heard());
    // Over and over: still heard after a round of the tone.
    pumpFor(1500);
    CHECK(playingStreams() > 0);
    alarm.Stop();
    CHECK_FALSE(alarm.Playing());
    CHECK(silent());
}

TEST_CASE("pictures stored on their side are handed over turned upright")
{
    String why;
    const media::Framework *api = media::framework(&why);
    REQUIRE_MESSAGE(api, why);

    // What the framework says of a clip's video, as a test sets it.
    SUBCASE("the turn the media type asks for")
    {
        Microsoft::WRL::ComPtr<IMFMediaType> type;
        REQUIRE(SUCCEEDED(api->createMediaType(&type)));
        CHECK(media::uprightTurn(type.Get()) == 0);
        struct Case {
            UINT32 rotation;
            unsigned turn;
        };
        for (const Case c : {Case{0, 0}, Case{90, 90}, Case{180, 180}, Case{270, 270}, Case{45, 0}, Case{360, 0}}) {
            CAPTURE(c.rotation);
            type->SetUINT32(MF_MT_VIDEO_ROTATION, c.rotation);
            CHECK(media::uprightTurn(type.Get()) == c.turn);
        }
        CHECK(media::uprightTurn(nullptr) == 0);
    }

    // Three pixels across, two down: 0 1 2 / 3 4 5.
    SUBCASE("a picture turned clockwise")
    {
        const std::uint32_t stored[] = {0, 1, 2, 3, 4, 5};
        struct Case {
            unsigned degrees;
            int width;
            int height;
            std::vector<std::uint32_t> rows;
        };
        for (const Case &c : {Case{0, 3, 2, {0, 1, 2, 3, 4, 5}}, Case{90, 2, 3, {3, 0, 4, 1, 5, 2}},
                              Case{180, 3, 2, {5, 4, 3, 2, 1, 0}}, Case{270, 2, 3, {2, 5, 1, 4, 0, 3}}}) {
            CAPTURE(c.degrees);
            const media::Frame f = media::turned(stored, 3, 2, c.degrees);
            REQUIRE(f.width == c.width);
            REQUIRE(f.height == c.height);
            CHECK(std::vector<std::uint32_t>(f.pixels.get(), f.pixels.get() + 6) == c.rows);
        }
    }

    // A phone's MP4 with the 90-degree turn in its track header.
    SUBCASE("a phone's clip, as the framework reports it")
    {
        Pictures seen;
        media::Session session(seen, *api);
        session.open(wideClip("turned.mp4"));
        REQUIRE(pumpUntil([&] { return seen.isOpen || !seen.why.empty(); }, HangMs));
        REQUIRE(seen.why == "");
        session.play(true);
        REQUIRE(pumpUntil([&] { return seen.rounds == 1; }, HangMs));
        REQUIRE(!seen.last.empty());
        const media::Frame &f = seen.last;
        const int top = brightness(f.pixels[std::size_t(f.width) * 5 + std::size_t(f.width) / 2]);
        const int left = brightness(f.pixels[std::size_t(f.width) * (std::size_t(f.height) / 2) + 5]);
        MESSAGE("turn reported: ", session.turn(), "; pictures ", f.width, "x", f.height);
        if (session.turn() == 90) {
            // Windows itself: upright, white at the top.
            CHECK(f.width == 120);
            CHECK(f.height == 160);
            CHECK(top > 200);
        } else {
            // Wine 8 does not say the clip is turned: the pictures come as
            // stored, white on the left.
            CHECK(session.turn() == 0);
            CHECK(f.width == 160);
            CHECK(f.height == 120);
            CHECK(left > 200);
        }
    }
}
