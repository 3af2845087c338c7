// Desktop notifications through a notification service that answers later: its capabilities are asked before the
// first notification and again whenever another server may have taken the service over; every call must be
// answered within a limit. A call that fails or goes unanswered, or a server that leaves with none to follow,
// makes the notifier wait for the service (one report) until a server answers again (one more). The service
// itself (D-Bus on Linux) is a backend.
#pragma once

#include "platform/notifier.h"

#include <QStringList>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>

namespace tavrel {

// One notification as the desktop's notification service takes it.
struct DesktopNotification {
    QString app_name;
    QString icon; // an icon name: the desktop entry's
    QString summary;
    QString body;          // escaped where the service reads markup
    QString desktop_entry; // the desktop entry's name, without ".desktop"
    int timeout_ms = -1;   // -1: the service's default
};

// The service's calls. Each answers on the interface thread through one of its two callbacks, or never; a
// callback may come from inside the call itself (a service that cannot be reached at all).
class NotificationService {
public:
    using Failed = std::function<void(const QString& why)>;
    virtual ~NotificationService() = default;
    // `capabilities` holds at most the first notification_capabilities_limit entries of the service's answer.
    virtual void get_capabilities(std::function<void(const QStringList& capabilities)> answered, Failed failed) = 0;
    virtual void notify(const DesktopNotification& notification, std::function<void()> answered, Failed failed) = 0;
    // Called once, before any call. From the first call on, wherever the service can be followed (a session bus
    // was reached), on the interface thread: `appeared` each time a server takes the service over, `gone(why)` each
    // time its server leaves and no other can be started by the desktop on demand.
    virtual void watch(std::function<void()> appeared, Failed gone) = 0;
};

// How long the service may take to answer a call, reaching the session bus included.
inline constexpr std::chrono::milliseconds notification_answer_limit{5000};
// The longest body sent, in UTF-16 code units; longer ones are cut (event names come from a remote document).
inline constexpr qsizetype notification_body_limit = 1000;
// Notifications kept while the service's capabilities are asked; beyond them the oldest are dropped.
inline constexpr std::size_t notification_pending_limit = 16;
// Entries of the service's capabilities looked at: a service lists about ten; the answer comes from outside.
inline constexpr qsizetype notification_capabilities_limit = 64;

// `&`, `<` and `>` as the entities a markup reader shows as those characters.
QString escape_body_markup(const QString& text);

class DesktopNotifier final : public Notifier {
    Q_OBJECT
public:
    DesktopNotifier(std::unique_ptr<NotificationService> service, QString app_name, QString desktop_id,
                    std::chrono::milliseconds answer_limit = notification_answer_limit);
    ~DesktopNotifier() override;

    void notify(const QString& summary, const QString& body) override;

private:
    // idle: the capabilities of the service's present server are not known; asking: they are asked, and
    // notifications are kept meanwhile; ready: notifications are sent; waiting: the service failed or left, and
    // the notifier waits for a server to take it over.
    enum class State { idle, asking, ready, waiting };
    struct Pending {
        QString summary;
        QString body;
    };

    void keep(Pending notification);
    void ask_capabilities();
    void send(const Pending& notification);
    // Marks a call as under way and fails everything when it is still unanswered at the limit; returns its id.
    std::uint64_t start_call();
    // True when the call was still waited for (and is not any more).
    bool end_call(std::uint64_t id);
    void fail(const QString& why);
    void server_appeared();

    QString app_name_;
    QString desktop_id_;
    std::chrono::milliseconds answer_limit_;
    State state_ = State::idle;
    bool reported_ = false; // unavailable was emitted, and available_again has not followed yet
    bool server_came_ = false; // a server took the service over while the capabilities were asked
    bool markup_ = false;
    std::deque<Pending> pending_;
    std::set<std::uint64_t> waiting_;
    std::uint64_t last_call_ = 0;
    // Last, so that it goes first: no answer reaches a half-destroyed notifier.
    std::unique_ptr<NotificationService> service_;
};

} // namespace tavrel
