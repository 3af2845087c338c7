// The tray icon through the toolkit's QSystemTrayIcon.
#include "tray_icon.h"

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tavrel {

namespace {

class SystemTrayIcon final : public TrayIcon {
public:
    SystemTrayIcon(const QString& name, const TrayImage& image, const QString& title, std::vector<TrayMenuItem> items)
        : icon_(new QSystemTrayIcon), menu_(new QMenu) {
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
    }
    ~SystemTrayIcon() override { stop(); }

    bool show() override {
        if (!icon_ || !QSystemTrayIcon::isSystemTrayAvailable())
            return false;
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
    }

private:
    QPointer<QSystemTrayIcon> icon_;
    QPointer<QMenu> menu_;
};

class SystemTrayIcons final : public TrayIcons {
public:
    explicit SystemTrayIcons(TrayImage image) : image_(std::move(image)) {}
    const TrayImage& image() const override { return image_; }
    bool available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    std::unique_ptr<TrayIcon> make(const QString& name, const TrayImage& image, const QString& title,
                                   std::vector<TrayMenuItem> menu) override {
        return std::make_unique<SystemTrayIcon>(name, image, title, std::move(menu));
    }

private:
    TrayImage image_;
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
