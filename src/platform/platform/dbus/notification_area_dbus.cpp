// The notification area on Linux and the other free desktops: a StatusNotifier host registered with the
// StatusNotifierWatcher on the session bus (swaybar, waybar, KDE's panel), which Qt uses when it finds one; or, for
// a program on X11, an XEmbed tray owning the _NET_SYSTEM_TRAY_Sn selection (trayer, tint2). The session bus is
// reached on a thread of its own, as a bus that takes the connection and never answers would block whoever asks.
#include "platform/blocking_call_thread.h"
#include "platform/notification_area.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

namespace tavrel {

namespace {

const QString watcher_service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcher_path = QStringLiteral("/StatusNotifierWatcher");
// How long the first look waits for the session bus, and how long any look waits for the watcher's answer.
constexpr std::chrono::milliseconds first_connection_wait{1000};
constexpr int answer_limit_ms = 1000;
// Screens whose XEmbed selection is looked at.
constexpr int max_screens = 8;

class FreeDesktopNotificationArea final : public NotificationArea {
public:
    FreeDesktopNotificationArea() {
        connector_.post([shared = connecting_] {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            const std::lock_guard lock(shared->mutex);
            shared->bus = bus;
            shared->changed.notify_all();
        });
    }

    ~FreeDesktopNotificationArea() override {
        const std::lock_guard lock(connecting_->mutex);
        if (!connecting_->bus)
            connector_.give_up(); // still inside the bus's first connection: not waited for
    }

    bool present() override { return status_notifier_host() || xembed_tray(); }

private:
    struct Connecting {
        std::mutex mutex;
        std::condition_variable changed;
        std::optional<QDBusConnection> bus;
    };

    // The session bus once reached; nothing while it is still being reached (waited for briefly the first time).
    std::optional<QDBusConnection> bus() {
        std::unique_lock lock(connecting_->mutex);
        const auto wait = waited_ ? std::chrono::milliseconds{0} : first_connection_wait;
        waited_ = true;
        if (!connecting_->changed.wait_for(lock, wait, [this] { return connecting_->bus.has_value(); }))
            return std::nullopt;
        if (!connecting_->bus->isConnected())
            return std::nullopt;
        return connecting_->bus;
    }

    // What Qt looks at: a watcher on the bus with a host registered. No service is started by asking.
    bool status_notifier_host() {
        const std::optional<QDBusConnection> session = bus();
        if (!session)
            return false;
        QDBusMessage get = QDBusMessage::createMethodCall(watcher_service, watcher_path,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get.setArguments({watcher_service, QStringLiteral("IsStatusNotifierHostRegistered")});
        get.setAutoStartService(false);
        const QDBusMessage reply = session->call(get, QDBus::Block, answer_limit_ms);
        return reply.type() == QDBusMessage::ReplyMessage &&
               reply.arguments().value(0).value<QDBusVariant>().variant().toBool();
    }

    // An XEmbed tray, which Qt uses on its X11 platform only: asked on the toolkit's own connection.
    static bool xembed_tray() {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return false;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
        if (!connection || xcb_connection_has_error(connection))
            return false;
        const int screens = std::min(xcb_setup_roots_length(xcb_get_setup(connection)), max_screens);
        for (int screen = 0; screen < screens; ++screen) {
            const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
            xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
                connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
                nullptr);
            if (!atom)
                continue;
            xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            const bool owned = owner && owner->owner != XCB_NONE;
            std::free(owner);
            std::free(atom);
            if (owned)
                return true;
        }
        return false;
    }

    std::shared_ptr<Connecting> connecting_ = std::make_shared<Connecting>();
    bool waited_ = false;
    BlockingCallThread connector_;
};

} // namespace

std::unique_ptr<NotificationArea> make_notification_area() {
    return std::make_unique<FreeDesktopNotificationArea>();
}

} // namespace tavrel
