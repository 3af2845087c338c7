// Shortest decimal texts for floating-point numbers, as the settings file writes them.
#pragma once

#include <string>

namespace tavrel {

// The shortest decimal text that reads back to the same value, always marked as a floating-point number:
// fixed notation with at least one digit after the point when the decimal exponent is from -4 to 15
// (50.0, 0.0001, 1000000000000000.0), exponent form otherwise (1e+16, 1e-05, 1.5e+300).
// Infinities and NaN have no such text: "inf", "-inf" and "nan" are returned for them.
std::string format_float(double value);

} // namespace tavrel
