// The program's entry: load, start-up, and the one way out of the process.
#include "app/menu_start.h"
#include "app/startup.h"
#include "core/alerts.h"
#include "core/announcers.h"
#include "core/utility.h"
#include "gui/client_control.h"
#include "platform/facilities.h"
#include "platform/speech_host_serve.h"

#include "build_config.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

int main(int argc, char** argv) {
    // Started again by itself as the host of one speech engine: a process of its own, so that the engine cannot
    // take the program down.
    if (argc >= 2 && std::strcmp(argv[1], tavrel::speech_host_argument) == 0)
        tavrel::run_speech_host(argc, argv);

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("tavrel-events"));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(tavrel::build_config::desktop_id));
    QApplication::setQuitOnLastWindowClosed(false);

    int status = 1;
    tavrel::TrayImage tray_image;
    // Started from the menu, the working folder becomes the program's own settings folder first.
    if (!tavrel::enter_settings_folder_when_started_from_menu(QApplication::arguments())) {
        // Said on standard error and in a box.
    } else if (tray_image = tavrel::read_tray_image(); tray_image.isEmpty()) {
        // Load: the shared state takes its initial values with the program; the tray image is read now, and the
        // program cannot run without it. This happens before the error log's guard and writes no record.
        std::fprintf(stderr, "tavrel-events: cannot read %s; reinstall the program.\n",
                     qUtf8Printable(tavrel::get_resource_path(QStringLiteral("images/clock_old.ico"))));
    } else {
        // The platform's facilities live until the end; the first speech engine starts listing its voices now.
        auto* platform = new tavrel::PlatformFacilities(std::move(tray_image));
        status = tavrel::run(platform->record());
        // Announcers still posting are waited for, briefly: they only read tick states and post texts. Then the
        // facilities go: the speech host is killed, whatever its engine is doing.
        tavrel::announcers.wait(std::chrono::seconds{5});
        delete platform;
    }

    // The one way out. The process ends without running the remaining destructors: a thread given up inside the
    // session bus's first connection (a bus that takes the connection and never answers) must neither delay the
    // end nor be destroyed under, which crashes at exit.
    std::cout.flush();
    std::cerr.flush();
    // Our own streams only: flushing every stream would wait on the lock of a stream that a library thread may
    // hold while it blocks.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
