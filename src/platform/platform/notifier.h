// Desktop notifications: short messages the desktop shows outside the program's window, for alerts that would
// otherwise go unnoticed.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tavrel {

class Notifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Interface thread only; returns at once. Hands the desktop a notification with this summary and plain-text
    // body. While the desktop is found unable to show notifications, the notification is sent only if the desktop
    // turns out able again within a moment (see the implementation); otherwise it is dropped.
    virtual void notify(const QString& summary, const QString& body) = 0;

signals:
    // Notifications stopped working (why); once per outage, until available_again.
    void unavailable(const QString& why);
    // After unavailable: notifications work again.
    void available_again();
};

// The desktop's notification service. `app_name` names the program to it; `desktop_id`, the name of the
// program's desktop entry, gives the notifications their icon and their entry.
std::unique_ptr<Notifier> make_desktop_notifier(const QString& app_name, const QString& desktop_id);

} // namespace tavrel
