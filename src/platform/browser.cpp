// Opening an address in the default web browser through the desktop's launcher.
#include "browser.h"

#include <QDesktopServices>
#include <QUrl>

namespace tavrel {

namespace {

class DesktopBrowser final : public Browser {
public:
    void open(const QString& address) override { QDesktopServices::openUrl(QUrl(address)); }
};

DesktopBrowser real_browser;
Browser* current = nullptr;

} // namespace

Browser& browser() { return current ? *current : real_browser; }

void set_browser(Browser* launcher) { current = launcher; }

} // namespace tavrel
