// Failure messages quote the input they stopped at, which may be a whole hostile document: the quote is cut to a
// readable length before it reaches a box, the activity log or the error log.
#pragma once

#include <string>

namespace tavrel {

// The first 300 characters of a text followed by "...", or the text when it is no longer.
inline std::string shortened(std::string text) {
    constexpr std::size_t shown = 300;
    if (text.size() > shown) {
        text.resize(shown);
        text += "...";
    }
    return text;
}

} // namespace tavrel
