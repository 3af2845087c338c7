// Error-log records for failed start-ups.
#include "error_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cxxabi.h>
#include <iostream>
#include <memory>
#include <typeinfo>
#include <vector>

namespace tavrel {

namespace {

// Turns a caught exception into a text record and appends it to a log file. describe_failure has
// unwind follow the nested exceptions and lists the calls and the final failure,
// format_error_record puts a local time stamp and a message before such a description, and
// write_error_record sends the finished record to standard error and to the file. The steps share
// no state; each result is handed on by the caller.
std::string type_name(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; if it
    // fails, the mangled name is used.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
}

// Walks a chain of nested failures, outermost first, gathering call names and the innermost failure.
void unwind(std::exception_ptr failure, std::vector<std::string>& calls, std::string& kind, std::string& message) {
    try {
        std::rethrow_exception(failure);
    } catch (const CallContext& context) {
        calls.emplace_back(context.what());
        try {
            // Returns normally when nothing is nested; only then do the lines after the inner try
            // set the "unknown" kind.
            std::rethrow_if_nested(context);
        } catch (...) {
            unwind(std::current_exception(), calls, kind, message);
            return;
        }
        kind = "unknown";
        message = "no further detail";
    } catch (const std::exception& error) {
        kind = type_name(typeid(error));
        message = error.what();
        try {
            std::rethrow_if_nested(error);
        } catch (...) {
            // The cause gets its own kind and message so that the outer failure stays the
            // headline, as in "A: x (caused by B: y)". Calls found deeper still join the one
            // shared list.
            std::string inner_kind, inner_message;
            unwind(std::current_exception(), calls, inner_kind, inner_message);
            message += " (caused by " + inner_kind + ": " + inner_message + ")";
        }
    } catch (...) {
        kind = "unknown";
        message = "a failure of unknown kind";
    }
}

} // namespace

// The pointer must not be null, since unwind rethrows it. A CallContext "start" around a
// CallContext "load" around a std::runtime_error "bad" gives the lines "start" and "load", then
// "std::runtime_error: bad".
std::string describe_failure(std::exception_ptr failure) {
    std::vector<std::string> calls;
    std::string kind, message;
    unwind(failure, calls, kind, message);
    std::string text = "Chain of calls (outermost first):\n";
    for (const std::string& call : calls)
        text += "  " + call + "\n";
    text += kind + ": " + message;
    return text;
}

std::string format_error_record(Instant when, const std::string& message, const std::string& description) {
    const ZonedTime local = in_local_zone(when);
    const std::chrono::year_month_day date{local.local_date()};
    // Milliseconds since local midnight, reduced to the part within the second: 13:05:09.042 is
    // 47109042, which leaves 42 and prints as 042.
    const auto millis = std::chrono::floor<std::chrono::milliseconds>(local.local() - local.local_date()).count() % 1000;
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02u %s,%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), local.hms().c_str(),
                  static_cast<int>(millis));
    return std::string(stamp) + " ERROR " + error_logger_name + " " + message + "\n" + description + "\n";
}

bool write_error_record(const std::string& path, const std::string& record) {
    std::cerr << record << std::flush;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    struct stat before {};
    // Only a regular file is written to, because a cut record is undone by truncating to the size
    // taken here.
    bool whole = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    std::size_t written = 0;
    while (whole && written < record.size()) {
        // write may take only part of the record, so each round goes on from the bytes already
        // written.
        const ssize_t n = ::write(fd, record.data() + written, record.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            whole = false;
        else
            written += static_cast<std::size_t>(n);
    }
    // A record cut short (a full disk) is taken back, so the next record never continues a broken line.
    if (!whole && written > 0 && ::ftruncate(fd, before.st_size) != 0)
        std::cerr << "error.log could not be restored after a cut record\n";
    // Some write errors are reported only on closing, so a failure here also counts as a record
    // not written.
    if (::close(fd) != 0)
        whole = false;
    return whole;
}

} // namespace tavrel
