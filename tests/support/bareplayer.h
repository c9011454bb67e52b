// A player of the media framework as it comes, with a sound output and a
// video sink, for the suites that test what the module does to it.
#pragma once

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QVideoSink>

namespace testing {

struct BarePlayer {
    QAudioOutput audio;
    QVideoSink sink;
    QMediaPlayer player;
    BarePlayer()
    {
        player.setAudioOutput(&audio);
        player.setVideoOutput(&sink);
    }
};

} // namespace testing
