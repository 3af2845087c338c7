// Opening an address in the default web browser.
#pragma once

#include <QString>

namespace tavrel {

class Browser {
public:
    virtual ~Browser() = default;
    // Asks the desktop to open the address; returns at once. A browser that cannot be started is ignored.
    virtual void open(const QString& address) = 0;
};

Browser& browser();
// Replaces the launcher (nullptr restores the real one); for tests of the logic around it.
void set_browser(Browser* launcher);

} // namespace tavrel
