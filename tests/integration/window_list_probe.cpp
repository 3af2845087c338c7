// Drives the platform's window list from the command line, for the window-list integration test: reads one
// command a line from standard input ("list", or "minimise|restore|hide|show ID" with a decimal window id) and
// answers each with one line: the windows as "ID<TAB>minimised<TAB>title" lines and "end", or "ok MS" / "failed MS"
// with the milliseconds the action took, including the wait for the new state ("kept MS" for a minimise that left
// the window on the screen).
#include "platform/client_windows.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main() {
    const auto windows = tavrel::make_window_list();
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        std::uint64_t id = 0;
        words >> command >> id;
        if (command == "list") {
            for (const tavrel::ClientWindow& w : windows->list())
                std::cout << w.handle << '\t' << (w.minimised ? 1 : 0) << '\t' << w.title << '\n';
            std::cout << "end" << std::endl;
            continue;
        }
        const tavrel::ClientWindow window{"", false, id};
        const auto start = std::chrono::steady_clock::now();
        bool done = false;
        bool kept = false;
        if (command == "minimise") {
            const tavrel::MinimiseOutcome outcome = windows->minimise(window);
            done = outcome == tavrel::MinimiseOutcome::minimised;
            kept = outcome == tavrel::MinimiseOutcome::kept_on_screen;
        } else if (command == "restore")
            done = windows->restore(window);
        else if (command == "hide")
            done = windows->hide(window);
        else if (command == "show")
            done = windows->show(window);
        else {
            std::cout << "unknown command" << std::endl;
            continue;
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        std::cout << (done ? "ok " : kept ? "kept " : "failed ") << took.count() << std::endl;
    }
    return 0;
}
