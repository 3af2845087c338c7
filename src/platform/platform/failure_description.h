// The description of a failure for the error log: the chain of calls it arose in, and its kind and message.
#pragma once

#include <exception>
#include <string>
#include <typeinfo>

namespace tavrel {

// The type's name as written in the source ("std::runtime_error"), where the compiler can tell it.
std::string readable_type_name(const std::type_info& type);

// The chain of calls (each CallContext around the failure), outermost first, then the kind and message of the
// innermost failure.
std::string describe_failure(std::exception_ptr failure);

} // namespace tavrel
