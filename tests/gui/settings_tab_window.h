// The Settings tab tests' fixture: the main window with its Settings tab over fake platform facilities, whose
// speech engine lists three voices, and helpers to find the tab's controls and to show it.
#pragma once

#include "gui/settings_tab.h"
#include "gui/tooltip.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"

#include <QComboBox>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTabWidget>
#include <QTest>

#include <memory>

namespace tavrel::test {

inline const QStringList voice_names{QStringLiteral("English (America)+Alex"), QStringLiteral("Deutsch+Anna"),
                                     QStringLiteral("Français+Zoé")};

inline QStringList choices(const QComboBox* box) {
    QStringList names;
    for (int i = 0; i < box->count(); ++i)
        names << box->itemText(i);
    return names;
}

// The window of one test: open() from init(), close() from cleanup(). A test class derives from it, so that its
// tests reach the window and these helpers by name.
struct SettingsTabWindow {
    void open() {
        shared_ = std::make_unique<SharedStateGuard>();
        platform_ = std::make_unique<FakePlatform>();
        platform_->speech.publish_voices(voice_names);
        build();
    }

    void close() {
        shared_.reset();
        delete root_;
        root_ = nullptr;
        platform_.reset();
    }

    template <typename T> T* find(const char* name) { return root_->findChild<T*>(QString::fromLatin1(name)); }
    // The window shown at the Settings tab, with "Sound Alerts" on.
    void show_settings() {
        frame_.bool_soundalert->set(true);
        root_->resize(700, 500);
        root_->findChild<QTabWidget*>()->setCurrentIndex(1);
        root_->show();
        QVERIFY(QTest::qWaitForWindowActive(root_));
    }
    void build() {
        root_ = new RootWindow;
        tab_frames_ = create_tab_frames(root_);
        frame_ = create_settings_frame(platform_->record(), root_, tab_frames_, 1);
    }

    std::unique_ptr<FakePlatform> platform_;
    RootWindow* root_ = nullptr;
    TabFrames tab_frames_{};
    SettingsFrame frame_;
    std::unique_ptr<SharedStateGuard> shared_;
};

} // namespace tavrel::test
