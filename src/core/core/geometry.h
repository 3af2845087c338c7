// The main window's geometry as the settings file stores it: "{width}x{height}" or "{width}x{height}+{x}+{y}".
#pragma once

#include <QString>

#include <optional>
#include <string_view>

namespace tavrel {

// The main window's size and, when given, its position on the screen.
struct WindowGeometry {
    int width = 0;
    int height = 0;
    bool has_position = false;
    int x = 0;
    int y = 0;

    friend bool operator==(const WindowGeometry&, const WindowGeometry&) = default;
};

// Reads "{width}x{height}" or "{width}x{height}+{x}+{y}", where x and y may be negative ("+-10"). Sizes are
// 1 to 16777215 pixels, positions -16777215 to 16777215. Nothing else is a geometry.
std::optional<WindowGeometry> parse_geometry(std::string_view text);
// The text parse_geometry reads back: "500x500", "800x600+120+80", "800x600+-10+-20".
QString format_geometry(const WindowGeometry& geometry);

} // namespace tavrel
