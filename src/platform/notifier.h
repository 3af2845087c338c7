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
    // body. Once the desktop has been found unable to show notifications, does nothing.
    virtual void notify(const QString& summary, const QString& body) = 0;

signals:
    // At most once: the desktop cannot show notifications (why), and none are sent any more.
    void unavailable(const QString& why);
};

// The desktop's notification service. `app_name` names the program to it; `desktop_id`, the name of the
// program's desktop entry, gives the notifications their icon and their entry.
std::unique_ptr<Notifier> make_desktop_notifier(const QString& app_name, const QString& desktop_id);

} // namespace tavrel
