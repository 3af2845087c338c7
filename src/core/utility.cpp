// Locating the program's own data files.
#include "utility.h"

#include <QCoreApplication>
#include <QDir>

namespace tavrel {

QString resource_directory() { return QCoreApplication::applicationDirPath(); }

QString get_resource_path(const QString& relative_path) {
    QString path = resource_directory() + QDir::separator() + relative_path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace tavrel
