// On Windows the taskbar's notification area is always there; the toolkit looks for it each time it is asked.
#include "platform/notification_area.h"

#include <QSystemTrayIcon>

namespace tavrel {

namespace {

class Win32NotificationArea final : public NotificationArea {
public:
    bool present() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
};

} // namespace

std::unique_ptr<NotificationArea> make_notification_area() { return std::make_unique<Win32NotificationArea>(); }

} // namespace tavrel
