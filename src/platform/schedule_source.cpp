// The schedule document fetched over HTTPS; a failure is shown in the "Request Error" box.
#include "schedule_source.h"

#include "platform/http.h"
#include "platform/message_box.h"

#include "core/clock_check.h"

namespace tavrel {

namespace {
// A parser's message can quote a whole token of a hostile document; a box lays out a long label for ages.
constexpr qsizetype description_limit = 300;
// The clock check of the schedule's answer, for the start-up lines.
std::optional<Duration> clock_difference_at_schedule;
} // namespace

std::string HttpScheduleSource::fetch() {
    const HttpResponse response = take_document(Document::schedule);
    if (response.status >= 400 && response.status <= 599)
        throw FetchError("the host answered with the error status " + std::to_string(response.status));
    clock_difference_at_schedule =
        response.from_cache ? std::nullopt
                            : clock_difference(response.date.toStdString(), response.sent, response.received);
    return response.body.toStdString();
}

void HttpScheduleSource::report_failure(const std::string& description) {
    message_boxes().error(QStringLiteral("Request Error"),
                          request_error_text(document_url(Document::schedule), description));
}

QString request_error_text(const QString& url, const std::string& description) {
    QString last_line = QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
    if (last_line.size() > description_limit)
        last_line = last_line.left(description_limit) + QStringLiteral(" [… cut]");
    return QStringLiteral("Something went wrong. PM Pelmor on Discord!\n\n"
                          "Could not fetch data from URL: ") +
           url + QLatin1Char('\n') + last_line;
}

std::optional<Duration> schedule_clock_difference() { return clock_difference_at_schedule; }

std::shared_ptr<const Schedule> fetch_event_schedule() {
    HttpScheduleSource source;
    return EventsTZ::get_event_schedule(source);
}

} // namespace tavrel
