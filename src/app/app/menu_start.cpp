// Started from the desktop's menu, the program keeps its files in a folder of its own.
#include "menu_start.h"

#include "platform/message_box.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace tavrel {

namespace {

// Only the user may read the folder: config.txt records the user's habits.
constexpr QFile::Permissions private_folder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// Makes `folder` and every missing folder above it, each with mode 0700; folders that exist are left as they are.
// Returns what went wrong, or an empty text.
QString make_folder(const QString& folder) {
    const QStringList parts = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString path;
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        const QFileInfo info(path);
        if (info.isDir())
            continue;
        if (info.exists() || info.isSymLink())
            return QStringLiteral("'%1' is not a folder.").arg(path);
        if (!QDir().mkdir(path, private_folder)) {
            const int error = errno;
            // Someone else may have made it in the meantime.
            if (QFileInfo(path).isDir())
                continue;
            return QStringLiteral("'%1' cannot be made: %2.").arg(path, qt_error_string(error));
        }
    }
    return {};
}

QString enter_folder(const QString& folder) {
    if (folder.isEmpty())
        return QStringLiteral("HOME is not set to an absolute path.");
    if (QString problem = make_folder(folder); !problem.isEmpty())
        return problem;
    if (!QDir::setCurrent(folder)) {
        const int error = errno;
        return QStringLiteral("'%1' cannot be entered: %2.").arg(folder, qt_error_string(error));
    }
    return {};
}

} // namespace

QString menu_settings_folder() {
    const QString config_home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (QDir::isAbsolutePath(config_home))
        return QDir::cleanPath(config_home + QStringLiteral("/tavrel-events"));
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QStringLiteral("/.config/tavrel-events"));
    return {};
}

bool enter_settings_folder_when_started_from_menu(const QStringList& arguments) {
    if (!arguments.mid(1).contains(QLatin1String(menu_start_option)))
        return true;
    const QString folder = menu_settings_folder();
    const QString problem = enter_folder(folder);
    if (problem.isEmpty())
        return true;
    // A menu start has no terminal to read standard error: the box is what the player sees.
    const QString text = QStringLiteral("Tavrel Events cannot keep its settings in the folder '%1'.\n%2")
                             .arg(folder.isEmpty() ? QStringLiteral("~/.config/tavrel-events") : folder, problem);
    std::fprintf(stderr, "tavrel-events: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
    make_message_boxes()->error(QStringLiteral("Tavrel Events"), text);
    return false;
}

} // namespace tavrel
