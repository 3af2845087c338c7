// Whether the desktop has a notification area (a system tray) now, found out without asking the toolkit first.
// Qt decides at its first look whether it uses the desktop's StatusNotifier host and keeps that answer for good, so
// a look taken before any notification area was up would keep every later icon out of one that came up since. The
// toolkit is therefore asked only once this says an area is there.
#pragma once

#include <memory>

namespace tavrel {

class NotificationArea {
public:
    virtual ~NotificationArea() = default;
    // Bounded in time: a desktop bus that does not answer counts as no notification area.
    virtual bool present() = 0;
};

// The platform's own way to find one.
std::unique_ptr<NotificationArea> make_notification_area();

} // namespace tavrel
