// The platform's facilities the program uses: one record, built once by the program's entry and handed down to
// what needs them (a copy holds the same facilities). Tests build their own record with fakes.
#pragma once

#include "core/clock.h"
#include "platform/tray_icon.h"

#include <memory>

namespace tavrel {

class Browser;
class HttpClient;
class LineOutput;
class MessageBoxes;
class Notifier;
class Speech;
class TrayIcons;
class WindowList;

struct Facilities {
    HttpClient& http;
    MessageBoxes& boxes;
    Browser& browser;
    Speech& speech;
    TrayIcons& tray;
    WindowList& windows;
    Notifier& notifier;
    // Lines for a reader outside the program: its standard output.
    LineOutput& output;
    // The source of "now"; nullptr for the computer's clock.
    clock::Source clock = nullptr;
};

// The real facilities of the platform the program was built for. Made on the interface thread once the
// application object exists; the speech engine starts listing its voices at once, while the desktop's
// notification service is first reached when a notification is sent.
class PlatformFacilities final {
public:
    // `tray_image`: the image of the program's tray icons, read when the program loaded.
    explicit PlatformFacilities(TrayImage tray_image);
    ~PlatformFacilities();
    PlatformFacilities(const PlatformFacilities&) = delete;
    PlatformFacilities& operator=(const PlatformFacilities&) = delete;

    const Facilities& record() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace tavrel
