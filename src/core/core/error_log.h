// The error log: one record per failed start-up, appended to "error.log" and copied to standard error.
#pragma once

#include "clock.h"

#include <exception>
#include <stdexcept>
#include <string>

namespace tavrel {

inline constexpr const char* error_log_file = "error.log";
inline constexpr const char* error_logger_name = "main";

// Names one step of a chain of calls; nested around the failure that arose inside it.
class CallContext : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Runs body; a failure inside it is rethrown nested in a CallContext naming `call`.
template <typename Body> decltype(auto) in_call(const std::string& call, Body&& body) {
    try {
        return body();
    } catch (...) {
        std::throw_with_nested(CallContext(call));
    }
}

// "YYYY-MM-DD HH:MM:SS,mmm ERROR {logger} {message}\n{description}\n" on the local clock at `when`.
std::string format_error_record(Instant when, const std::string& message, const std::string& description);

// Copies the record to standard error and appends it to the file (created when missing), whole or not at all.
// Returns false when the record could not be written whole.
bool write_error_record(const std::string& path, const std::string& record);

} // namespace tavrel
