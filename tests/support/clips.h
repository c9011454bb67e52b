// Small clips made for the tests: a tone, a video without sound and one with.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

namespace testing {

struct Clips {
    QString tone;           // WAV, 440 Hz
    QString video;          // WebM, VP8, no sound
    QString videoWithSound; // WebM, VP8 and Vorbis
    QString randomBytes;    // not a clip at all

    // Why there are no video clips (the GStreamer command-line tools that
    // make them are not installed); empty when they were made. The tone and
    // the random bytes are written here and are always there.
    QString noVideo;

    // Writes the clips into dir; each lasts about seconds. Returns an error
    // text, empty on success (also when only the tools are missing).
    QString make(const QString &dir, double seconds = 0.5);
};

// Makes clips in dir; the test fails there when they cannot be made.
void makeClips(Clips &clips, const QTemporaryDir &dir, double seconds = 0.5);

// The bytes of a WAV file of a 440 Hz tone lasting seconds, as Clips::tone.
QByteArray toneWav(double seconds);

// A "freedesktop" sound theme in dataDir (in its "sounds" folder) whose
// alarm-clock-elapsed sound is fileName, holding content. False when it
// cannot be written.
bool writeAlarmTheme(const QString &dataDir, const QString &fileName, const QByteArray &content);

// Pictures as the alarm's clip. Each returns an error text, empty on success.

// A PNG of one colour, width x height, with one bit a pixel and a palette:
// small on disk and made without the picture ever being held whole, though
// decoding it takes three bytes a pixel.
QString writeOneColourPng(const QString &path, int width, int height, QRgb colour);
// A JPEG of width x height, colourful to its edges.
QString writePhoto(const QString &path, int width, int height);
// A WebM video without sound of width x height, as Clips::video (needs the
// tools Clips::noVideo speaks of).
QString writeVideo(const QString &path, int width, int height, double seconds);

} // namespace testing

// Skips what needs a video clip when it could not be made.
#define REQUIRE_VIDEO(clips)                                                                                           \
    do {                                                                                                               \
        if (!(clips).noVideo.isEmpty())                                                                                \
            QSKIP(qPrintable((clips).noVideo));                                                                        \
    } while (false)
