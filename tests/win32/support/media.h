// What the Windows tree's media tests share: the clips media-run.sh made for
// the run, and the sound server's streams, which it reads from outside.
#pragma once

#include <doctest/doctest.h>

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace testing {

// Handles messages until done() holds or limitMs has passed (the pump of the
// test, given by it).
using Pump = std::function<bool(const std::function<bool()> &done, int limitMs)>;

// Only there to catch a hang: each clip lasts a second.
constexpr int MediaHangMs = 30000;

// A folder media-run.sh gave, as Windows sees it.
inline std::string sharedFolder(const char *variable)
{
    const char *unix = std::getenv(variable);
    REQUIRE_MESSAGE(unix, variable << " is not set: run through tests/win32/media-run.sh");
    std::string path = std::string("Z:") + unix;
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

inline std::string clip(const char *name)
{
    return sharedFolder("GALVORIN_CLIPS") + "\\" + name;
}

inline std::string wholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The sound server's streams ("pactl list sink-inputs").
inline std::string soundStreams(const Pump &pump)
{
    static int asked = 0;
    const std::string base = sharedFolder("GALVORIN_LISTEN") + "\\q" + std::to_string(++asked);
    std::ofstream(base + ".ask") << "?";
    std::string answer;
    const bool answered = pump(
        [&] {
            if (GetFileAttributesA((base + ".answer").c_str()) == INVALID_FILE_ATTRIBUTES)
                return false;
            answer = wholeFile(base + ".answer");
            return true;
        },
        MediaHangMs);
    REQUIRE_MESSAGE(answered, "media-run.sh did not answer");
    return answer;
}

// How many of this program's streams are playing (not paused).
inline int playingStreams(const Pump &pump)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const wchar_t *slash = std::wcsrchr(path, L'\\');
    char exe[MAX_PATH] = {};
    WideCharToMultiByte(CP_UTF8, 0, slash ? slash + 1 : path, -1, exe, sizeof exe - 1, nullptr, nullptr);
    const std::string ours = std::string("application.name = \"") + exe + "\"";
    const std::string all = soundStreams(pump);
    int playing = 0;
    for (std::size_t at = all.find("Sink Input #"); at != std::string::npos;) {
        const std::size_t next = all.find("Sink Input #", at + 1);
        const std::string one = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (one.find(ours) != std::string::npos && one.find("Corked: no") != std::string::npos)
            ++playing;
        at = next;
    }
    return playing;
}

inline bool heard(const Pump &pump)
{
    return pump([&] { return playingStreams(pump) > 0; }, MediaHangMs);
}

inline bool silent(const Pump &pump)
{
    return pump([&] { return playingStreams(pump) == 0; }, MediaHangMs);
}

} // namespace testing
