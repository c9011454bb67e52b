// Small clips made for the tests: a tone, a video without sound and one with.
#pragma once

#include <QString>

namespace testing {

struct Clips {
    QString tone;           // WAV, 440 Hz
    QString video;          // WebM, VP8, no sound
    QString videoWithSound; // WebM, VP8 and Vorbis
    QString randomBytes;    // not a clip at all

    // Writes the clips into dir; each lasts about seconds. Returns an error
    // text, empty on success.
    QString make(const QString &dir, double seconds = 0.5);
};

} // namespace testing
