// The tray icon through the toolkit's QSystemTrayIcon.
#include "tray_icon.h"

#include "platform/notification_area.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tavrel {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon(const QString& name, const TrayImage& image, const QString& title, std::vector<TrayMenuItem> items,
                   std::function<void()> clicked)
        : icon_(new QSystemTrayIcon), menu_(new QMenu), title_(title) {
        icon_->setObjectName(name);
        icon_->setIcon(tray_icon_of(image));
        icon_->setToolTip(title);
        for (TrayMenuItem& item : items) {
            QAction* action = menu_->addAction(item.label);
            QObject::connect(action, &QAction::triggered, action, [run = std::move(item.action)] {
                if (run)
                    run();
            });
        }
        icon_->setContextMenu(menu_);
        QObject::connect(icon_, &QSystemTrayIcon::activated, icon_,
                         [icon = icon_.data(), menu = menu_, clicked = std::move(clicked)](
                             QSystemTrayIcon::ActivationReason reason) {
                             if (!clicked)
                                 return;
                             if (reason != QSystemTrayIcon::Context) {
                                 clicked();
                                 return;
                             }
                             // The right button: an XEmbed tray has shown the menu before it reports the click;
                             // swaybar shows none, and its right click then acts as any other.
                             QTimer::singleShot(0, icon, [menu, clicked] {
                                 if (!menu || !menu->isVisible())
                                     clicked();
                             });
                         });
    }
    ~SystemTrayIcon() override { stop(); }

    bool show() override {
        if (!icon_ || !QSystemTrayIcon::isSystemTrayAvailable())
            return false;
        // A StatusNotifier host shows the item's title, which Qt takes from the application's name: the name is
        // the icon's title while it is shown. The X11 window class, which Qt also takes from the name, was fixed
        // when the program's first window was made.
        if (!named_) {
            previous_name_ = QCoreApplication::applicationName();
            QCoreApplication::setApplicationName(title_);
            named_ = true;
        }
        icon_->show();
        return icon_->isVisible();
    }

    void stop() override {
        // Later, not now: stop may be called from inside the menu's own signal.
        if (icon_) {
            icon_->hide();
            icon_->deleteLater();
        }
        if (menu_) {
            menu_->hide();
            menu_->deleteLater();
        }
        icon_.clear();
        menu_.clear();
        if (named_) {
            QCoreApplication::setApplicationName(previous_name_);
            named_ = false;
        }
    }

private:
    QPointer<QSystemTrayIcon> icon_;
    QPointer<QMenu> menu_;
    QString title_;
    QString previous_name_;
    bool named_ = false;
};

class SystemTrayIcons final : public TrayIcons {
public:
    explicit SystemTrayIcons(TrayImage image) : image_(std::move(image)) {}
    const TrayImage& image() const override { return image_; }
    // The toolkit is asked only once a notification area is there (notification_area.h).
    bool available() override { return area_->present() && QSystemTrayIcon::isSystemTrayAvailable(); }
    std::unique_ptr<TrayIcon> make(const QString& name, const TrayImage& image, const QString& title,
                                   std::vector<TrayMenuItem> menu, std::function<void()> clicked) override {
        return std::make_unique<SystemTrayIcon>(name, image, title, std::move(menu), std::move(clicked));
    }

private:
    TrayImage image_;
    std::unique_ptr<NotificationArea> area_ = make_notification_area();
};

} // namespace

QIcon tray_icon_of(const TrayImage& image) {
    QIcon icon;
    for (const QImage& frame : image)
        icon.addPixmap(QPixmap::fromImage(frame));
    return icon;
}

std::unique_ptr<TrayIcons> make_tray_icons(TrayImage image) { return std::make_unique<SystemTrayIcons>(std::move(image)); }

} // namespace tavrel
