// Shortest decimal texts for floating-point numbers.
#include "number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace tavrel {

std::string format_float(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // The shortest round-trip digits come from to_chars; only their layout is chosen here.
    char buffer[64];
    // For 1234.5 this writes "1.2345e+03": digits "12345" and exponent 3, so whole is 4 and the
    // result "1234.5".
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return "nan"; // cannot happen with this buffer size
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));

    // "[-]d[.ddd]e±XX"
    const std::size_t e = text.find('e');
    // to_chars writes no terminating null, so the exponent is copied into a string before atoi
    // reads its sign and digits.
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    if (exponent < -4 || exponent > 15)
        return std::string(text);

    const bool negative = text.front() == '-';
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits += c;

    std::string out = negative ? "-" : "";
    // 0.00015 arrives as "1.5e-04": three zeros after "0." and then the digits "15".
    if (exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-exponent - 1), '0');
        out += digits;
        return out;
    }
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    // Too few digits to reach the point are padded with zeros: 50 arrives as "5e+01", gets one
    // zero and then ".0". Zero has exponent 0 and becomes "0.0", negative zero "-0.0".
    if (digits.size() <= whole) {
        out += digits;
        out.append(whole - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, whole);
        out += '.';
        out += digits.substr(whole);
    }
    return out;
}

} // namespace tavrel
