#include "vcl/notification.h"

#include "private/alarmsound.h"
#include "private/desktopbus.h"
#include "private/dispatch.h"
#include "private/notification.h"
#include "private/qtsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace vcl {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
// The action a click on the notification runs.
const QString DefaultAction = QStringLiteral("default");
constexpr uchar UrgencyCritical = 2;

// To the connection that showed it: another service that has taken the name
// since may have given the same id to someone else's notification.
QDBusMessage closeCall(const QString &server, uint id)
{
    QDBusMessage m = QDBusMessage::createMethodCall(server, Path, Interface, QStringLiteral("CloseNotification"));
    m << id;
    m.setAutoStartService(false);
    return m;
}

} // namespace

class NotificationImpl : public QObject {
    Q_OBJECT
public:
    explicit NotificationImpl(TNotification *owner) : owner_(owner) {}

    bool wanted = false;
    // Counts Show and Withdraw, so an answer knows whether it is still wanted.
    unsigned generation = 0;
    // The notification shown, and the connection (its unique name) of the
    // service showing it: only that one speaks for it, and is spoken to.
    uint id = 0;
    QString server;

    void subscribe()
    {
        if (subscribed_)
            return;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        subscribed_ = true;
        // Set up before the first Notify goes out, so no change of owner
        // after its answer can be missed.
        auto *owners = new QDBusServiceWatcher(Service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this, &NotificationImpl::ownerChanged);
        // Any sender: whether it is the service is checked for each signal,
        // against the one that answered our call.
        bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString, QDBusMessage)));
        bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint, QDBusMessage)));
    }

    void close()
    {
        if (id != 0 && !server.isEmpty())
            QDBusConnection::sessionBus().send(closeCall(server, id));
        forget();
    }

    void forget()
    {
        id = 0;
        server.clear();
    }

public slots:
    void actionInvoked(uint which, const QString &key, const QDBusMessage &message)
    {
        if (!wanted || which == 0 || which != id || message.service() != server || key != DefaultAction)
            return;
        if (owner_->OnAction)
            Dispatch([this] { owner_->OnAction(owner_); });
    }

    void notificationClosed(uint which, uint, const QDBusMessage &message)
    {
        if (which == 0 || which != id || message.service() != server)
            return;
        forget();
        wanted = false;
    }

    // The service that showed ours went, or gave its name to another: what
    // it showed is gone with it, and its id means nothing to the new one.
    void ownerChanged(const QString &, const QString &oldOwner, const QString &)
    {
        if (server.isEmpty() || oldOwner != server)
            return;
        forget();
        wanted = false;
    }

private:
    TNotification *owner_;
    bool subscribed_ = false;
};

struct TNotification::Impl : NotificationImpl {
    using NotificationImpl::NotificationImpl;
    AlarmSound sound;
};

TNotification::TNotification(TComponent *AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>(this)) {}

TNotification::~TNotification()
{
    Withdraw();
}

void TNotification::Show(const String &Title, const String &Body, const String &SoundName)
{
    // The window has withdrawn what it showed as it closed; one shown now
    // would stay, and its sound ring, after the program has gone.
    if (Ending())
        return;
    // Rung here whether or not a desktop shows the notification; a desktop
    // that plays sounds itself (few do) is asked for silence, so that it
    // does not ring twice.
    if (SoundName.empty())
        impl_->sound.Stop();
    else
        impl_->sound.Start(qt::str(SoundName));
    impl_->subscribe();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    impl_->wanted = true;
    const unsigned gen = ++impl_->generation;

    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(UrgencyCritical)},
                      {QStringLiteral("desktop-entry"), desktop::appId()}};
    hints.insert(QStringLiteral("suppress-sound"), true);
    // One still shown is replaced where it is shown; a first one goes to
    // whoever holds the name, and its answer says who that is.
    const bool replacing = impl_->id != 0 && !impl_->server.isEmpty();
    QDBusMessage call = QDBusMessage::createMethodCall(replacing ? impl_->server : Service, Path, Interface,
                                                       QStringLiteral("Notify"));
    // The body may be read as markup, and no server shows an escaped text
    // wrong that does; the title never is.
    call << desktop::appName() << (replacing ? impl_->id : 0u) << desktop::appId() << qt::str(Title)
         << qt::str(Body).toHtmlEscaped() << QStringList{DefaultAction, qt::str(actionCaption_)} << hints
         << int(0); // never expires
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), impl_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, impl_.get(), [this, watcher, gen] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            // Not shown; one it was to replace stands.
            return;
        }
        // An id is a uint32 and never 0; any other answer is no
        // notification, and nothing is ever closed for it.
        const bool valid = reply.signature() == QLatin1String("u");
        const uint id = valid ? reply.arguments().constFirst().toUInt() : 0;
        const QString server = reply.service();
        if (gen == impl_->generation) {
            impl_->id = id;
            impl_->server = id != 0 ? server : QString();
        } else if (id != 0 && !(impl_->wanted && id == impl_->id && server == impl_->server)) {
            // Withdrawn, or replaced by a later one, before it was shown.
            QDBusConnection::sessionBus().send(closeCall(server, id));
        }
    });
}

void TNotification::Withdraw()
{
    impl_->sound.Stop();
    if (!impl_->wanted && impl_->id == 0)
        return;
    impl_->wanted = false;
    ++impl_->generation;
    impl_->close();
}

namespace detail {

struct NotificationAccess {
    static bool shown(const TNotification &n) { return n.impl_->wanted && n.impl_->id != 0; }
};

bool notificationShown(const TNotification &notification)
{
    return NotificationAccess::shown(notification);
}

} // namespace detail

} // namespace vcl

#include "notification.moc"
