// Opening an address in the default web browser.
#pragma once

#include <QString>

#include <memory>

namespace tavrel {

class Browser {
public:
    virtual ~Browser() = default;
    // Asks the desktop to open the address; returns at once. A browser that cannot be started is ignored.
    virtual void open(const QString& address) = 0;
};

// The desktop's own launcher.
std::unique_ptr<Browser> make_browser();

} // namespace tavrel
