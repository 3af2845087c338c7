// The main window's geometry as the settings file stores it: "{width}x{height}" or "{width}x{height}+{x}+{y}".
#include "geometry.h"

namespace tavrel {

namespace {

// Largest size and position value of a geometry text; also Qt's largest widget size.
constexpr int geometry_limit = 16777215;

// Digits, possibly with leading zeros, of a value no larger than geometry_limit.
std::optional<int> take_geometry_number(std::string_view& text) {
    std::size_t i = 0;
    long long number = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        number = number * 10 + (text[i] - '0');
        if (number > geometry_limit)
            return std::nullopt;
        ++i;
    }
    if (i == 0)
        return std::nullopt;
    text.remove_prefix(i);
    return static_cast<int>(number);
}

std::optional<int> take_position(std::string_view& text) {
    if (text.empty() || text.front() != '+')
        return std::nullopt;
    text.remove_prefix(1);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const auto number = take_geometry_number(text);
    if (!number)
        return std::nullopt;
    return negative ? -*number : *number;
}

} // namespace

std::optional<WindowGeometry> parse_geometry(std::string_view text) {
    WindowGeometry geometry;
    const auto width = take_geometry_number(text);
    if (!width || *width < 1 || text.empty() || text.front() != 'x')
        return std::nullopt;
    text.remove_prefix(1);
    const auto height = take_geometry_number(text);
    if (!height || *height < 1)
        return std::nullopt;
    geometry.width = *width;
    geometry.height = *height;
    if (text.empty())
        return geometry;
    const auto x = take_position(text);
    const auto y = x ? take_position(text) : std::nullopt;
    if (!y || !text.empty())
        return std::nullopt;
    geometry.has_position = true;
    geometry.x = *x;
    geometry.y = *y;
    return geometry;
}

QString format_geometry(const WindowGeometry& geometry) {
    QString text = QString::number(geometry.width) + QLatin1Char('x') + QString::number(geometry.height);
    if (geometry.has_position)
        text += QLatin1Char('+') + QString::number(geometry.x) + QLatin1Char('+') + QString::number(geometry.y);
    return text;
}

} // namespace tavrel
