// The game-client-control tests' fakes and fixture: a window list and a tray the test sets up, the lines written for
// standard output, and the program's window over them.
#pragma once

#include "core/activity_log.h"
#include "core/global_vars.h"
#include "gui/client_control.h"
#include "gui/window.h"
#include "support/build_version.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"

#include <QCoreApplication>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavrel::test {

// The desktop's windows as a list the test sets up. A hidden (withdrawn) window leaves the list and comes back
// at its end when shown, as on X11.
class FakeWindows final : public WindowList {
public:
    std::vector<ClientWindow> listed;
    std::vector<ClientWindow> withdrawn;
    // Actions that do not take effect: "minimise", "restore", "hide", "show"; and "keep": a minimise that leaves
    // the window on the screen, as a desktop without a minimised state does.
    QStringList refused;
    QStringList calls;
    ListScope seen;

    std::vector<ClientWindow> list() override { return listed; }
    ListScope scope() override { return seen; }
    MinimiseOutcome minimise(const ClientWindow& window) override {
        if (refused.contains(QStringLiteral("keep"))) {
            calls << QStringLiteral("minimise ") + QString::number(window.handle);
            return find(listed, window.handle) == listed.end() ? MinimiseOutcome::failed
                                                               : MinimiseOutcome::kept_on_screen;
        }
        return act("minimise", window, [](ClientWindow& w) { w.minimised = true; }) ? MinimiseOutcome::minimised
                                                                                     : MinimiseOutcome::failed;
    }
    bool restore(const ClientWindow& window) override {
        return act("restore", window, [](ClientWindow& w) { w.minimised = false; });
    }
    bool hide(const ClientWindow& window) override {
        calls << QStringLiteral("hide ") + QString::number(window.handle);
        if (refused.contains(QStringLiteral("hide")))
            return false;
        const auto it = find(listed, window.handle);
        if (it == listed.end())
            return false;
        withdrawn.push_back(*it);
        listed.erase(it);
        return true;
    }
    bool show(const ClientWindow& window) override {
        calls << QStringLiteral("show ") + QString::number(window.handle);
        if (refused.contains(QStringLiteral("show")))
            return false;
        const auto it = find(withdrawn, window.handle);
        if (it == withdrawn.end())
            return false;
        listed.push_back(*it);
        withdrawn.erase(it);
        return true;
    }

    // "normal", "minimised", "withdrawn" or "gone".
    QString state(std::uint64_t handle) {
        if (find(withdrawn, handle) != withdrawn.end())
            return QStringLiteral("withdrawn");
        const auto it = find(listed, handle);
        if (it == listed.end())
            return QStringLiteral("gone");
        return it->minimised ? QStringLiteral("minimised") : QStringLiteral("normal");
    }

private:
    static std::vector<ClientWindow>::iterator find(std::vector<ClientWindow>& windows, std::uint64_t handle) {
        return std::find_if(windows.begin(), windows.end(), [&](const ClientWindow& w) { return w.handle == handle; });
    }
    template <typename Change> bool act(const char* name, const ClientWindow& window, Change change) {
        calls << QString::fromLatin1(name) + QLatin1Char(' ') + QString::number(window.handle);
        if (refused.contains(QString::fromLatin1(name)))
            return false;
        const auto it = find(listed, window.handle);
        if (it == listed.end())
            return false;
        change(*it);
        return true;
    }
};

// Records every icon made; the menu's actions stay callable after the icon is gone, as a menu being deleted
// later would keep them.
class FakeTray final : public TrayIcons {
public:
    struct Made {
        QString name;
        TrayImage image;
        QString title;
        std::vector<TrayMenuItem> menu;
        std::function<void()> clicked;
    };
    TrayImage tray_image;
    bool area = true;       // a notification area exists
    bool icon_shows = true; // an icon can be shown in it
    std::vector<Made> made;
    int visible = 0; // icons on show now

    const TrayImage& image() const override { return tray_image; }
    bool available() override { return area; }
    std::unique_ptr<TrayIcon> make(const QString& name, const TrayImage& image, const QString& title,
                                   std::vector<TrayMenuItem> menu, std::function<void()> clicked) override {
        made.push_back({name, image, title, std::move(menu), std::move(clicked)});
        return std::make_unique<Icon>(this);
    }

    // Clicks the newest icon itself, as the user would.
    void click() {
        QVERIFY(!made.empty());
        QVERIFY(made.back().clicked);
        made.back().clicked();
    }

    // Picks the item of the newest icon's menu, as the user would.
    void pick(const QString& label) {
        QVERIFY(!made.empty());
        for (const TrayMenuItem& item : made.back().menu)
            if (item.label == label)
                return item.action();
        QFAIL("no such menu item");
    }

private:
    class Icon final : public TrayIcon {
    public:
        explicit Icon(FakeTray* tray) : tray_(tray) {}
        ~Icon() override { stop(); }
        bool show() override {
            shown_ = tray_->icon_shows;
            tray_->visible += shown_ ? 1 : 0;
            return shown_;
        }
        void stop() override {
            if (shown_)
                --tray_->visible;
            shown_ = false;
        }

    private:
        FakeTray* tray_;
        bool shown_ = false;
    };
};

// The program's window: shown, hidden or minimised.
inline QString window_state(const QWidget* root) {
    if (!root->isVisible())
        return QStringLiteral("hidden");
    return root->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("shown");
}

// The window of one test over the fake window list and tray, the lines for standard output and the activity log's
// entries recorded: open() from init(), close() from cleanup(). A test class derives from it, so that its tests
// reach these by name.
struct ClientControlWindow {
    void open() {
        shared_.emplace();
        windows_ = FakeWindows{};
        tray_ = FakeTray{};
        tray_.tray_image = read_tray_image();
        QVERIFY2(!tray_.tray_image.isEmpty(), "images/clock_old.ico beside the test");
        fakes_.output.lines.clear();
        activity_.clear();
        log_ = new ActivityLog;
        QObject::connect(log_, &ActivityLog::line_added, log_, [this](const QString& line, const QString& colour) {
            // The entry without its "[HH:MM:SS] " stamp, after its colour.
            activity_ << colour + QLatin1Char(' ') + line.mid(11);
        });
        Globals::activity_log = log_;
        root_ = new RootWindow;
        root_->setWindowTitle(main_title());
        root_->resize(400, 300);
        root_->show();
        QVERIFY(QTest::qWaitForWindowExposed(root_));
    }

    void close() {
        end_tray_mode();
        delete root_;
        root_ = nullptr;
        shared_.reset(); // the activity log is the guard's to put back
        delete log_;
        log_ = nullptr;
    }

    bool in_tray_mode() const { return tavrel::in_tray_mode(root_); }
    // The lines written for standard output so far.
    const QStringList& output() const { return fakes_.output.lines; }
    // The activity log's entries so far, each "{colour} {text}".
    const QStringList& activity() const { return activity_; }

    // Leaves a tray mode a failed test may have left on, so the next test starts without one.
    void end_tray_mode() {
        if (in_tray_mode())
            tray_.pick(QStringLiteral("Open"));
    }

    // The facilities over the fake window list and tray.
    Facilities platform() {
        return {fakes_.http, fakes_.boxes, fakes_.browser, fakes_.speech, tray_, windows_, fakes_.notifier,
                fakes_.output};
    }

    std::optional<SharedStateGuard> shared_;
    FakePlatform fakes_;
    FakeWindows windows_;
    FakeTray tray_;
    RootWindow* root_ = nullptr;
    ActivityLog* log_ = nullptr;
    QStringList activity_;
};

} // namespace tavrel::test
