// Comparing the computer's clock with the time a web server states in its answer's Date header, to warn the
// player when every countdown and alert would be early or late.
#pragma once

#include "clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace tavrel {

// The instant an HTTP date names: the preferred form "Sun, 06 Nov 1994 08:49:37 GMT" and the two obsolete forms
// HTTP still accepts, "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994". Nothing for any other
// text (the weekday must match the date; at most 64 characters are looked at). A two-digit year is placed in the
// century that puts it at most 50 years after `reference`.
std::optional<Instant> parse_http_date(std::string_view text, Instant reference);

// Differences up to this are taken as none: the header has whole seconds and the answer takes its time.
inline constexpr std::chrono::seconds clock_tolerance{10};

// How far the computer's clock is ahead of the server's (negative: behind), from the Date header of an answer to
// a request sent at `sent` and received at `received` by the computer's clock: the server's stated time is taken
// to belong to the mid-point of the two. Nothing when the header is unreadable or the difference is within the
// tolerance.
std::optional<Duration> clock_difference(std::string_view date_header, Instant sent, Instant received);

// The activity-log line for a difference found by clock_difference.
std::string clock_warning_text(Duration difference);

} // namespace tavrel
