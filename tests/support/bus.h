// A D-Bus daemon of our own on a private socket, and the stand-in services
// of tests/standins/standin.py on it, for the tests of what the program asks
// of the desktop.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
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
    // service: portal, gnome, pm, logind or notifications (see standin.py).
    StandIn(const QString &service, const std::string &address, bool hang = false);
    ~StandIn() { stop(); }
    // Waits until the stand-in owns its name; false, with reason(), if not.
    bool start();
    void stop();
    const QString &reason() const { return reason_; }
    // What it has written down so far, those named event only if given.
    QList<QJsonObject> events(const QString &event = QString()) const;

private:
    QString service_;
    QString address_;
    bool hang_;
    QTemporaryDir dir_;
    QProcess process_;
    QString reason_;
};

} // namespace testing
