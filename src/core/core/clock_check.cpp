// Comparing the computer's clock with a web server's Date header.
#include "clock_check.h"

#include <array>
#include <cstdlib>

namespace tavrel {

namespace {

using namespace std::chrono;

// The position is the month number less one, which make_instant adds back: "Nov" is found at 10
// and becomes month 11.
constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Sunday first, as weekday{} counts.
constexpr std::array<std::string_view, 7> short_days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 7> long_days{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};

// A cursor over the header text: each reader consumes what it accepts and reports whether it did.
class Reader {
public:
    explicit Reader(std::string_view text) : rest_(text) {}

    // A rest shorter than `expected` simply compares unequal, as substr stops at the end of the
    // text. On a mismatch nothing is consumed, which lets name() and the day-of-month step try
    // something else at the same place.
    bool literal(std::string_view expected) {
        if (rest_.substr(0, expected.size()) != expected)
            return false;
        rest_.remove_prefix(expected.size());
        return true;
    }

    // Exactly `count` ASCII digits.
    bool digits(int count, int& value) {
        if (rest_.size() < static_cast<size_t>(count))
            return false;
        // A non-digit part-way leaves a partial number here ("1x" read as two digits leaves 1),
        // but the cursor stays put. The value counts only when true is returned.
        value = 0;
        for (int i = 0; i < count; ++i) {
            const char c = rest_[i];
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + (c - '0');
        }
        rest_.remove_prefix(count);
        return true;
    }

    // One of `names`; its index.
    template <size_t N>
    bool name(const std::array<std::string_view, N>& names, int& index) {
        // The first entry that begins the remaining text wins. This works because no name in a
        // table is the beginning of another in the same table.
        for (size_t i = 0; i < N; ++i) {
            if (literal(names[i])) {
                index = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }

    // "HH:MM:SS"
    bool time_of_day(int& h, int& m, int& s) {
        return digits(2, h) && literal(":") && digits(2, m) && literal(":") && digits(2, s);
    }

    bool at_end() const { return rest_.empty(); }

private:
    std::string_view rest_;
};

// Takes the weekday with 0 for Sunday and the month with 0 for January, as the name tables give
// them. The numbers come from digits(), so they cannot be negative and only upper bounds need a
// test.
std::optional<Instant> make_instant(int weekday_index, int y, int month_index, int d, int h, int m, int s) {
    // Leap seconds (60) are accepted as the last second of their minute; anything else out of range is refused.
    if (h > 23 || m > 59 || s > 60)
        return std::nullopt;
    const year_month_day date{year{y}, month{static_cast<unsigned>(month_index + 1)}, day{static_cast<unsigned>(d)}};
    // Must come before the conversion to days, which would carry 30 February over into March
    // instead of refusing it.
    if (!date.ok())
        return std::nullopt;
    const sys_days days{date};
    if (weekday{days}.c_encoding() != static_cast<unsigned>(weekday_index))
        return std::nullopt;
    return Instant{days + hours{h} + minutes{m} + seconds{s > 59 ? 59 : s}};
}

} // namespace

// Tries the three forms in turn, each with a new Reader from the start of the text. The first form
// that matches the whole text decides: if make_instant then refuses its values, the later forms
// are not tried. The length limit is applied before trimming, so surrounding blanks count towards
// it.
std::optional<Instant> parse_http_date(std::string_view text, Instant reference) {
    if (text.size() > 64)
        return std::nullopt;
    // Blanks around a header value are not part of it.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);

    // Shared by the three attempts. A failed form can leave values behind, but a form that matches
    // has set all seven itself.
    int wd = 0, d = 0, mon = 0, y = 0, h = 0, m = 0, s = 0;
    {  // Sun, 06 Nov 1994 08:49:37 GMT
        Reader r(text);
        if (r.name(short_days, wd) && r.literal(", ") && r.digits(2, d) && r.literal(" ") && r.name(months, mon) &&
            r.literal(" ") && r.digits(4, y) && r.literal(" ") && r.time_of_day(h, m, s) && r.literal(" GMT") &&
            r.at_end())
            return make_instant(wd, y, mon, d, h, m, s);
    }
    {  // Sunday, 06-Nov-94 08:49:37 GMT: a two-digit year more than 50 years ahead is in the past century.
        Reader r(text);
        if (r.name(long_days, wd) && r.literal(", ") && r.digits(2, d) && r.literal("-") && r.name(months, mon) &&
            r.literal("-") && r.digits(2, y) && r.literal(" ") && r.time_of_day(h, m, s) && r.literal(" GMT") &&
            r.at_end()) {
            const int this_year = static_cast<int>(year_month_day{floor<days>(reference)}.year());
            // With a reference in 2024, "94" first gives 2094, which is past 2074 and so becomes
            // 1994, while "74" stays 2074.
            int full = this_year / 100 * 100 + y;
            if (full > this_year + 50)
                full -= 100;
            return make_instant(wd, full, mon, d, h, m, s);
        }
    }
    {  // Sun Nov  6 08:49:37 1994
        Reader r(text);
        if (r.name(short_days, wd) && r.literal(" ") && r.name(months, mon) && r.literal(" ")) {
            int day_digits = 0;
            // A day below ten is padded with a second blank. For "Nov 16" that blank is missing,
            // nothing is consumed, and the two-digit read below takes 16.
            const bool one_digit = r.literal(" ") && r.digits(1, day_digits);
            if (one_digit || r.digits(2, day_digits)) {
                d = day_digits;
                if (r.literal(" ") && r.time_of_day(h, m, s) && r.literal(" ") && r.digits(4, y) && r.at_end())
                    return make_instant(wd, y, mon, d, h, m, s);
            }
        }
    }
    return std::nullopt;
}

std::optional<Duration> clock_difference(std::string_view date_header, Instant sent, Instant received) {
    const std::optional<Instant> stated = parse_http_date(date_header, received);
    // A clock set back while the request was under way leaves no meaningful mid-point.
    if (!stated || received < sent)
        return std::nullopt;
    // Sent at 12:00:00 and received at 12:00:04 gives 12:00:02; a header stating 11:59:40 then
    // yields +22 s, a clock that is ahead.
    const Instant middle = sent + (received - sent) / 2;
    const Duration difference = middle - *stated;
    if (abs(difference) <= duration_cast<Duration>(clock_tolerance))
        return std::nullopt;
    return difference;
}

std::string clock_warning_text(Duration difference) {
    // The sign is dropped here and returns as "ahead" or "behind" below. The two largest units are
    // kept: 3725 s reads "1 h 2 min", 125 s reads "2 min 5 s".
    const auto total = round<seconds>(abs(difference)).count();
    std::string amount;
    if (total >= 3600)
        amount = std::to_string(total / 3600) + " h " + std::to_string(total % 3600 / 60) + " min";
    else if (total >= 60)
        amount = std::to_string(total / 60) + " min " + std::to_string(total % 60) + " s";
    else
        amount = std::to_string(total) + " s";
    return "Your computer's clock is " + amount + (difference > Duration::zero() ? " ahead" : " behind") +
           " the time server. Countdowns and alerts follow your computer's clock: set it right.";
}

} // namespace tavrel
