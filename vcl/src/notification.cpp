#include "vcl/notification.h"

#include "private/desktopbus.h"
#include "private/dispatch.h"
#include "private/qtsupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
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

QDBusMessage closeCall(uint id)
{
    QDBusMessage m = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("CloseNotification"));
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
    // The notification shown, and the connection of the service showing it:
    // only that one speaks for it.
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
        // Any sender: whether it is the service is checked for each signal,
        // against the one that answered our call.
        bus.connect(QString(), Path, Interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(actionInvoked(uint, QString, QDBusMessage)));
        bus.connect(QString(), Path, Interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(notificationClosed(uint, uint, QDBusMessage)));
    }

    void close()
    {
        if (id != 0)
            QDBusConnection::sessionBus().send(closeCall(id));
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
        id = 0;
        server.clear();
        wanted = false;
    }

private:
    TNotification *owner_;
    bool subscribed_ = false;
};

struct TNotification::Impl : NotificationImpl {
    using NotificationImpl::NotificationImpl;
};

TNotification::TNotification(TComponent *AOwner) : TComponent(AOwner), impl_(std::make_unique<Impl>(this)) {}

TNotification::~TNotification()
{
    Withdraw();
}

void TNotification::Show(const String &Title, const String &Body, const String &SoundName)
{
    impl_->subscribe();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    impl_->wanted = true;
    const unsigned gen = ++impl_->generation;

    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(UrgencyCritical)},
                      {QStringLiteral("desktop-entry"), desktop::appId()}};
    if (SoundName.empty())
        hints.insert(QStringLiteral("suppress-sound"), true); // the clip is sound enough
    else
        hints.insert(QStringLiteral("sound-name"), qt::str(SoundName));
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // The body may be read as markup, and no server shows an escaped text
    // wrong that does; the title never is.
    call << desktop::appName() << impl_->id << desktop::appId() << qt::str(Title)
         << qt::str(Body).toHtmlEscaped() << QStringList{DefaultAction, qt::str(actionCaption_)} << hints
         << int(0); // never expires
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), impl_.get());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, impl_.get(), [this, watcher, gen] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
            return;
        const uint id = reply.arguments().constFirst().toUInt();
        if (gen == impl_->generation) {
            impl_->id = id;
            impl_->server = reply.service();
        } else if (id != 0 && !(impl_->wanted && id == impl_->id)) {
            // Withdrawn, or replaced by a later one, before it was shown.
            QDBusConnection::sessionBus().send(closeCall(id));
        }
    });
}

void TNotification::Withdraw()
{
    if (!impl_->wanted && impl_->id == 0)
        return;
    impl_->wanted = false;
    ++impl_->generation;
    impl_->close();
}

bool TNotification::Shown() const
{
    return impl_->wanted && impl_->id != 0;
}

} // namespace vcl

#include "notification.moc"
