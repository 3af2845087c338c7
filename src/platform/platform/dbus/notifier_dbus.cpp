// Desktop notifications on Linux: the freedesktop notification service (org.freedesktop.Notifications) on the
// session bus, through Qt D-Bus. Every call is asynchronous; reaching the session bus, which can block (a bus that
// accepts the connection and never answers), happens once on a thread of its own. Once the bus is reached, the
// service's name is followed on it (NameOwnerChanged), so that the notifier learns when a server comes or goes.
#include "platform/blocking_call_thread.h"
#include "platform/desktop_notifier.h"
#include "platform/memory.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMetaObject>
#include <QTimer>
#include <QVariantMap>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tavrel {

namespace {

const QString service_name = QStringLiteral("org.freedesktop.Notifications");
const QString service_path = QStringLiteral("/org/freedesktop/Notifications");
const QString bus_name = QStringLiteral("org.freedesktop.DBus");
const QString bus_path = QStringLiteral("/org/freedesktop/DBus");
// Calls kept while the session bus is being reached (a bus that never answers keeps them for good); beyond them the
// oldest fails.
constexpr std::size_t connecting_call_limit = 16;
// After a large answer is handled, how long until the heap's free memory is given back: Qt's bus thread lets go
// of its own copy of the answer a moment after handing it over (trimmed at once, 2 of 6 runs kept 39 MB).
constexpr std::chrono::seconds release_delay{1};
// Names of the bus's list of services it can start that are looked at; a desktop offers a few hundred.
constexpr qsizetype activatable_names_limit = 10000;

// The first `limit` strings of the answer's first argument, copied out of the answer, which may be large.
QStringList first_strings(const QDBusMessage& reply, qsizetype limit) {
    const QStringList all = reply.arguments().value(0).toStringList();
    return all.mid(0, std::min(all.size(), limit));
}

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

    // The answer is hostile: a server may list any number of capabilities. Only the first few are handed on, and
    // the memory the whole answer took is given back to the system once it is gone.
    void get_capabilities(std::function<void(const QStringList&)> answered, Failed failed) override {
        call({service_method(QStringLiteral("GetCapabilities")),
              [answered = std::move(answered)](const QDBusMessage& reply) {
                  answered(first_strings(reply, notification_capabilities_limit));
              },
              std::move(failed), true});
    }

    void notify(const DesktopNotification& n, std::function<void()> answered, Failed failed) override {
        const QVariantMap hints{{QStringLiteral("desktop-entry"), n.desktop_entry}};
        QDBusMessage message = service_method(QStringLiteral("Notify"));
        message.setArguments({n.app_name, 0u, n.icon, n.summary, n.body, QStringList{}, hints, n.timeout_ms});
        call(
            {message, [answered = std::move(answered)](const QDBusMessage&) { answered(); }, std::move(failed), false});
    }

    void watch(std::function<void()> appeared, Failed gone) override {
        appeared_ = std::move(appeared);
        gone_ = std::move(gone);
    }

private:
    struct Call {
        QDBusMessage message;
        std::function<void(const QDBusMessage&)> answered;
        Failed failed;
        bool large_answer = false; // give the heap's free memory back once the answer is gone
    };
    // What the connecting thread shares with this object: the object, until it is destroyed.
    struct Connecting {
        std::mutex mutex;
        DBusNotificationService* owner = nullptr;
        std::atomic<bool> done{false};
    };
    enum class Bus { unknown, connecting, connected, missing };

    static QDBusMessage service_method(const QString& method) {
        return QDBusMessage::createMethodCall(service_name, service_path, service_name, method);
    }

    void call(Call c) {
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
            if (waiting_.size() >= connecting_call_limit) {
                Call oldest = std::move(waiting_.front());
                waiting_.erase(waiting_.begin());
                oldest.failed(QStringLiteral("the session bus did not answer"));
            }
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
            follow_service();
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
        // The notifier's own limit comes first; the bus's, a little later, only lets go of the pending call.
        const auto watcher =
            new QDBusPendingCallWatcher(bus_->asyncCall(c.message, int(answer_limit_.count()) + 1000), this);
        if (c.large_answer)
            connect(watcher, &QObject::destroyed,
                    [] { QTimer::singleShot(release_delay, [] { release_free_memory(); }); });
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

    // Follows the service's name from now on. A server that leaves is gone for the notifier only when the bus
    // cannot start another on demand (no service file offers one): where it can, the next call starts one.
    void follow_service() {
        const auto watcher =
            new QDBusServiceWatcher(service_name, *bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& new_owner) {
                    ++owner_changes_;
                    if (!new_owner.isEmpty()) {
                        if (appeared_)
                            appeared_();
                        return;
                    }
                    const std::uint64_t left_at = owner_changes_;
                    const auto report = [this, left_at] {
                        // A server that came meanwhile makes the departure old news.
                        if (owner_changes_ == left_at && gone_)
                            gone_(QStringLiteral("the notification service left the session bus"));
                    };
                    send({QDBusMessage::createMethodCall(bus_name, bus_path, bus_name,
                                                         QStringLiteral("ListActivatableNames")),
                          [report](const QDBusMessage& reply) {
                              if (!first_strings(reply, activatable_names_limit).contains(service_name))
                                  report();
                          },
                          [report](const QString&) { report(); }, true});
                });
    }

    std::chrono::milliseconds answer_limit_;
    Bus bus_state_ = Bus::unknown;
    std::optional<QDBusConnection> bus_;
    QString bus_failure_;
    std::vector<Call> waiting_;
    std::function<void()> appeared_;
    Failed gone_;
    std::uint64_t owner_changes_ = 0;
    std::shared_ptr<Connecting> connecting_ = std::make_shared<Connecting>();
    std::unique_ptr<BlockingCallThread> connector_;
};

} // namespace

std::unique_ptr<Notifier> make_desktop_notifier(const QString& app_name, const QString& desktop_id) {
    return std::make_unique<DesktopNotifier>(std::make_unique<DBusNotificationService>(notification_answer_limit),
                                             app_name, desktop_id);
}

} // namespace tavrel
