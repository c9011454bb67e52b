#include "support/pulse.h"

#include <QDir>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

namespace {

// Runs args in a child that ends with this process, also when this process
// is killed or crashes. setup runs in the child just before the exec.
template <typename Setup>
pid_t spawn(std::vector<std::string> args, Setup setup)
{
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(1);
    setup();
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Whether pid has exited; if so, how, for a message.
bool exited(pid_t pid, std::string *how)
{
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) != pid)
        return false;
    *how = WIFEXITED(status) && WEXITSTATUS(status) == 127
        ? "is not installed"
        : "exited at start-up (status " + std::to_string(status) + ")";
    return true;
}

void terminate(pid_t pid)
{
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

} // namespace

bool PulseServer::start(bool busySink)
{
    char tmpl[] = "/tmp/galvorin-pulse-XXXXXX";
    if (!mkdtemp(tmpl))
        return fail(std::string("cannot make a private directory: ") + std::strerror(errno));
    dir_ = tmpl;
    socket_ = dir_ + "/native";
    clientConf_ = dir_ + "/client.conf";
    const std::string home = dir_ + "/home";
    if (mkdir(home.c_str(), 0700) != 0)
        return fail("cannot make a home directory for the daemon");
    if (FILE *f = std::fopen(clientConf_.c_str(), "w")) {
        // Never fall back to (or spawn) the user's own server.
        std::fputs("autospawn = no\n", f);
        std::fclose(f);
    }

    pid_ = spawn(
        {
            "pulseaudio",
            "--daemonize=false",
            "--system=false", // as root in CI as well: a per-user daemon
            "-n",             // no default.pa: only what we load below
            "--file=/dev/null",
            "--exit-idle-time=-1", // stays up between rounds
            "--disallow-exit",
            "--use-pid-file=false", // several test runs side by side
            "--realtime=false",
            "--high-priority=false",
            "--log-target=stderr",
            "--log-level=error",
            "--load=module-null-sink sink_name=galvorin_null",
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
        },
        [&] {
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
            unsetenv("PULSE_SERVER");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        });
    if (pid_ < 0)
        return fail(std::string("fork: ") + std::strerror(errno));

    // Ready when the socket accepts a connection.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!accepts()) {
        std::string how;
        if (exited(pid_, &how)) {
            pid_ = -1;
            return fail("pulseaudio " + how);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            stop();
            return fail("pulseaudio did not open its socket within 15 s");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // This process, and the media framework in it, talk only to our daemon.
    setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), 1);
    setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
    setenv("PULSE_CLIENTCONFIG", clientConf_.c_str(), 1);
    setenv("PULSE_SINK", "galvorin_null", 1);
    return !busySink || keepBusy();
}

// With no stream, the null sink runs at its largest latency (2 s), and every
// new stream then waits up to that long before it is heard: a half-second
// clip takes about 1.9 s a round. A sound card that is playing something
// starts a new stream at once; a low-latency stream of silence gives the null
// sink that behaviour.
bool PulseServer::keepBusy()
{
    busyPid_ = spawn({"pacat", "--playback", "--raw", "--latency-msec=20", "--client-name=galvorin-busy"}, [] {
        const int zero = open("/dev/zero", O_RDONLY);
        if (zero >= 0)
            dup2(zero, STDIN_FILENO);
    });
    if (busyPid_ < 0)
        return fail(std::string("fork: ") + std::strerror(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::string how;
    if (exited(busyPid_, &how)) {
        busyPid_ = -1;
        return fail("pacat " + how);
    }
    return true;
}

void PulseServer::stop()
{
    if (busyPid_ > 0) {
        terminate(busyPid_);
        busyPid_ = -1;
    }
    if (pid_ > 0) {
        terminate(pid_);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        QDir(QString::fromStdString(dir_)).removeRecursively();
        dir_.clear();
    }
}

bool PulseServer::running() const
{
    return pid_ > 0 && kill(pid_, 0) == 0;
}

bool PulseServer::fail(const std::string &why)
{
    reason_ = why;
    return false;
}

bool PulseServer::accepts() const
{
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

int sinkInputs()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    const QByteArray out = pactl.readAllStandardOutput().trimmed();
    return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
}

PulseServer &pulseServer()
{
    static PulseServer server;
    return server;
}

} // namespace testing
