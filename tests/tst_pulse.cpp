// The alarm against a real sound server: our own PulseAudio daemon with a null
// sink on a private socket. Replaying a clip with sound is where the loop used
// to stall on desktops; without a server the stall never shows.
#include "support/clips.h"
#include "support/fixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QElapsedTimer>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace testing;

namespace {

constexpr int Rounds = 25;
// Generous for a half-second clip; a stalled round never gets there.
constexpr int RoundTimeoutMs = 10000;

// A PulseAudio daemon of our own, started before the media framework loads
// (it looks for the server once) and stopped when the test ends, however it
// ends: the daemon dies with this process.
class PulseServer {
public:
    ~PulseServer() { stop(); }

    bool start()
    {
        char tmpl[] = "/tmp/galvorin-pulse-XXXXXX";
        if (!mkdtemp(tmpl))
            return fail(std::string("cannot make a private directory: ") + std::strerror(errno));
        dir_ = tmpl;
        socket_ = dir_ + "/native";
        const std::string home = dir_ + "/home";
        const std::string clientConf = dir_ + "/client.conf";
        if (mkdir(home.c_str(), 0700) != 0)
            return fail("cannot make a home directory for the daemon");
        if (FILE *f = std::fopen(clientConf.c_str(), "w")) {
            // Never fall back to (or spawn) the user's own server.
            std::fputs("autospawn = no\n", f);
            std::fclose(f);
        }

        const std::string socketArg = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_;
        std::vector<std::string> args = {
            "pulseaudio",
            "--daemonize=false",
            "--system=false",        // as root in CI as well: a per-user daemon
            "-n",                    // no default.pa: only what we load below
            "--file=/dev/null",
            "--exit-idle-time=-1",   // stays up between rounds
            "--disallow-exit",
            "--use-pid-file=false",  // several test runs side by side
            "--realtime=false",
            "--high-priority=false",
            "--log-target=stderr",
            "--log-level=error",
            "--load=module-null-sink sink_name=galvorin_null",
            "--load=" + socketArg,
        };

        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0)
            return fail(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            // Ends with the test, also when the test is killed or crashes.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(1);
            setenv("HOME", home.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
            setenv("PULSE_RUNTIME_PATH", dir_.c_str(), 1);
            unsetenv("PULSE_SERVER");
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
            std::vector<char *> argv;
            for (std::string &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execvp("pulseaudio", argv.data());
            _exit(127);
        }

        // Ready when the socket accepts a connection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!accepts()) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return fail(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                ? "pulseaudio is not installed"
                                : "pulseaudio exited at start-up (status " + std::to_string(status) + ")");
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
        setenv("PULSE_CLIENTCONFIG", clientConf.c_str(), 1);
        setenv("PULSE_SINK", "galvorin_null", 1);
        return true;
    }

    void stop()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            bool gone = false;
            for (int i = 0; i < 250 && !gone; ++i) {
                gone = waitpid(pid_, &status, WNOHANG) == pid_;
                if (!gone)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!gone) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
        if (!dir_.empty()) {
            QDir(QString::fromStdString(dir_)).removeRecursively();
            dir_.clear();
        }
    }

    bool running() const { return pid_ > 0 && kill(pid_, 0) == 0; }
    const std::string &reason() const { return reason_; }
    QString server() const { return QString::fromStdString("unix:" + socket_); }

private:
    bool fail(const std::string &why)
    {
        reason_ = why;
        return false;
    }

    bool accepts() const
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, socket_.c_str(), sizeof addr.sun_path - 1);
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0;
        close(fd);
        return ok;
    }

    pid_t pid_ = -1;
    std::string dir_;
    std::string socket_;
    std::string reason_;
};

PulseServer *server = nullptr;

// The playback streams our daemon now carries.
int sinkInputs()
{
    QProcess pactl;
    pactl.start("pactl", {"list", "short", "sink-inputs"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return -1;
    const QByteArray out = pactl.readAllStandardOutput().trimmed();
    return out.isEmpty() ? 0 : int(out.count('\n')) + 1;
}

} // namespace

class TestPulse : public QObject {
    Q_OBJECT

    QTemporaryDir clipDir;
    Clips clips;
    std::unique_ptr<FormFixture> fx;
    int notified = 0;
    QElapsedTimer roundClock;
    int shortest = 0; // how far before its end a round ended, at most

private slots:
    void initTestCase()
    {
        if (!server->running())
            QSKIP(qPrintable("no PulseAudio daemon to play against: " + QString::fromStdString(server->reason())));
        QVERIFY(clipDir.isValid());
        const QString err = clips.make(clipDir.path(), 0.5);
        QVERIFY2(err.isEmpty(), qPrintable(err));
    }

    void init() { fx = std::make_unique<FormFixture>(); }
    void cleanup() { fx.reset(); }

    void alarmNeverStalls_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::newRow("tone") << clips.tone;
        QTest::newRow("video with sound") << clips.videoWithSound;
    }
    void alarmNeverStalls()
    {
        QFETCH(QString, clip);
        QFile list(fx->path("list.ini"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.write(QFile::encodeName(clip) + "\r\n");
        list.close();
        fx->create();
        notified = 0;
        shortest = 0;
        auto handler = Form1->MediaPlayer1->OnNotify;
        Form1->MediaPlayer1->OnNotify = [this, handler](vcl::TObject *sender) {
            ++notified;
            const int early = Form1->MediaPlayer1->Length() - Form1->MediaPlayer1->Position();
            qInfo("notification %d, %lld ms after the last, %d ms before the end", notified, roundClock.restart(),
                  early);
            if (Running)
                shortest = std::max(shortest, early);
            handler(sender);
        };

        typeInto(Form1->Edit1, "1");
        click(Form1->Button1);
        roundClock.start();
        Form1->Timer1->Timer();
        settle();
        QVERIFY(ClipPlaying);
        QVERIFY(errorBoxes().isEmpty());
        // The sound really goes to our server, not to a fallback sink.
        QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() > 0, RoundTimeoutMs);

        for (int round = 1; round <= Rounds; ++round) {
            QTRY_VERIFY2_WITH_TIMEOUT(notified >= round,
                                      qPrintable(QString("round %1 never ended: the replay stalled").arg(round)),
                                      RoundTimeoutMs);
            QVERIFY(Running);
            QVERIFY(ClipPlaying);
            QVERIFY(Form1->MediaPlayer1->IsOpen());
        }
        QCOMPARE(notified, Rounds); // one notification a round, none doubled
        QVERIFY2(shortest < 100, qPrintable(QString("a round ended %1 ms before the clip's end").arg(shortest)));
        QVERIFY(errorBoxes().isEmpty());

        click(Form1->Button1);
        QVERIFY(!Running);
        QVERIFY(!ClipPlaying);
        QTRY_COMPARE_WITH_TIMEOUT(notified, Rounds + 1, RoundTimeoutMs); // cut short
        QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, RoundTimeoutMs);
        QVERIFY(server->running());
    }
};

int main(int argc, char **argv)
{
    PulseServer pulse;
    server = &pulse;
    if (!pulse.start())
        std::fprintf(stderr, "PulseAudio: %s\n", pulse.reason().c_str());
    int result = 0;
    {
        QApplication app(argc, argv);
        TestPulse test;
        result = QTest::qExec(&test, argc, argv);
        vcl::Application->DestroyComponents();
    }
    pulse.stop();
    return result;
}

#include "tst_pulse.moc"
