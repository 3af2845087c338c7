// The program's entry: load, then start-up.
#include "app/startup.h"
#include "gui/client_control.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrel-events"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Load: the shared state takes its initial values with the program; the tray image is read now, and the
    // program cannot run without it. This happens before the error log's guard and writes no record.
    if (!tavrel::load_tray_image()) {
        std::fprintf(stderr, "tavrel-events: cannot read images/clock_old.ico beside the program; "
                             "reinstall the program.\n");
        return 1;
    }
    tavrel::main();
}
