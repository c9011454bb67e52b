// A PulseAudio daemon of our own with a null sink on a private socket, for
// the tests that play sound against a real sound server.
#pragma once

#include "support/fixture.h"

#include <QString>

#include <cstdio>

#include <string>
#include <sys/types.h>

namespace testing {

class PulseServer {
public:
    ~PulseServer() { stop(); }

    // Starts the daemon and points this process at it (PULSE_SERVER and the
    // rest). Call it before anything has loaded the media framework (it looks
    // for the server once) and before any thread is started. With busySink, a
    // second client plays silence into the sink for as long as the daemon
    // runs (see keepBusy in pulse.cpp). On failure, says why in reason().
    bool start(bool busySink = false);
    void stop();

    bool running() const;
    const std::string &reason() const { return reason_; }
    QString server() const { return QString::fromStdString("unix:" + socket_); }

private:
    bool fail(const std::string &why);
    bool accepts() const;
    bool keepBusy();

    pid_t pid_ = -1;
    pid_t busyPid_ = -1;
    std::string dir_;
    std::string socket_;
    std::string clientConf_;
    std::string reason_;
};

// The playback streams the daemon now carries, -1 when pactl cannot say.
int sinkInputs();

// The daemon of this test process.
PulseServer &pulseServer();

// main() of a suite T that plays against the daemon: started before the
// application and any thread exist, stopped after the suite.
template <class T>
int runAgainstPulse(int argc, char **argv, bool busySink = false)
{
    PulseServer &pulse = pulseServer();
    if (!pulse.start(busySink))
        std::fprintf(stderr, "PulseAudio: %s\n", pulse.reason().c_str());
    const int result = runSuite<T>(argc, argv);
    pulse.stop();
    return result;
}

} // namespace testing
