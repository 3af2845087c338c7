// Desktop notifications on Linux: the freedesktop notification service (org.freedesktop.Notifications) on the
// session bus, through Qt D-Bus. Every call is asynchronous; reaching the session bus, which can block (a bus that
// accepts the connection and never answers), happens once on a thread of its own.
#include "platform/blocking_call_thread.h"
#include "platform/desktop_notifier.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMetaObject>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel {

namespace {

const QString service_name = QStringLiteral("org.freedesktop.Notifications");
const QString service_path = QStringLiteral("/org/freedesktop/Notifications");

class DBusNotificationService final : public QObject, public NotificationService {
public:
    explicit DBusNotificationService(std::chrono::milliseconds answer_limit) : answer_limit_(answer_limit) {}

    ~DBusNotificationService() override {
        {
            const std::lock_guard lock(connecting_->mutex);
            connecting_->owner = nullptr;
        }
        // A thread still inside the bus's connection is not waited for; it touches only the shared part.
        if (connector_ && !connecting_->done)
            connector_->give_up();
    }

    void get_capabilities(std::function<void(const QStringList&)> answered, Failed failed) override {
        call(
            QStringLiteral("GetCapabilities"), {},
            [answered = std::move(answered)](const QDBusMessage& reply) {
                answered(reply.arguments().value(0).toStringList());
            },
            std::move(failed));
    }

    void notify(const DesktopNotification& n, std::function<void()> answered, Failed failed) override {
        const QVariantMap hints{{QStringLiteral("desktop-entry"), n.desktop_entry}};
        call(
            QStringLiteral("Notify"), {n.app_name, 0u, n.icon, n.summary, n.body, QStringList{}, hints, n.timeout_ms},
            [answered = std::move(answered)](const QDBusMessage&) { answered(); }, std::move(failed));
    }

private:
    struct Call {
        QString method;
        QVariantList arguments;
        std::function<void(const QDBusMessage&)> answered;
        Failed failed;
    };
    // What the connecting thread shares with this object: the object, until it is destroyed.
    struct Connecting {
        std::mutex mutex;
        DBusNotificationService* owner = nullptr;
        std::atomic<bool> done{false};
    };
    enum class Bus { unknown, connecting, connected, missing };

    void call(const QString& method, QVariantList arguments, std::function<void(const QDBusMessage&)> answered,
              Failed failed) {
        Call c{method, std::move(arguments), std::move(answered), std::move(failed)};
        switch (bus_state_) {
        case Bus::connected:
            send(std::move(c));
            return;
        case Bus::missing:
            c.failed(bus_failure_);
            return;
        case Bus::unknown:
            connect_to_bus();
            [[fallthrough]];
        case Bus::connecting:
            waiting_.push_back(std::move(c));
            return;
        }
    }

    // The session bus is reached on a thread of its own: the first connection to it waits for the bus's answer,
    // without a limit. The result comes back to this object on the interface thread.
    void connect_to_bus() {
        bus_state_ = Bus::connecting;
        connecting_->owner = this;
        connector_ = std::make_unique<BlockingCallThread>();
        connector_->post([shared = connecting_] {
            const QDBusConnection bus = QDBusConnection::sessionBus();
            const bool connected = bus.isConnected();
            const QString why = connected ? QString() : bus.lastError().message();
            {
                const std::lock_guard lock(shared->mutex);
                if (DBusNotificationService* owner = shared->owner)
                    QMetaObject::invokeMethod(
                        owner, [owner, bus, connected, why] { owner->bus_reached(bus, connected, why); },
                        Qt::QueuedConnection);
            }
            shared->done = true;
        });
    }

    void bus_reached(const QDBusConnection& bus, bool connected, const QString& why) {
        if (connected) {
            bus_state_ = Bus::connected;
            bus_ = bus;
        } else {
            bus_state_ = Bus::missing;
            bus_failure_ = QStringLiteral("no session bus: ") + why;
        }
        std::vector<Call> calls = std::move(waiting_);
        waiting_.clear();
        for (Call& c : calls) {
            if (connected)
                send(std::move(c));
            else
                c.failed(bus_failure_);
        }
    }

    void send(Call c) {
        QDBusMessage message = QDBusMessage::createMethodCall(service_name, service_path, service_name, c.method);
        message.setArguments(c.arguments);
        // The notifier's own limit comes first; the bus's, a little later, only lets go of the pending call.
        const auto watcher =
            new QDBusPendingCallWatcher(bus_->asyncCall(message, int(answer_limit_.count()) + 1000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [answered = std::move(c.answered), failed = std::move(c.failed)](QDBusPendingCallWatcher* done) {
                    done->deleteLater();
                    const QDBusMessage reply = done->reply();
                    if (reply.type() == QDBusMessage::ReplyMessage)
                        answered(reply);
                    else
                        failed(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
                });
    }

    std::chrono::milliseconds answer_limit_;
    Bus bus_state_ = Bus::unknown;
    std::optional<QDBusConnection> bus_;
    QString bus_failure_;
    std::vector<Call> waiting_;
    std::shared_ptr<Connecting> connecting_ = std::make_shared<Connecting>();
    std::unique_ptr<BlockingCallThread> connector_;
};

} // namespace

std::unique_ptr<Notifier> make_desktop_notifier(const QString& app_name, const QString& desktop_id) {
    return std::make_unique<DesktopNotifier>(std::make_unique<DBusNotificationService>(notification_answer_limit),
                                             app_name, desktop_id);
}

} // namespace tavrel
