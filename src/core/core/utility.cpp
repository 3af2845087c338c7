// Locating the program's own data files.
#include "utility.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavrel {

QString resource_directory() {
    const QString program_dir = QCoreApplication::applicationDirPath();
    // Installed, the program lies in PREFIX/bin and its files in PREFIX/share/tavrel-events; in the build tree
    // they lie beside the executable.
    if (QFileInfo(program_dir).fileName() == QLatin1String("bin")) {
        const QString installed = QDir::cleanPath(program_dir + QStringLiteral("/../share/tavrel-events"));
        if (QFileInfo(installed).isDir())
            return installed;
    }
    return program_dir;
}

QString get_resource_path(const QString& relative_path) {
    QString path = resource_directory() + QDir::separator() + relative_path;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

} // namespace tavrel
