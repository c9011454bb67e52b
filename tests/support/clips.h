// Small clips made for the tests: a tone, videos without sound and with, and
// the kinds people keep (a phone's MP4, one filmed upright, an MP3).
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
    QString phoneVideo;     // MP4, H.264 and AAC, as phones and cameras record
    QString uprightVideo;   // the same, stored 160x120 and tagged to be turned 90 degrees
    QString song;           // MP3 with its length in a Xing header, as LAME writes it, and an ID3 tag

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

// Streaming playlists, which are not clips: each lists segments on the
// loopback interface (http://127.0.0.1:port/) and local files in segmentDir
// (seg1.ts for HLS, after an address; init.mp4 and seg1.m4s for DASH,
// beside one).
enum class StreamingPlaylist { Hls, Dash };

// The text of such a playlist (.m3u8 for HLS, .mpd for DASH).
QByteArray streamingPlaylist(StreamingPlaylist kind, quint16 port, const QString &segmentDir);

// Writes the local files the playlists list into segmentDir (made). False
// when they cannot be written.
bool writePlaylistSegments(const QString &segmentDir);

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
