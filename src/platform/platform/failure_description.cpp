// Failure descriptions for the error log; the type names come from the compiler's own demangler.
#include "failure_description.h"

#include "core/error_log.h"

#include <cstdlib>
#include <memory>
#include <vector>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
#define TAVREL_HAS_CXXABI 1
#elif !defined(_MSC_VER)
#error "readable_type_name needs the compiler's demangler (cxxabi.h); MSVC's type names are readable as they are"
#endif

namespace tavrel {

namespace {

// Walks a chain of nested failures, outermost first, gathering call names and the innermost failure.
void unwind(std::exception_ptr failure, std::vector<std::string>& calls, std::string& kind, std::string& message) {
    // Rethrowing is how the type behind the pointer becomes visible to the handlers; the pointer
    // must not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const CallContext& context) {
        calls.emplace_back(context.what());
        try {
            // Throws the nested failure if there is one, and the recursion then fills in kind and
            // message; otherwise control falls through to the placeholders below.
            std::rethrow_if_nested(context);
        } catch (...) {
            unwind(std::current_exception(), calls, kind, message);
            return;
        }
        kind = "unknown";
        message = "no further detail";
    } catch (const std::exception& error) {
        // typeid on the reference gives the thrown object's own type, not std::exception.
        kind = readable_type_name(typeid(error));
        message = error.what();
        try {
            std::rethrow_if_nested(error);
        } catch (...) {
            // The cause gets its own kind and message, but shares calls, so contexts found deeper
            // still join the chain. A std::logic_error "a" around a std::runtime_error "b" gives
            // the message "a (caused by std::runtime_error: b)".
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

std::string readable_type_name(const std::type_info& type) {
#ifdef TAVREL_HAS_CXXABI
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free as deleter; if it fails, the
    // raw name is returned.
    const std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           std::free);
    return status == 0 && demangled ? demangled.get() : type.name();
#else
    return type.name();
#endif
}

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

} // namespace tavrel
