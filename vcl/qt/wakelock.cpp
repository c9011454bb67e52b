#include "vcl/wakelock.h"

#include "private/desktopbus.h"
#include "private/qtsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <utility>

namespace vcl {

namespace {

// What each desktop offers, in the order asked: the portal (sandboxed or
// not, GNOME and KDE forward it to their own), GNOME's session manager,
// the power manager of KDE and Xfce, and logind for every other session.
enum class Service { Portal, GnomeSession, PowerManagement, Logind, Count, None = Count };

// Each service answers within milliseconds when it is there; one that has
// not answered by then is passed over for the next.
constexpr int CallTimeoutMs = 5000;

// The portal's and GNOME's flag for suspend.
constexpr uint InhibitSuspend = 4;

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalRequest = QStringLiteral("org.freedesktop.portal.Request");

// Where GNOME's session manager and the power manager take both Inhibit
// and its undoing.
struct Address {
    const char *service;
    const char *path;
    const char *interface;
};
constexpr Address GnomeSessionManager{"org.gnome.SessionManager", "/org/gnome/SessionManager",
                                      "org.gnome.SessionManager"};
constexpr Address PowerManagementInhibit{"org.freedesktop.PowerManagement", "/org/freedesktop/PowerManagement/Inhibit",
                                         "org.freedesktop.PowerManagement.Inhibit"};

QDBusMessage methodCall(const Address &at, const char *method)
{
    return QDBusMessage::createMethodCall(QLatin1String(at.service), QLatin1String(at.path),
                                          QLatin1String(at.interface), QLatin1String(method));
}

// An inhibition a service granted: what it takes to end it again.
struct Inhibition {
    Service service = Service::None;
    QString handle;             // the portal's request object
    uint cookie = 0;            // GNOME's and the power manager's
    QDBusUnixFileDescriptor fd; // logind's: the request lasts as long as it is open
};

QDBusConnection busFor(Service s)
{
    return s == Service::Logind ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
}

// The portal names the request object after the caller and a token of its
// choosing, so it can be closed even when the answer never came.
QString portalHandle(const QDBusConnection &bus, const QString &token)
{
    QString sender = bus.baseService();
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

QDBusMessage inhibitCall(Service s, const QString &reason, const QString &token)
{
    switch (s) {
    case Service::Portal: {
        QDBusMessage m = QDBusMessage::createMethodCall(
            PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Inhibit"), QStringLiteral("Inhibit"));
        const QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("reason"), reason}};
        m << QString() << InhibitSuspend << options;
        return m;
    }
    case Service::GnomeSession: {
        QDBusMessage m = methodCall(GnomeSessionManager, "Inhibit");
        m << desktop::appId() << uint(0) << reason << InhibitSuspend;
        return m;
    }
    case Service::PowerManagement: {
        QDBusMessage m = methodCall(PowerManagementInhibit, "Inhibit");
        m << desktop::appName() << reason;
        return m;
    }
    case Service::Logind:
    default: {
        // "idle" in block mode stops the suspend that comes of idleness and
        // nothing else: a "sleep" lock would block the user's own suspend
        // as well, and in delay mode it would only put it off for seconds.
        QDBusMessage m = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
            QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
        m << QStringLiteral("idle") << desktop::appName() << reason << QStringLiteral("block");
        return m;
    }
    }
}

// The inhibition a reply grants; Service::None when it grants none.
Inhibition inhibitionIn(Service s, const QDBusMessage &reply, const QString &handle)
{
    Inhibition inhibition;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return inhibition;
    const QVariant value = reply.arguments().constFirst();
    switch (s) {
    case Service::Portal:
        if (value.canConvert<QDBusObjectPath>()) {
            inhibition.handle = value.value<QDBusObjectPath>().path();
            if (inhibition.handle.isEmpty())
                inhibition.handle = handle;
            inhibition.service = s;
        }
        break;
    case Service::GnomeSession:
    case Service::PowerManagement:
        if (value.metaType() == QMetaType::fromType<uint>()) {
            inhibition.cookie = value.toUInt();
            inhibition.service = s;
        }
        break;
    case Service::Logind:
        if (value.canConvert<QDBusUnixFileDescriptor>()) {
            inhibition.fd = value.value<QDBusUnixFileDescriptor>();
            if (inhibition.fd.isValid())
                inhibition.service = s;
        }
        break;
    default:
        break;
    }
    return inhibition;
}

void closePortalRequest(const QString &handle)
{
    QDBusMessage m = QDBusMessage::createMethodCall(PortalService, handle, PortalRequest, QStringLiteral("Close"));
    m.setAutoStartService(false); // a portal that is not running holds nothing
    QDBusConnection::sessionBus().send(m);
}

// A call that was sent and never answered may still have been carried out.
bool unanswered(const QDBusMessage &reply)
{
    const QString error = reply.errorName();
    return error == QLatin1String("org.freedesktop.DBus.Error.NoReply")
        || error == QLatin1String("org.freedesktop.DBus.Error.Timeout");
}

void withdraw(Inhibition inhibition)
{
    switch (inhibition.service) {
    case Service::Portal:
        closePortalRequest(inhibition.handle);
        break;
    case Service::GnomeSession: {
        QDBusMessage m = methodCall(GnomeSessionManager, "Uninhibit");
        m << inhibition.cookie;
        QDBusConnection::sessionBus().send(m);
        break;
    }
    case Service::PowerManagement: {
        QDBusMessage m = methodCall(PowerManagementInhibit, "UnInhibit");
        m << inhibition.cookie;
        QDBusConnection::sessionBus().send(m);
        break;
    }
    case Service::Logind:
        inhibition.fd = QDBusUnixFileDescriptor(); // closing it ends the lock
        break;
    default:
        break;
    }
}

} // namespace

struct TWakeLock::Impl : QObject {
    QString reason;
    bool wanted = false;
    // Counts Acquire and Release, so an answer knows whether it is still wanted.
    unsigned generation = 0;
    unsigned tokens = 0;
    Inhibition inhibition;
    // Portal requests asked for and not answered yet.
    QStringList pendingHandles;

    void attempt(int first, unsigned gen)
    {
        for (int i = first; i < int(Service::Count); ++i) {
            const Service s = Service(i);
            QDBusConnection bus = busFor(s);
            if (!bus.isConnected())
                continue;
            QString handle;
            const QString token = QStringLiteral("galvorin") + QString::number(++tokens);
            if (s == Service::Portal) {
                handle = portalHandle(bus, token);
                pendingHandles.append(handle);
            }
            auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(inhibitCall(s, reason, token), CallTimeoutMs),
                                                        this);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, s, i, gen, handle] {
                watcher->deleteLater();
                pendingHandles.removeOne(handle);
                const QDBusMessage reply = watcher->reply();
                Inhibition grant = inhibitionIn(s, reply, handle);
                if (s == Service::Portal && unanswered(reply))
                    closePortalRequest(handle); // it may have been made after all
                if (gen != generation) {
                    withdraw(std::move(grant));
                    return;
                }
                if (grant.service == Service::None) {
                    attempt(i + 1, gen);
                    return;
                }
                inhibition = std::move(grant);
            });
            return;
        }
    }
};

TWakeLock::TWakeLock(TComponent *AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>()) {}

TWakeLock::~TWakeLock()
{
    Release();
    for (const QString &handle : std::as_const(impl_->pendingHandles))
        closePortalRequest(handle);
}

void TWakeLock::Acquire(const String &Reason)
{
    if (impl_->wanted)
        return;
    impl_->wanted = true;
    impl_->reason = qt::str(Reason);
    impl_->attempt(0, ++impl_->generation);
}

void TWakeLock::Release()
{
    if (!impl_->wanted)
        return;
    impl_->wanted = false;
    ++impl_->generation;
    withdraw(std::exchange(impl_->inhibition, Inhibition{}));
}

} // namespace vcl
