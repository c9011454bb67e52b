#include "support/bus.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing {

namespace {

// Only what a test starts itself is on the bus: no service directories, so
// nothing installed on the machine is started by a call.

// The interpreter that has Debian's D-Bus and GLib bindings.
QString python()
{
    const QString system = QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return system.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : system;
}

} // namespace

bool PrivateBus::start()
{
    char tmpl[] = "/tmp/galvorin-bus-XXXXXX";
    if (!mkdtemp(tmpl)) {
        reason_ = std::string("cannot make a private directory: ") + std::strerror(errno);
        return false;
    }
    dir_ = tmpl;
    int out[2];
    if (pipe(out) != 0) {
        reason_ = "no pipe";
        return false;
    }
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM); // goes with the test, however it ends
        if (getppid() != parent)
            _exit(1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string configArg = std::string("--config-file=") + GALVORIN_SESSION_BUS_CONF;
        const std::string addressArg = "--address=unix:path=" + dir_ + "/bus";
        execlp("dbus-daemon", "dbus-daemon", configArg.c_str(), addressArg.c_str(), "--nofork", "--nopidfile",
               "--print-address=1", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c = 0;
    while (read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    close(out[0]);
    if (line.empty()) {
        reason_ = "dbus-daemon did not start (scripts/deps.sh test installs it)";
        stop();
        return false;
    }
    address_ = line;
    return true;
}

void PrivateBus::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!dir_.empty()) {
        std::remove((dir_ + "/bus.conf").c_str());
        std::remove((dir_ + "/bus").c_str());
        rmdir(dir_.c_str());
        dir_.clear();
    }
}

bool startPrivateBuses(PrivateBus &session, PrivateBus &system)
{
    if (!session.start()) {
        std::fprintf(stderr, "session bus: %s\n", session.reason().c_str());
        return false;
    }
    if (!system.start()) {
        std::fprintf(stderr, "system bus: %s\n", system.reason().c_str());
        return false;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", session.address().c_str(), 1);
    setenv("DBUS_SYSTEM_BUS_ADDRESS", system.address().c_str(), 1);
    return true;
}

StandIn::StandIn(const QString &service, const std::string &address, bool hang, const QStringList &options)
    : service_(service), address_(QString::fromStdString(address)), hang_(hang), options_(options)
{
}

bool StandIn::start()
{
    QStringList args{QStringLiteral(GALVORIN_STANDIN), address_, dir_.filePath(QStringLiteral("log")), service_};
    if (hang_)
        args << QStringLiteral("--hang");
    args << options_;
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(python(), args);
    if (!process_.waitForStarted(10000)) {
        reason_ = QStringLiteral("python3 did not start");
        return false;
    }
    // Its first line, once it owns the name.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(30000)) {
            reason_ = service_ + QStringLiteral(": ") + QString::fromLocal8Bit(process_.readAllStandardError());
            stop();
            return false;
        }
    }
    // "ready" and its unique name.
    const QList<QByteArray> words = process_.readLine().trimmed().split(' ');
    if (words.size() != 2 || words.constFirst() != "ready") {
        reason_ = service_ + QStringLiteral(": did not say it was ready");
        return false;
    }
    uniqueName_ = QString::fromLatin1(words.constLast());
    return true;
}

void StandIn::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

QList<QJsonObject> StandIn::events(const QString &event) const
{
    QList<QJsonObject> result;
    QFile log(dir_.filePath(QStringLiteral("log")));
    if (!log.open(QIODevice::ReadOnly))
        return result;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine();
        if (!line.endsWith('\n'))
            break; // still being written
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (event.isEmpty() || o.value(QStringLiteral("event")).toString() == event)
            result.append(o);
    }
    return result;
}

} // namespace testing
