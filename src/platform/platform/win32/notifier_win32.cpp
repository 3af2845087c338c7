// Desktop notifications on Windows: not written yet, so a Windows build stops here rather than ship untested code.
#include "platform/desktop_notifier.h"

#error "A Windows port must provide make_desktop_notifier: a NotificationService that shows a toast through \
Windows.UI.Notifications (ToastNotificationManager, with the AppUserModelID of the program's Start-menu shortcut) \
or a balloon through Shell_NotifyIconW (NIF_INFO), answering each call on the interface thread, and reporting \
a failure (no shortcut, notifications turned off) through its failed callback; its watch may report nothing."
