// Fetching and caching the schedule document; a failure is shown in the "Request Error" box.
#include "core/documents.h"
#include "core/event.h"
#include "platform/http.h"
#include "platform/message_box.h"

namespace tavrel {

// Hands out one shared schedule: the first successful call downloads and parses it, and later
// calls return the same object without a request. A std::exception thrown on the way is shown to
// the user and turned into a null result, which callers must check for.
std::shared_ptr<const Schedule> EventsTZ::get_event_schedule() {
    if (event_schedule_cache)
        return event_schedule_cache;
    // Declared outside the try block because the handler names it in the message.
    const QString url = document_url("events.json");
    try {
        const HttpResponse response = http_get(url);
        if (response.status >= 400 && response.status <= 599)
            throw FetchError("the host answered with the error status " + std::to_string(response.status));
        // Assigned only after parsing has returned, so a document that throws leaves the cache
        // empty and the next call fetches again.
        event_schedule_cache = parse_schedule(std::string_view(response.body.constData(),
                                                               static_cast<std::size_t>(response.body.size())));
        return event_schedule_cache;
    } catch (const std::exception& failure) {
        message_boxes().error(QStringLiteral("Request Error"),
                              QStringLiteral("Something went wrong. PM Pelmor on Discord!\n\n"
                                             "Could not fetch data from URL: ") +
                                  url + QLatin1Char('\n') + QString::fromStdString(failure.what()));
        return nullptr;
    }
}

} // namespace tavrel
