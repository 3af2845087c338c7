// The notification area on Linux and the other free desktops: a StatusNotifier host registered with the
// StatusNotifierWatcher on the session bus (swaybar, waybar, KDE's panel), which Qt uses when it finds one; or, for
// a program on X11, an XEmbed tray owning the _NET_SYSTEM_TRAY_Sn selection (trayer, tint2). The session bus is
// reached, and asked the first time, on a thread of its own, as a bus that takes the connection and never answers
// would block whoever asks. Later looks, once a second during a tray mode, take the answer kept from the watcher's
// last reply: the watcher coming or going and its hosts registering or leaving ask again without waiting.
#include "platform/blocking_call_thread.h"
#include "platform/notification_area.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QObject>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrel {

namespace {

const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");
// How long the first look waits for the session bus and its first answer, and how long the watcher has to answer.
constexpr std::chrono::milliseconds first_connection_wait{2000};
constexpr int answer_limit_ms = 1000;
// Screens whose XEmbed selection is looked at.
constexpr int max_screens = 8;

QDBusMessage host_question() {
    QDBusMessage get = QDBusMessage::createMethodCall(watcher_service, watcher_path,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({watcher_service, QStringLiteral("IsStatusNotifierHostRegistered")});
    get.setAutoStartService(false); // no service is started by asking
    return get;
}

bool host_answer(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage &&
           reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
}

// Receives the watcher's signals, which the bus delivers to a slot only, and the news that the bus is reached, on the
// interface thread.
class WatcherSignals final : public QObject {
    Q_OBJECT
public:
    WatcherSignals(std::function<void()> changed, std::function<void()> connected)
        : changed_(std::move(changed)), connected_(std::move(connected)) {}
    void connected() { connected_(); }
public Q_SLOTS:
    void hosts_changed() { changed_(); }

private:
    std::function<void()> changed_, connected_;
};

class FreeDesktopNotificationArea final : public NotificationArea {
public:
    FreeDesktopNotificationArea() {
        connecting_->receiver = &signals_;
        connector_.post([shared = connecting_] {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            const bool host = bus.isConnected() && host_answer(bus.call(host_question(), QDBus::Block,
                                                                          answer_limit_ms));
            const std::lock_guard lock(shared->mutex);
            shared->bus = bus;
            shared->first_answer = host;
            shared->changed.notify_all();
            // The receiver lives while the area does: the area clears it under this lock before it goes.
            if (WatcherSignals* receiver = shared->receiver)
                QMetaObject::invokeMethod(receiver, [receiver] { receiver->connected(); }, Qt::QueuedConnection);
        });
    }

    ~FreeDesktopNotificationArea() override {
        const std::lock_guard lock(connecting_->mutex);
        connecting_->receiver = nullptr;
        if (!connecting_->bus)
            connector_.give_up(); // still inside the bus's first connection: not waited for
    }

    bool present() override { return status_notifier_host() || xembed_tray(); }

private:
    struct Connecting {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<QDBusConnection> bus;
        bool first_answer = false;
        WatcherSignals* receiver = nullptr;
    };

    // A StatusNotifier host as last heard of. The first look waits briefly for the bus and its first answer (taken
    // on the connector's thread); later looks never wait, and each asks again for the next look.
    bool status_notifier_host() {
        if (!session_ && !connect_session())
            return false;
        ask();
        return host_;
    }

    // Takes the bus once reached: at once on the interface thread when reached, or at a look before that.
    bool connect_session() {
        if (session_)
            return true;
        std::unique_lock lock(connecting_->mutex);
        const auto wait = waited_ ? std::chrono::milliseconds{0} : first_connection_wait;
        waited_ = true;
        if (!connecting_->changed.wait_for(lock, wait, [this] { return connecting_->bus.has_value(); }))
            return false;
        if (!connecting_->bus->isConnected())
            return false;
        session_ = connecting_->bus;
        host_ = connecting_->first_answer;
        lock.unlock();
        follow_watcher();
        ask(); // anything that changed between the first answer and following the watcher
        return true;
    }

    // The watcher coming, going or changing owner, and its hosts registering or leaving, each ask again.
    void follow_watcher() {
        watcher_ = std::make_unique<QDBusServiceWatcher>(watcher_service, *session_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged, watcher_.get(),
                         [this](const QString&, const QString&, const QString& owner) {
                             if (owner.isEmpty())
                                 host_ = false;
                             ask();
                         });
        for (const char* name : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            session_->connect(watcher_service, watcher_path, watcher_service, QString::fromLatin1(name),
                              &signals_, SLOT(hosts_changed()));
    }

    // One question at a time; its answer is kept for the next look. A change heard of while one is open asks again
    // once it is answered, as that answer may be from before the change.
    void ask() {
        if (asking_) {
            ask_again_ = true;
            return;
        }
        asking_ = true;
        auto* reply = new QDBusPendingCallWatcher(session_->asyncCall(host_question(), answer_limit_ms), &signals_);
        QObject::connect(reply, &QDBusPendingCallWatcher::finished, &signals_,
                         [this](QDBusPendingCallWatcher* answered) {
                             asking_ = false;
                             host_ = host_answer(answered->reply());
                             answered->deleteLater();
                             if (std::exchange(ask_again_, false))
                                 ask();
                         });
    }

    // An XEmbed tray, which Qt uses on its X11 platform only: asked on the toolkit's own connection. The selections'
    // names are looked up once; each look asks only for their owners, all requests sent before any answer is read.
    bool xembed_tray() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return false;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection || xcb_connection_has_error(connection))
            return false;
        if (!tray_selections_) {
            const int screens = std::min(xcb_setup_roots_length(xcb_get_setup(connection)), max_screens);
            std::vector<xcb_intern_atom_cookie_t> asked;
            for (int screen = 0; screen < screens; ++screen) {
                const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
                asked.push_back(
                    xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()));
            }
            tray_selections_.emplace();
            for (const xcb_intern_atom_cookie_t cookie : asked)
                if (xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, cookie, nullptr)) {
                    tray_selections_->push_back(atom->atom);
                    std::free(atom);
                }
        }
        std::vector<xcb_get_selection_owner_cookie_t> asked;
        for (const xcb_atom_t selection : *tray_selections_)
            asked.push_back(xcb_get_selection_owner(connection, selection));
        bool owned = false;
        for (const xcb_get_selection_owner_cookie_t cookie : asked) {
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(connection, cookie, nullptr);
            owned = owned || (owner && owner->owner != XCB_NONE);
            std::free(owner);
        }
        return owned;
    }

    std::shared_ptr<Connecting> connecting_ = std::make_shared<Connecting>();
    bool waited_ = false;
    std::optional<QDBusConnection> session_;
    bool host_ = false;
    bool asking_ = false;
    bool ask_again_ = false;
    WatcherSignals signals_{[this] { ask(); }, [this] { connect_session(); }};
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    std::optional<std::vector<xcb_atom_t>> tray_selections_;
    BlockingCallThread connector_;
};

} // namespace

std::unique_ptr<NotificationArea> make_notification_area() {
    return std::make_unique<FreeDesktopNotificationArea>();
}

} // namespace tavrel

#include "notification_area_dbus.moc"
