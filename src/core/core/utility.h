// Locating the program's own data files.
#pragma once

#include <QString>

namespace tavrel {

// The directory that holds the program's own files: PREFIX/share/tavrel-events for a program installed in
// PREFIX/bin, else the executable's folder.
QString resource_directory();

// Joins a path relative to the resource directory to it; every backslash becomes a forward slash.
// Checks nothing: the file need not exist.
QString get_resource_path(const QString& relative_path);

} // namespace tavrel
