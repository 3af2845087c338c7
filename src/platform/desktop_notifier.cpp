// Desktop notifications over an asynchronous notification service.
#include "desktop_notifier.h"

#include <QTimer>

namespace tavrel {

namespace {

// Why the service failed, as the report shows it: one line of bounded length (the text comes from outside).
QString one_line(QString why) {
    constexpr qsizetype longest = 300;
    // Line breaks and runs of white space become single spaces and the ends are trimmed, so a
    // reason of blanks only counts as empty below.
    why = why.simplified();
    if (why.size() > longest) {
        qsizetype cut = longest;
        // A character outside the basic plane takes two units. If the cut would fall between them,
        // it moves back by one, to 299, so that no half character remains.
        if (why.at(cut - 1).isHighSurrogate())
            --cut;
        why = why.left(cut) + QStringLiteral("…");
    }
    return why.isEmpty() ? QStringLiteral("no reason given") : why;
}

// The limit applies to the text before escaping, so a cut cannot split an entity; the escaped body
// may be longer than the limit.
QString bounded_body(const QString& body) {
    if (body.size() <= notification_body_limit)
        return body;
    qsizetype cut = notification_body_limit;
    if (body.at(cut - 1).isHighSurrogate())
        --cut;
    return body.left(cut) + QStringLiteral("…");
}

} // namespace

// Each character is looked at once, so the ampersand of an inserted entity is not escaped again.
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
      service_(std::move(service)) {}

DesktopNotifier::~DesktopNotifier() = default;

// Bodies wait in pending_ until the capabilities are known, then go out directly. After a failure,
// notifications are dropped without a further report.
void DesktopNotifier::notify(const QString& summary, const QString& body) {
    switch (state_) {
    case State::failed:
        return;
    case State::ready:
        send({summary, bounded_body(body)});
        return;
    case State::asking:
    case State::idle:
        break;
    }
    pending_.push_back({summary, bounded_body(body)});
    // When too many wait, the oldest gives way to the newest.
    if (pending_.size() > notification_pending_limit)
        pending_.pop_front();
    if (state_ == State::asking)
        return;
    // Whether the service reads markup in bodies decides how each body is written: asked once, before the first.
    state_ = State::asking;
    // The state and the call's id are set before the request, since a service may answer before
    // get_capabilities() returns.
    const std::uint64_t call = start_call();
    service_->get_capabilities(
        [this, call](const QStringList& capabilities) {
            // An answer that comes after the time limit finds its call already ended and is
            // ignored.
            if (!end_call(call) || state_ != State::asking)
                return;
            markup_ = capabilities.contains(QStringLiteral("body-markup"));
            state_ = State::ready;
            // The state is checked again each round because send() can fail at once, and fail()
            // then empties the queue. The entry is moved out first, so that clearing cannot
            // destroy it while in use.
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

// Answer and timer race for the id, and the first to end the call wins. Ids count upwards, so an
// old timer cannot end a newer call.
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
    // True only the first time for an id; false after an answer, a timeout or fail().
    return waiting_.erase(id) > 0;
}

void DesktopNotifier::fail(const QString& why) {
    if (state_ == State::failed)
        return;
    // Failure is final and reported once. Clearing waiting_ silences late answers and timers, and
    // the signal comes last so that a listener calling notify() already meets the failed state.
    state_ = State::failed;
    pending_.clear();
    waiting_.clear();
    emit unavailable(one_line(why));
}

} // namespace tavrel
