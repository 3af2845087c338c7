// The schedule document fetched over HTTPS; a failure is shown in the "Request Error" box.
#include "schedule_source.h"

#include "core/clock_check.h"
#include "platform/http.h"
#include "platform/message_box.h"

namespace tavrel {

namespace {
// A parser's message can quote a whole token of a hostile document; a box lays out a long label for ages.
constexpr qsizetype description_limit = 300;
} // namespace

std::string HttpScheduleSource::fetch() {
    const HttpResponse response = documents_.take(Document::schedule);
    if (response.status >= 400 && response.status <= 599)
        throw FetchError("the host answered with the error status " + std::to_string(response.status));
    clock_difference_ = response.from_cache
                            ? std::nullopt
                            : tavrel::clock_difference(response.date.toStdString(), response.sent, response.received);
    return response.body.toStdString();
}

void HttpScheduleSource::report_failure(const std::string& description) {
    boxes_.error(QStringLiteral("Request Error"), request_error_text(document_url(Document::schedule), description));
}

QString request_error_text(const QString& url, const std::string& description) {
    QString last_line = QString::fromUtf8(description.data(), static_cast<qsizetype>(description.size()));
    if (last_line.size() > description_limit)
        last_line = last_line.left(description_limit) + QStringLiteral(" [… cut]");
    return QStringLiteral("Something went wrong. PM Pelmor on Discord!\n\n"
                          "Could not fetch data from URL: ") +
           url + QLatin1Char('\n') + last_line;
}

} // namespace tavrel
