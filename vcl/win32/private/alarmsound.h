// The alarm that rings when the user's clip cannot: Windows' own alarm sound
// where the system has one, else a tone the program carries, played over and
// over until stopped. Not part of the layer's interface.
#pragma once

#include "vcl/sysutils.h"

#include <memory>
#include <string>

namespace vcl {

class AlarmSound {
public:
    AlarmSound();
    // Stops the sound.
    ~AlarmSound();
    AlarmSound(const AlarmSound &) = delete;
    AlarmSound &operator=(const AlarmSound &) = delete;

    // Rings until Stop, in place of any sound ringing. name is the desktop's
    // name for the sound ("alarm-clock-elapsed"); Windows has one alarm
    // sound, which stands for it. Without a sound output nothing plays and
    // nothing is said.
    void Start(const String &name);
    void Stop();
    bool Playing() const;
    // The file ringing, or empty for the program's own tone (or none).
    std::wstring File() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// Windows' alarm sound: the file the sound scheme gives the looping alarm,
// else the one in the system's Media folder; empty when there is neither.
std::wstring SystemAlarmFile();

// The program's own alarm tone: a WAV file's bytes, one second of two short
// beeps and a pause, to be played over and over.
std::string AlarmTone();

} // namespace vcl
