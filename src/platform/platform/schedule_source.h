// The schedule document fetched over HTTPS; a failure is shown in the "Request Error" box.
#pragma once

#include "core/event.h"

#include <QString>

#include <optional>

namespace tavrel {

class DocumentDownloads;
class MessageBoxes;

class HttpScheduleSource final : public ScheduleSource {
public:
    HttpScheduleSource(DocumentDownloads& documents, MessageBoxes& boxes) : documents_(documents), boxes_(boxes) {}

    // The body; an error status (400 to 599) is a failure.
    std::string fetch() override;
    // The "Request Error" box; returns when it has been closed.
    void report_failure(const std::string& description) override;

    // How far the computer's clock was off the host's when the document was answered (see clock_difference):
    // nothing when it was within the tolerance, the answer had no readable Date header or came from a cache, or
    // the document has not been fetched.
    std::optional<Duration> clock_difference() const { return clock_difference_; }

private:
    DocumentDownloads& documents_;
    MessageBoxes& boxes_;
    std::optional<Duration> clock_difference_;
};

// The box's text: the fixed lines, the address, and the failure's description cut to a readable length.
QString request_error_text(const QString& url, const std::string& description);

} // namespace tavrel
