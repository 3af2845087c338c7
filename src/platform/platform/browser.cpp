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

} // namespace

std::unique_ptr<Browser> make_browser() { return std::make_unique<DesktopBrowser>(); }

} // namespace tavrel
