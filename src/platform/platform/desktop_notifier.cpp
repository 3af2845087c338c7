// Desktop notifications over an asynchronous notification service.
#include "desktop_notifier.h"

#include <QTimer>

#include <algorithm>

namespace tavrel {

namespace {

// Why the service failed, as the report shows it: one line of bounded length (the text comes from outside).
QString one_line(QString why) {
    constexpr qsizetype longest = 300;
    why = why.simplified();
    if (why.size() > longest) {
        qsizetype cut = longest;
        if (why.at(cut - 1).isHighSurrogate())
            --cut;
        why = why.left(cut) + QStringLiteral("…");
    }
    return why.isEmpty() ? QStringLiteral("no reason given") : why;
}

QString bounded_body(const QString& body) {
    if (body.size() <= notification_body_limit)
        return body;
    qsizetype cut = notification_body_limit;
    if (body.at(cut - 1).isHighSurrogate())
        --cut;
    return body.left(cut) + QStringLiteral("…");
}

} // namespace

QString escape_body_markup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QStringLiteral("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

DesktopNotifier::DesktopNotifier(std::unique_ptr<NotificationService> service, QString app_name, QString desktop_id,
                                 std::chrono::milliseconds answer_limit)
    : app_name_(std::move(app_name)), desktop_id_(std::move(desktop_id)), answer_limit_(answer_limit),
      service_(std::move(service)) {
    service_->watch([this] { server_appeared(); },
                    [this](const QString& why) {
                        if (state_ != State::waiting)
                            fail(why);
                    });
}

DesktopNotifier::~DesktopNotifier() = default;

// Notifications given while the service is away are not kept for its return: an alert tells of an event seconds
// or minutes ahead ("... will start in 20 seconds"), and shown late it says what is no longer true, while the
// activity log keeps every alert with its time. A notification given while waiting is rather the occasion to ask
// the service once more (the desktop may start a server on demand, or one came back unseen): it is kept for that
// one call, no longer than the answer limit, and sent if the service answers; so are those given meanwhile. One
// call at a time while waiting, and none without a notification or a server's arrival to prompt it.
void DesktopNotifier::notify(const QString& summary, const QString& body) {
    Pending notification{summary, bounded_body(body)};
    switch (state_) {
    case State::ready:
        send(notification);
        return;
    case State::asking:
        keep(std::move(notification));
        return;
    case State::idle:
    case State::waiting:
        keep(std::move(notification));
        ask_capabilities();
        return;
    }
}

void DesktopNotifier::keep(Pending notification) {
    pending_.push_back(std::move(notification));
    if (pending_.size() > notification_pending_limit)
        pending_.pop_front();
}

// Whether the server reads markup in bodies decides how each body is written: asked before the first notification
// to each server.
void DesktopNotifier::ask_capabilities() {
    state_ = State::asking;
    server_came_ = false;
    const std::uint64_t call = start_call();
    service_->get_capabilities(
        [this, call](const QStringList& capabilities) {
            if (!end_call(call) || state_ != State::asking)
                return;
            const auto looked_at =
                capabilities.cbegin() + std::min(capabilities.size(), notification_capabilities_limit);
            markup_ = std::find(capabilities.cbegin(), looked_at, QStringLiteral("body-markup")) != looked_at;
            state_ = State::ready;
            if (reported_) {
                reported_ = false;
                emit available_again();
            }
            while (state_ == State::ready && !pending_.empty()) {
                const Pending next = std::move(pending_.front());
                pending_.pop_front();
                send(next);
            }
        },
        [this, call](const QString& why) {
            if (end_call(call))
                fail(why);
        });
}

void DesktopNotifier::send(const Pending& notification) {
    const DesktopNotification message{app_name_,
                                      desktop_id_,
                                      notification.summary,
                                      markup_ ? escape_body_markup(notification.body) : notification.body,
                                      desktop_id_,
                                      -1};
    const std::uint64_t call = start_call();
    service_->notify(
        message, [this, call] { end_call(call); },
        [this, call](const QString& why) {
            if (end_call(call))
                fail(why);
        });
}

std::uint64_t DesktopNotifier::start_call() {
    const std::uint64_t id = ++last_call_;
    waiting_.insert(id);
    QTimer::singleShot(answer_limit_, this, [this, id] {
        if (end_call(id))
            fail(QStringLiteral("the notification service did not answer within %1 s")
                     .arg(double(answer_limit_.count()) / 1000.0));
    });
    return id;
}

bool DesktopNotifier::end_call(std::uint64_t id) {
    return waiting_.erase(id) > 0;
}

// Every call still under way is forgotten (its answer, when it comes, changes nothing), and so is every kept
// notification.
void DesktopNotifier::fail(const QString& why) {
    const bool ask_again = state_ == State::asking && server_came_;
    state_ = State::waiting;
    pending_.clear();
    waiting_.clear();
    if (!reported_) {
        reported_ = true;
        emit unavailable(one_line(why));
    }
    if (ask_again)
        ask_capabilities();
}

// A server took the service over. Waiting, the notifier asks it at once; ready, it asks before the next
// notification, since the new server may read bodies differently. Asking, it waits for that answer: the call went
// to the server that just came (the bus started it for the call), or it fails, and then that server is asked.
void DesktopNotifier::server_appeared() {
    if (state_ == State::waiting)
        ask_capabilities();
    else if (state_ == State::ready)
        state_ = State::idle;
    else if (state_ == State::asking)
        server_came_ = true;
}

} // namespace tavrel
