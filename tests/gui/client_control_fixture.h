// The game-client-control tests' fakes and fixture: a window list and a tray the test sets up, standard output
// captured for the length of one test, and the program's window over them.
#pragma once

#include "gui/client_control.h"
#include "gui/window.h"
#include "support/build_version.h"
#include "support/fake_facilities.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>
#include <QTest>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace tavrel::test {

// The desktop's windows as a list the test sets up. A hidden (withdrawn) window leaves the list and comes back
// at its end when shown, as on X11.
class FakeWindows final : public WindowList {
public:
    std::vector<ClientWindow> listed;
    std::vector<ClientWindow> withdrawn;
    QStringList refused; // actions that do not take effect: "minimise", "restore", "hide", "show"
    QStringList calls;

    std::vector<ClientWindow> list() override { return listed; }
    bool minimise(const ClientWindow& window) override {
        return act("minimise", window, [](ClientWindow& w) { w.minimised = true; });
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
        QImage image;
        QString title;
        std::vector<TrayMenuItem> menu;
    };
    bool area = true;       // a notification area exists
    bool icon_shows = true; // an icon can be shown in it
    std::vector<Made> made;
    int visible = 0; // icons on show now

    bool available() override { return area; }
    std::unique_ptr<TrayIcon> make(const QString& name, const QImage& image, const QString& title,
                                   std::vector<TrayMenuItem> menu) override {
        made.push_back({name, image, title, std::move(menu)});
        return std::make_unique<Icon>(this);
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

// Standard output of the code under test, sent to a file for the length of one test.
class CapturedOutput final {
public:
    CapturedOutput() {
        file_.open();
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(file_.handle(), STDOUT_FILENO);
    }
    ~CapturedOutput() { restore(); }
    // Every line written so far.
    QStringList lines() {
        std::fflush(stdout);
        QFile read(file_.fileName());
        if (!read.open(QIODevice::ReadOnly))
            return {QStringLiteral("<cannot read the captured output>")};
        return QString::fromUtf8(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void restore() {
        if (saved_ < 0)
            return;
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    QTemporaryFile file_;
    int saved_ = -1;
};

// The program's window: shown, hidden or minimised.
inline QString window_state(const QWidget* root) {
    if (!root->isVisible())
        return QStringLiteral("hidden");
    return root->isMinimized() ? QStringLiteral("minimised") : QStringLiteral("shown");
}

// The window of one test over the fake window list and tray, with standard output captured: open() from init(),
// close() from cleanup(). A test class derives from it, so that its tests reach these by name; its initTestCase()
// loads the tray image (load_tray_image()).
struct ClientControlWindow {
    void open() {
        windows_ = FakeWindows{};
        tray_ = FakeTray{};
        root_ = new RootWindow;
        root_->setWindowTitle(main_title());
        root_->resize(400, 300);
        root_->show();
        QVERIFY(QTest::qWaitForWindowExposed(root_));
        output_ = std::make_unique<CapturedOutput>();
    }

    void close() {
        end_tray_mode();
        output_.reset();
        delete root_;
        root_ = nullptr;
    }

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

    FakePlatform fakes_;
    FakeWindows windows_;
    FakeTray tray_;
    RootWindow* root_ = nullptr;
    std::unique_ptr<CapturedOutput> output_;
};

// The code under test writes to standard output, which the tests capture: the test log goes to standard error
// unless the command line names an output. It goes there through a pipe that a thread copies from: QtTest opens
// the file it is given with truncation, so naming /dev/stderr would empty a log file that standard error writes to
// (CI's, with everything written before this test).
inline int exec_with_log_on_stderr(QObject& test) {
    QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("-o")))
        return QTest::qExec(&test, arguments);
    int ends[2];
    if (::pipe(ends) != 0) {
        std::perror("pipe for the test log");
        return 1;
    }
    std::thread copier([from = ends[0]] {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t sent = 0; sent < got;) {
                const ssize_t wrote = ::write(STDERR_FILENO, buffer + sent, static_cast<std::size_t>(got - sent));
                if (wrote < 0 && errno != EINTR)
                    break;
                sent += std::max<ssize_t>(wrote, 0);
            }
        }
        ::close(from);
    });
    arguments << QStringLiteral("-o") << QStringLiteral("/proc/self/fd/%1,txt").arg(ends[1]);
    const int status = QTest::qExec(&test, arguments);
    // QtTest has closed its own opening of the pipe; closing this one ends the copy.
    ::close(ends[1]);
    copier.join();
    return status;
}

} // namespace tavrel::test
