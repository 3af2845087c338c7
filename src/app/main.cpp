// The program's entry: load, then start-up.
#include "app/startup.h"
#include "core/utility.h"
#include "gui/client_control.h"

#include "build_config.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrel-events"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tavrel::build_config::desktop_id));
    QApplication::setQuitOnLastWindowClosed(false);

    // Load: the shared state takes its initial values with the program; the tray image is read now, and the
    // program cannot run without it. This happens before the error log's guard and writes no record.
    if (!tavrel::load_tray_image()) {
        std::fprintf(stderr, "tavrel-events: cannot read %s; reinstall the program.\n",
                     qUtf8Printable(tavrel::get_resource_path(QStringLiteral("images/clock_old.ico"))));
        return 1;
    }
    tavrel::main();
}
