// A D-Bus daemon of our own on a private socket, and the stand-in services
// of tests/standins/standin.py on it, for the tests of what the program asks
// of the desktop.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <sys/types.h>

namespace testing {

class PrivateBus {
public:
    ~PrivateBus() { stop(); }
    // Starts the daemon; it can start no service by itself. Safe before the
    // application object exists.
    bool start();
    void stop();
    const std::string &address() const { return address_; }
    const std::string &reason() const { return reason_; }

private:
    pid_t pid_ = -1;
    std::string dir_;
    std::string address_;
    std::string reason_;
};

// The session bus and the system bus of a suite, started before the
// application object and pointed at through the environment.
bool startPrivateBuses(PrivateBus &session, PrivateBus &system);

class StandIn {
public:
    // service: portal, gnome, pm, logind or notifications; options as
    // standin.py takes them after --hang (--replace, --answer TYPE).
    StandIn(const QString &service, const std::string &address, bool hang = false,
            const QStringList &options = {});
    ~StandIn() { stop(); }
    // Waits until the stand-in owns its name; false, with reason(), if not.
    bool start();
    void stop();
    const QString &reason() const { return reason_; }
    // Its connection's own name on the bus, once started.
    const QString &uniqueName() const { return uniqueName_; }
    // What it has written down so far, those named event only if given.
    QList<QJsonObject> events(const QString &event = QString()) const;

private:
    QString service_;
    QString address_;
    bool hang_;
    QStringList options_;
    QTemporaryDir dir_;
    QProcess process_;
    QString reason_;
    QString uniqueName_;
};

} // namespace testing
