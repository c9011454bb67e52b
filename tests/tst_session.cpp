// What the program asks of the desktop session, against stand-in services on
// a private bus: the machine kept from suspending on idle from Start to Stop
// by the first service that is there, the notification at the alarm with
// its Stop action, and both withdrawn however the count ends: by Stop, by
// closing the window or by a signal to end. Only the service that showed the
// notification is told to withdraw it.
#include "support/bus.h"
#include "support/clips.h"
#include "support/fixture.h"
#include "support/window.h"

#include "private/notification.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

using namespace testing;

namespace {

PrivateBus sessionBus;
PrivateBus systemBus;

const QString Reason = QStringLiteral("Counting down to an alarm");

using StandIns = std::map<QString, std::unique_ptr<StandIn>>;

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

// A call's answer, waited for with the window's events running and a limit
// of the test's own. Not Qt's blocking call: on a machine with every core
// busy and under the sanitizers, its wait now and then sees neither the
// answer nor the call's own time limit, and never ends.
QDBusMessage callAndWait(const QDBusConnection &bus, const QDBusMessage &call)
{
    const QDBusPendingCall pending = bus.asyncCall(call, 10000);
    // Longer than the call's own limit: only there to end a wait that would not.
    if (!QTest::qWaitFor([&] { return pending.isFinished(); }, 30000))
        return QDBusMessage::createError(QDBusError::Timeout, QStringLiteral("neither an answer nor an error in 30 s"));
    return pending.reply();
}

// The call from this process's own connection to the program's: the
// program's messages sent before it have reached the service by its answer.
void roundTrip(const QString &service, const QString &path, const QString &interface, const QString &method)
{
    callAndWait(QDBusConnection::sessionBus(), QDBusMessage::createMethodCall(service, path, interface, method));
}

const QString Notifications = QStringLiteral("org.freedesktop.Notifications");

// To whoever holds the name, or to the connection named.
void notificationsRoundTrip(const QString &service = Notifications)
{
    roundTrip(service, QStringLiteral("/org/freedesktop/Notifications"),
              QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetServerInformation"));
}

// The environment of a desktop session's program: its own directories.
QProcessEnvironment sessionEnvironment(const QTemporaryDir &session)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), session.path());
    env.insert(QStringLiteral("HOME"), session.path());
    env.insert(QStringLiteral("TMPDIR"), session.path());
    return env;
}

} // namespace

class TestSession : public WindowSuite {
    Q_OBJECT

    StandIns standIns;

    StandIn *standIn(const QString &service) { return standIns.at(service).get(); }

    void startServices(const QStringList &services, const QStringList &hanging = {})
    {
        for (const QString &s : services) {
            auto standIn = std::make_unique<StandIn>(
                s, s == QLatin1String("logind") ? systemBus.address() : sessionBus.address(), hanging.contains(s));
            QVERIFY2(standIn->start(), qPrintable(standIn->reason()));
            standIns[s] = std::move(standIn);
        }
    }

    void start(const QString &minutes)
    {
        testing::start(minutes);
        VERIFY_COUNTING(0);
    }

    // The one Notify the stand-in has seen, once it has come.
    QJsonObject notified()
    {
        StandIn *n = standIn(QStringLiteral("notifications"));
        [&] { QTRY_COMPARE_WITH_TIMEOUT(n->events(QStringLiteral("Notify")).size(), 1, 10000); }();
        return n->events(QStringLiteral("Notify")).value(0);
    }

    // ActionInvoked or NotificationClosed for id from the notification
    // service itself (the one holding the name unless named), there by the
    // time this returns: the service sends it before its answer, on the
    // program's own connection.
    void emitFromService(const QString &signal, uint id, const QString &text, const QString &service = Notifications)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.galvorin.Test"), QStringLiteral("Emit"));
        m << signal << id << text;
        const QDBusMessage reply = callAndWait(QDBusConnection::sessionBus(), m);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
        processEvents();
    }

    // The same signal from another client on the bus.
    void emitFromOtherClient(const QString &signal, uint id, const QString &text)
    {
        QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(sessionBus.address()),
                                                              QStringLiteral("other client"));
        QVERIFY(other.isConnected());
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"), signal);
        if (signal == QLatin1String("ActionInvoked"))
            m << id << text;
        else
            m << id << text.toUInt();
        QVERIFY(other.send(m));
        // Messages from one connection arrive in order: once the program's
        // connection has answered this, the signal has reached it.
        const QDBusMessage pong = callAndWait(
            other,
            QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), QStringLiteral("/"),
                                           QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
        QVERIFY2(pong.type() == QDBusMessage::ReplyMessage, qPrintable(pong.errorMessage()));
        QDBusConnection::disconnectFromBus(QStringLiteral("other client"));
        processEvents();
    }

    // A notification of another program's, shown by whoever holds the name;
    // its id, 0 if none.
    uint notifyFromOtherProgram()
    {
        QDBusConnection other = QDBusConnection::connectToBus(QString::fromStdString(sessionBus.address()),
                                                              QStringLiteral("other program"));
        QDBusMessage m = QDBusMessage::createMethodCall(Notifications, QStringLiteral("/org/freedesktop/Notifications"),
                                                        QStringLiteral("org.freedesktop.Notifications"),
                                                        QStringLiteral("Notify"));
        m << QStringLiteral("Mail") << 0u << QString() << QStringLiteral("New mail") << QString() << QStringList()
          << QVariantMap() << int(0);
        const QDBusMessage reply = callAndWait(other, m);
        QDBusConnection::disconnectFromBus(QStringLiteral("other program"));
        return reply.signature() == QLatin1String("u") ? reply.arguments().constFirst().toUInt() : 0;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(!sessionBus.address().empty() && !systemBus.address().empty(), "private buses started");
        makeClips(clips, clipDir, 2.0);
    }

    void cleanup()
    {
        WindowSuite::cleanup();
        standIns.clear();
    }

    void firstServiceThereKeepsTheMachineAwake_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("holder"); // empty: nobody to ask

        QTest::newRow("portal before all") << QStringList{"portal", "gnome", "pm", "logind"} << "portal";
        QTest::newRow("GNOME without portal") << QStringList{"gnome", "pm", "logind"} << "gnome";
        QTest::newRow("power manager") << QStringList{"pm", "logind"} << "pm";
        QTest::newRow("logind last") << QStringList{"logind"} << "logind";
        QTest::newRow("none") << QStringList{} << "";
    }

    void firstServiceThereKeepsTheMachineAwake()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, holder);
        startServices(present);
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("3"));

        if (holder.isEmpty()) {
            // Nothing shown, nothing waits: the count goes on as ever.
            tick();
            QCOMPARE(MinutesElapsed, 1);
            QCOMPARE(drawnTexts(), QStringList{"2 Minutes Remaining"});
            VERIFY_NO_ERROR_BOX();
            click(Form1->Button1);
            VERIFY_IDLE();
            VERIFY_NO_ERROR_BOX();
            return;
        }

        StandIn *h = standIn(holder);
        QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("Inhibit")).size(), 1, 10000);
        const QJsonObject asked = h->events(QStringLiteral("Inhibit")).constFirst();
        if (holder == QLatin1String("portal")) {
            QCOMPARE(asked.value("flags").toInt(), 4); // suspend
            QCOMPARE(asked.value("options").toObject().value("reason").toString(), Reason);
        } else if (holder == QLatin1String("gnome")) {
            QCOMPARE(asked.value("flags").toInt(), 4);
            QCOMPARE(str(asked, "reason"), Reason);
            QCOMPARE(str(asked, "app_id"), "org.galvorin.Galvorin");
        } else if (holder == QLatin1String("pm")) {
            QCOMPARE(str(asked, "reason"), Reason);
            QCOMPARE(str(asked, "application"), "Galvorin");
        } else {
            // Idle only: a sleep lock would block the user's own suspend.
            QCOMPARE(str(asked, "what"), "idle");
            QCOMPARE(str(asked, "mode"), "block");
            QCOMPARE(str(asked, "why"), Reason);
            QCOMPARE(str(asked, "who"), "Galvorin");
        }
        // One service holds it; the ones after it are never asked.
        for (const QString &s : present)
            if (s != holder)
                QVERIFY2(standIn(s)->events(QStringLiteral("Inhibit")).isEmpty(), qPrintable(s));

        // Held through the count and the alarm.
        tick();
        tick();
        tick();
        VERIFY_ALARM();
        QCOMPARE(h->events().size(), 1);

        click(Form1->Button1);
        VERIFY_IDLE();
        if (holder == QLatin1String("portal")) {
            QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("Close")).size(), 1, 10000);
            QCOMPARE(str(h->events(QStringLiteral("Close")).constFirst(), "handle"), str(asked, "handle"));
        } else if (holder == QLatin1String("gnome")) {
            QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("Uninhibit")).size(), 1, 10000);
            QCOMPARE(h->events(QStringLiteral("Uninhibit")).constFirst().value("cookie"), asked.value("cookie"));
        } else if (holder == QLatin1String("pm")) {
            QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("UnInhibit")).size(), 1, 10000);
            QCOMPARE(h->events(QStringLiteral("UnInhibit")).constFirst().value("cookie"), asked.value("cookie"));
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("released")).size(), 1, 10000);
        }

        // The next Start asks afresh.
        start(QStringLiteral("3"));
        QTRY_COMPARE_WITH_TIMEOUT(h->events(QStringLiteral("Inhibit")).size(), 2, 10000);
    }

    void quickStartsAndStopsLeaveNothingHeld()
    {
        // Stop comes before the portal has answered Start: each answer
        // that comes too late closes its own request.
        startServices({QStringLiteral("portal")});
        StandIn *portal = standIn(QStringLiteral("portal"));
        CREATE_READY(*fx, clips.video);
        constexpr int Rounds = 20;
        for (int i = 0; i < Rounds; ++i) {
            start(QStringLiteral("5"));
            click(Form1->Button1);
            VERIFY_IDLE();
        }
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Inhibit")).size(), Rounds, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Close")).size(), Rounds, 20000);
        QSet<QString> asked, closed;
        for (const QJsonObject &e : portal->events(QStringLiteral("Inhibit")))
            asked.insert(str(e, "handle"));
        for (const QJsonObject &e : portal->events(QStringLiteral("Close")))
            closed.insert(str(e, "handle"));
        QCOMPARE(asked.size(), Rounds); // a request of its own each time
        QCOMPARE(closed, asked);
    }

    void everyEndWithdrawsBoth_data()
    {
        QTest::addColumn<bool>("alarm"); // false: stopped while counting
        QTest::addColumn<QString>("how");

        QTest::newRow("Stop while counting") << false << "button";
        QTest::newRow("close while counting") << false << "close";
        QTest::newRow("Stop during the alarm") << true << "button";
        QTest::newRow("S during the alarm") << true << "S";
        QTest::newRow("the notification's Stop") << true << "notification";
        QTest::newRow("close during the alarm") << true << "close";
    }

    void everyEndWithdrawsBoth()
    {
        QFETCH(bool, alarm);
        QFETCH(QString, how);
        startServices({QStringLiteral("portal"), QStringLiteral("notifications")});
        StandIn *portal = standIn(QStringLiteral("portal"));
        StandIn *notifications = standIn(QStringLiteral("notifications"));
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("3"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Inhibit")).size(), 1, 10000);
        tick();
        tick();

        uint id = 0;
        if (alarm) {
            tick();
            VERIFY_ALARM();
            const QJsonObject n = notified();
            id = uint(n.value("id").toInt());
            QCOMPARE(str(n, "app_name"), "Galvorin");
            QCOMPARE(str(n, "app_icon"), "org.galvorin.Galvorin");
            QCOMPARE(str(n, "summary"), "Time is up");
            QCOMPARE(str(n, "body"), "Playing " + QFileInfo(clips.video).fileName());
            QCOMPARE(n.value("actions").toArray(), QJsonArray({"default", "Stop"}));
            QCOMPARE(n.value("expire_timeout").toInt(), 0);
            const QJsonObject hints = n.value("hints").toObject();
            QCOMPARE(hints.value("urgency").toInt(), 2);
            QCOMPARE(n.value("hint_types").toObject().value("urgency").toString(), "Byte");
            QCOMPARE(hints.value("desktop-entry").toString(), "org.galvorin.Galvorin");
            // The clip rings; the desktop is asked for no sound of its own.
            QVERIFY(!hints.contains("sound-name"));
            QCOMPARE(hints.value("suppress-sound").toBool(), true);
        }

        if (how == QLatin1String("button"))
            click(Form1->Button1);
        else if (how == QLatin1String("S"))
            pressKey(vcl::detail::handle(Form1), Qt::Key_S, QStringLiteral("s"));
        else if (how == QLatin1String("notification"))
            emitFromService(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"));
        else
            Form1->Close();
        processEvents();

        if (how != QLatin1String("close"))
            VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Close")).size(), 1, 10000);
        notificationsRoundTrip();
        if (alarm) {
            QTRY_COMPARE_WITH_TIMEOUT(notifications->events(QStringLiteral("CloseNotification")).size(), 1, 10000);
            const QJsonObject closed = notifications->events(QStringLiteral("CloseNotification")).constFirst();
            QCOMPARE(uint(closed.value("id").toInt()), id);
            // Told by its own name, not by the one any service may take.
            QCOMPARE(str(closed, "destination"), notifications->uniqueName());
        } else {
            // A count that never reached the alarm never notifies.
            QVERIFY(notifications->events(QStringLiteral("Notify")).isEmpty());
        }
        VERIFY_NO_ERROR_BOX();
    }

    void failedAlarmStillNotifies_data()
    {
        QTest::addColumn<QString>("clip"); // a file name in the clip directory, or "random" for a file of random bytes
        QTest::newRow("missing") << "gone.webm";
        QTest::newRow("not a clip") << "random";
        // Notification bodies may be read as markup: the name must come through as it stands.
        QTest::newRow("missing, markup in its name") << "<b>tea</b> & toast.webm";
    }

    void failedAlarmStillNotifies()
    {
        QFETCH(QString, clip);
        startServices({QStringLiteral("notifications")});
        const QString path = clip == QLatin1String("random") ? clips.randomBytes : clipDir.filePath(clip);
        CREATE_READY(*fx, path);
        start(QStringLiteral("1"));
        tick();
        const QStringList shown = errorBoxes();
        QCOMPARE(shown.size(), 1);
        VERIFY_COUNTING(1); // the count runs on past the box

        const QJsonObject n = notified();
        QCOMPARE(str(n, "summary"), "Time is up");
        // The reason the box gives, after the clip's name.
        QCOMPARE(str(n, "body"),
                 (QFileInfo(path).fileName() + " cannot be played: " + shown.constFirst()).toHtmlEscaped());
        const QJsonObject hints = n.value("hints").toObject();
        // The program rings the desktop's alarm sound itself.
        QVERIFY(!hints.contains("sound-name"));
        QCOMPARE(hints.value("suppress-sound").toBool(), true);
        QCOMPARE(hints.value("urgency").toInt(), 2);

        closeErrorBoxes();
        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(
            standIn(QStringLiteral("notifications"))->events(QStringLiteral("CloseNotification")).size(), 1, 10000);
    }

    void onlyTheServiceSpeaksForItsNotification_data()
    {
        QTest::addColumn<bool>("fromService"); // false: from another client on the bus
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("idOffset"); // added to our notification's id
        QTest::addColumn<QString>("text"); // the action's key, or the reason closed
        QTest::addColumn<bool>("stops");

        QTest::newRow("the service's Stop") << true << "ActionInvoked" << 0 << "default" << true;
        QTest::newRow("another client's Stop") << false << "ActionInvoked" << 0 << "default" << false;
        QTest::newRow("another client closing it") << false << "NotificationClosed" << 0 << "2" << false;
        QTest::newRow("another notification's action") << true << "ActionInvoked" << 1 << "default" << false;
        QTest::newRow("an action never offered") << true << "ActionInvoked" << 0 << "snooze" << false;
    }

    void onlyTheServiceSpeaksForItsNotification()
    {
        QFETCH(bool, fromService);
        QFETCH(QString, signal);
        QFETCH(int, idOffset);
        QFETCH(QString, text);
        QFETCH(bool, stops);
        startServices({QStringLiteral("notifications")});
        StandIn *notifications = standIn(QStringLiteral("notifications"));
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("1"));
        tick();
        VERIFY_ALARM();
        const uint id = uint(notified().value("id").toInt());
        QVERIFY(id != 0);
        // The answer to Notify has reached the program.
        QTRY_VERIFY_WITH_TIMEOUT(vcl::detail::notificationShown(*Form1->Notification1), 10000);

        if (fromService)
            emitFromService(signal, id + uint(idOffset), text);
        else
            emitFromOtherClient(signal, id + uint(idOffset), text);

        if (stops) {
            VERIFY_IDLE();
        } else {
            VERIFY_ALARM();
            QVERIFY(vcl::detail::notificationShown(*Form1->Notification1));
            click(Form1->Button1);
            VERIFY_IDLE();
        }
        // Either way the one shown is withdrawn.
        QTRY_COMPARE_WITH_TIMEOUT(notifications->events(QStringLiteral("CloseNotification")).size(), 1, 10000);
        QCOMPARE(uint(notifications->events(QStringLiteral("CloseNotification")).constFirst().value("id").toInt()), id);
    }

    void aNewServiceKeepsItsOwnNotifications_data()
    {
        QTest::addColumn<bool>("oldOneLives"); // false: it ended before the new one came
        QTest::newRow("restarted") << false;
        QTest::newRow("replaced") << true;
    }

    void aNewServiceKeepsItsOwnNotifications()
    {
        // The notification service goes while the alarm rings, or another
        // takes its name, and numbers its notifications from 1 again.
        QFETCH(bool, oldOneLives);
        startServices({QStringLiteral("notifications")});
        StandIn *old = standIn(QStringLiteral("notifications"));
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("1"));
        tick();
        VERIFY_ALARM();
        const uint id = uint(notified().value("id").toInt());
        QTRY_VERIFY_WITH_TIMEOUT(vcl::detail::notificationShown(*Form1->Notification1), 10000);

        if (!oldOneLives)
            old->stop();
        StandIn now(QStringLiteral("notifications"), sessionBus.address(), false,
                    oldOneLives ? QStringList{QStringLiteral("--replace")} : QStringList{});
        QVERIFY2(now.start(), qPrintable(now.reason()));
        if (oldOneLives)
            QTRY_COMPARE_WITH_TIMEOUT(old->events(QStringLiteral("lost")).size(), 1, 10000);
        // What the old one showed went with it.
        QTRY_VERIFY_WITH_TIMEOUT(!vcl::detail::notificationShown(*Form1->Notification1), 10000);
        VERIFY_ALARM();
        // Another program's notification gets the number ours had.
        QCOMPARE(notifyFromOtherProgram(), id);
        if (oldOneLives) {
            // The old one no longer speaks for the alarm.
            emitFromService(QStringLiteral("ActionInvoked"), id, QStringLiteral("default"), old->uniqueName());
            VERIFY_ALARM();
        }

        click(Form1->Button1);
        VERIFY_IDLE();
        // Anything sent at Stop has reached them by their answers.
        notificationsRoundTrip(now.uniqueName());
        QVERIFY(now.events(QStringLiteral("CloseNotification")).isEmpty());
        if (oldOneLives) {
            notificationsRoundTrip(old->uniqueName());
            QVERIFY(old->events(QStringLiteral("CloseNotification")).isEmpty());
        }

        // The next alarm is shown by the new one, as a notification of its own.
        start(QStringLiteral("1"));
        tick();
        VERIFY_ALARM();
        QTRY_COMPARE_WITH_TIMEOUT(now.events(QStringLiteral("Notify")).size(), 2, 10000);
        const QJsonObject again = now.events(QStringLiteral("Notify")).constLast();
        QCOMPARE(str(again, "sender"), QDBusConnection::sessionBus().baseService());
        QCOMPARE(again.value("replaces_id").toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(vcl::detail::notificationShown(*Form1->Notification1), 10000);
        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(now.events(QStringLiteral("CloseNotification")).size(), 1, 10000);
        const QJsonObject closed = now.events(QStringLiteral("CloseNotification")).constFirst();
        QCOMPARE(closed.value("id"), again.value("id"));
        QCOMPARE(str(closed, "destination"), now.uniqueName());
        QCOMPARE(old->events(QStringLiteral("Notify")).size(), 1);
        QVERIFY(old->events(QStringLiteral("CloseNotification")).isEmpty());
    }

    void anAnswerThatIsNoIdIsNoNotification_data()
    {
        QTest::addColumn<QString>("type"); // what the service answers Notify with
        QTest::newRow("string") << "s";
        QTest::newRow("int32") << "i";
        QTest::newRow("uint64") << "t";
        QTest::newRow("uint16") << "q";
    }

    void anAnswerThatIsNoIdIsNoNotification()
    {
        QFETCH(QString, type);
        auto service = std::make_unique<StandIn>(QStringLiteral("notifications"), sessionBus.address(), false,
                                                 QStringList{QStringLiteral("--answer"), type});
        QVERIFY2(service->start(), qPrintable(service->reason()));
        StandIn *notifications = service.get();
        standIns[QStringLiteral("notifications")] = std::move(service);
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("1"));
        tick();
        VERIFY_ALARM();
        QVERIFY(notified().value("id").toInt() != 0);
        // Its answer has come.
        notificationsRoundTrip();
        processEvents();
        QVERIFY(!vcl::detail::notificationShown(*Form1->Notification1));

        click(Form1->Button1);
        VERIFY_IDLE();
        notificationsRoundTrip();
        QVERIFY(notifications->events(QStringLiteral("CloseNotification")).isEmpty());
        VERIFY_NO_ERROR_BOX();
    }

    void aSignalToEndClosesTheWindow_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void aSignalToEndClosesTheWindow()
    {
        // The program's own loop, its alarm ringing, ended as a session's
        // end, kill or a terminal ends it: as if its window were closed.
        QFETCH(int, signal);
        startServices({QStringLiteral("portal"), QStringLiteral("notifications")});
        StandIn *portal = standIn(QStringLiteral("portal"));
        StandIn *notifications = standIn(QStringLiteral("notifications"));
        QProcess program;
        QTemporaryDir session;
        QVERIFY(session.isValid());
        program.setProcessEnvironment(sessionEnvironment(session));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--ring"), clips.video});
        QVERIFY(program.waitForStarted(10000));
        // Once the notification is shown and the loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(program.canReadLine() || program.state() == QProcess::NotRunning, 60000);
        QCOMPARE(program.readLine().trimmed(), QByteArray("ringing"));
        const uint id = uint(notified().value("id").toInt());
        QCOMPARE(portal->events(QStringLiteral("Inhibit")).size(), 1);

        ::kill(pid_t(program.processId()), signal);
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(notifications->events(QStringLiteral("CloseNotification")).size(), 1, 10000);
        QCOMPARE(uint(notifications->events(QStringLiteral("CloseNotification")).constFirst().value("id").toInt()), id);
        // Released by the program itself, not only dropped as it left.
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Close")).size(), 1, 10000);
        QCOMPARE(str(portal->events(QStringLiteral("Close")).constFirst(), "handle"),
                 str(portal->events(QStringLiteral("Inhibit")).constFirst(), "handle"));
    }

    void theEndWinsOverTheClipOpening_data()
    {
        // "pipe": a named pipe whose writer never writes; "video": a clip that opens
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("signal"); // 0: the window is closed
        QTest::newRow("closed, a pipe never written") << "pipe" << 0;
        QTest::newRow("SIGTERM, a pipe never written") << "pipe" << int(SIGTERM);
        QTest::newRow("SIGINT, a pipe never written") << "pipe" << int(SIGINT);
        QTest::newRow("SIGHUP, a pipe never written") << "pipe" << int(SIGHUP);
        // Ended just after the Open began: the clip would have opened.
        QTest::newRow("closed, a clip that opens") << "video" << 0;
        QTest::newRow("SIGTERM, a clip that opens") << "video" << int(SIGTERM);
    }

    void theEndWinsOverTheClipOpening()
    {
        // The alarm's Open waits for its clip in a loop of its own, which a
        // request to close lets through. The program then ends: no box, no
        // notification and no desktop alarm sound may come after the window
        // has withdrawn what it showed.
        QFETCH(QString, clip);
        QFETCH(int, signal);
        startServices({QStringLiteral("notifications")});
        StandIn *notifications = standIn(QStringLiteral("notifications"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The desktop's alarm sound, where the program looks for it.
        const QString data = dir.filePath(QStringLiteral("data"));
        QVERIFY(writeAlarmTheme(data, QStringLiteral("alarm-clock-elapsed.wav"), toneWav(1.0)));
        const QString sound = data + QStringLiteral("/sounds/freedesktop/stereo/alarm-clock-elapsed.wav");
        QVERIFY(QFileInfo(sound).isFile());
        const QByteArray dataDirs = qgetenv("XDG_DATA_DIRS");
        const QByteArray dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data));
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("nothing"))));
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_DIRS", dataDirs);
            qputenv("XDG_DATA_HOME", dataHome);
        });
        QString path = clips.video;
        // Opens the pipe for writing as soon as a reader comes, then writes nothing.
        QProcess writer;
        if (clip == QLatin1String("pipe")) {
            path = dir.filePath(QStringLiteral("pipe.webm"));
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
            writer.start(QStringLiteral("sh"),
                         {QStringLiteral("-c"), QStringLiteral("exec sleep 60 >\"$1\""), QStringLiteral("sh"), path});
            QVERIFY(writer.waitForStarted(10000));
        }
        CREATE_READY(*fx, path);
        start(QStringLiteral("1"));

        // As a session starts it, whatever started the suite ignored.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        struct sigaction before {};
        if (signal != 0)
            QVERIFY(::sigaction(signal, &dfl, &before) == 0);
        const auto undo = qScopeGuard([&] {
            if (signal != 0)
                ::sigaction(signal, &before, nullptr);
        });
        // As the program's own application object has it: only the main
        // window's close ends the loop (else the last window closing posts a
        // quit of its own, which would end every loop after this one at once).
        const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
        QGuiApplication::setQuitOnLastWindowClosed(false);
        const auto unquit = qScopeGuard([&] { QGuiApplication::setQuitOnLastWindowClosed(quitOnLast); });
        // In the program's own loop: the alarm's tick, and the end as soon
        // as its Open waits (the next event its wait takes).
        bool ended = false;
        QTimer::singleShot(0, [&] {
            QTimer::singleShot(0, [&] {
                ended = true;
                if (signal != 0)
                    ::raise(signal);
                else
                    Form1->Close();
            });
            Form1->Timer1->Timer();
        });
        // Only there to end a loop that would not.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, [] { QCoreApplication::quit(); });
        guard.start(60000);
        QElapsedTimer run;
        run.start();
        vcl::Application->Run();
        QVERIFY2(guard.isActive(), "the program's loop did not end");
        QVERIFY(ended);
        // The end did not wait out the Open's own limit.
        QVERIFY2(run.elapsed() < 9000, qPrintable(QString::number(run.elapsed()) + " ms"));

        processEvents(200);
        notificationsRoundTrip();
        const QList<QJsonObject> notified = notifications->events(QStringLiteral("Notify"));
        QVERIFY2(notified.isEmpty(),
                 notified.isEmpty() ? "" : QJsonDocument(notified.constFirst()).toJson().constData());
        VERIFY_NO_ERROR_BOX();
        QCOMPARE(openOn(sound), 0);
        QVERIFY(!Form1->MediaPlayer1->IsOpen());
    }

    void servicesThatNeverAnswer()
    {
        // The portal and the notification service take the calls and never
        // answer (the bus's own limit is 25 s); GNOME's session manager is there.
        startServices({QStringLiteral("portal"), QStringLiteral("notifications")},
                      {QStringLiteral("portal"), QStringLiteral("notifications")});
        startServices({QStringLiteral("gnome")});
        StandIn *portal = standIn(QStringLiteral("portal"));
        StandIn *gnome = standIn(QStringLiteral("gnome"));
        CREATE_READY(*fx, clips.video);
        start(QStringLiteral("1"));
        QTRY_COMPARE_WITH_TIMEOUT(portal->events(QStringLiteral("Inhibit")).size(), 1, 10000);

        // The alarm is not held up by the notification nobody answers.
        QElapsedTimer alarm;
        alarm.start();
        tick();
        const qint64 tickMs = alarm.elapsed();
        VERIFY_ALARM();
        QVERIFY2(tickMs < 10000, qPrintable(QString::number(tickMs) + " ms"));
        QTRY_COMPARE_WITH_TIMEOUT(standIn(QStringLiteral("notifications"))->events(QStringLiteral("Notify")).size(), 1,
                                  10000);

        // The window goes on answering meanwhile.
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);

        // The portal is passed over for the next service.
        QTRY_COMPARE_WITH_TIMEOUT(gnome->events(QStringLiteral("Inhibit")).size(), 1, 20000);

        click(Form1->Button1);
        VERIFY_IDLE();
        QTRY_COMPARE_WITH_TIMEOUT(gnome->events(QStringLiteral("Uninhibit")).size(), 1, 10000);
        // The request the portal may have made all the same is closed too.
        QCOMPARE(portal->events(QStringLiteral("Close")).size(), 1);
        QCOMPARE(str(portal->events(QStringLiteral("Close")).constFirst(), "handle"),
                 str(portal->events(QStringLiteral("Inhibit")).constFirst(), "handle"));
    }

    void killedWhileHolding_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("sees"); // what the service notices when the program is gone
        QTest::newRow("portal") << "portal"
                                << "vanished";
        QTest::newRow("GNOME") << "gnome"
                               << "vanished";
        QTest::newRow("power manager") << "pm"
                                       << "vanished";
        QTest::newRow("logind") << "logind"
                                << "released";
    }

    void killedWhileHolding()
    {
        QFETCH(QString, service);
        QFETCH(QString, sees);
        startServices({service});
        StandIn *s = standIn(service);
        // The program's unit in a process of its own, counting.
        QProcess program;
        // A session's own directories; what the killed program leaves in
        // them goes with them.
        QTemporaryDir session;
        QVERIFY(session.isValid());
        program.setProcessEnvironment(sessionEnvironment(session));
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--count"), clips.video});
        QVERIFY(program.waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(s->events(QStringLiteral("Inhibit")).size(), 1, 20000);
        QVERIFY(s->events(sees).isEmpty());

        ::kill(pid_t(program.processId()), SIGKILL);
        QVERIFY(program.waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(s->events(sees).size(), 1, 10000);
        QCOMPARE(str(s->events(sees).constFirst(), "sender"),
                 str(s->events(QStringLiteral("Inhibit")).constFirst(), "sender"));
    }
};

// With --count CLIP: the real window, counting down to CLIP, until killed.
int countUntilKilled(int argc, char **argv)
{
    QApplication app(argc, argv);
    FormFixture fx;
    if (!fx.createWithClip(QString::fromLocal8Bit(argv[2])))
        return 1;
    start(QStringLiteral("5"));
    return app.exec();
}

// With --ring CLIP: the real window with its alarm ringing for CLIP, in the
// application's own loop; prints "ringing" once the notification is shown.
int ringUntilEnded(int argc, char **argv)
{
    // As a session starts it, whatever started the suite ignored.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    QApplication app(argc, argv);
    FormFixture fx;
    if (!fx.createWithClip(QString::fromLocal8Bit(argv[2])))
        return 1;
    alarm();
    if (!ClipPlaying || !QTest::qWaitFor([] { return vcl::detail::notificationShown(*Form1->Notification1); }, 30000))
        return 2;
    std::puts("ringing");
    std::fflush(stdout);
    vcl::Application->Run();
    return 0;
}

// Its own main: it is also the program its tests start and kill, and private
// buses run around the whole suite.
int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--count") == 0)
        return countUntilKilled(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--ring") == 0)
        return ringUntilEnded(argc, argv);
    // Buses of our own, before anything could reach for the machine's.
    startPrivateBuses(sessionBus, systemBus);
    const int result = runSuite<TestSession>(argc, argv);
    systemBus.stop();
    sessionBus.stop();
    return result;
}

#include "tst_session.moc"
