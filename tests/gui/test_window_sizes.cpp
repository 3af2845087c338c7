// The whole window at the sizes a tiling desktop may give it, which ignores the window's minimum size: down to
// 400x300 no text is drawn over other text, on any tab, and the footer is whole; where the events do not fit, they
// scroll. Also the window at its default size.
#include "core/clock.h"
#include "core/event.h"
#include "core/global_vars.h"
#include "core/schedule.h"
#include "gui/events_tab.h"
#include "gui/footer.h"
#include "gui/schedule_tab.h"
#include "gui/settings_tab.h"
#include "gui/window.h"
#include "support/examples.h"
#include "support/fake_facilities.h"
#include "support/shared_state.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include <memory>
#include <vector>

using namespace tavrel;

namespace {

// A widget that draws text: a label or button with a text, an entry, a list's box, a text area, the tab bar.
bool bears_text(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        return !button->text().isEmpty();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget) ||
           qobject_cast<const QTabBar*>(widget);
}

// The part of the widget on screen, in the window's coordinates: its rectangle cut by every ancestor's (a scroll
// area's viewport cuts what is scrolled away). Empty when it is hidden.
QRect visible_rect(const QWidget* widget, const QWidget* window) {
    if (!widget->isVisibleTo(window))
        return {};
    QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    for (const QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
        rect &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
    return rect & window->rect();
}

QString described(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        text = button->text();
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') + widget->objectName() +
           QStringLiteral(" \"") + text + QLatin1Char('"');
}

} // namespace

class TestWindowSizes final : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void no_text_over_text_data();
    void no_text_over_text();
    void natural_size_before_shown();

private:
    // The text-bearing widgets of the window on screen, with the part of each on screen, outermost first.
    std::vector<std::pair<QWidget*, QRect>> shown_texts() const;
    void check_page(const QString& tab);

    std::unique_ptr<test::SharedStateGuard> shared_;
    test::FakePlatform platform_;
    RootWindow* root_ = nullptr;
    test::LocalZone zone_restorer_;
};

void TestWindowSizes::init() {
    shared_ = std::make_unique<test::SharedStateGuard>();
    test::set_zone("UTC");
    test::fake_now = test::utc(2024, 5, 1, 10, 0, 0);
    clock::set_source(&test::read_fake_now);
    Globals::server_time_delay = 0;
    EventsTZ::event_schedule_cache = parse_schedule(test::worked_example_schedule);
    platform_.speech.publish_voices({QStringLiteral("English (America)+Alex"), QStringLiteral("Deutsch+Anna")});

    // Built in the start-up's order: tabs, activity log, the three tabs, the footer.
    root_ = new RootWindow;
    const TabFrames tab_frames = create_tab_frames(root_);
    Globals::activity_log = create_activity_log(root_);
    const EventFrame events = build_event_frame(tab_frames, 0, {});
    const SettingsFrame settings = create_settings_frame(platform_.record(), root_, tab_frames, 1);
    create_schedule_frame(tab_frames, 2, *EventsTZ::event_schedule_cache);
    create_footer(platform_.record(), root_, events.event_data_left, events.event_data_right, settings);
    settings.bool_soundalert->set(true);
    update_event_frame(events.event_data_left, events.event_data_right, events.str_next_events, settings);
}

void TestWindowSizes::cleanup() {
    // The guard first: it waits for announcers, which read the window's tick states.
    shared_.reset();
    delete root_;
    root_ = nullptr;
}

// Sizes a tiling desktop gives: a third and a half of a 1280x800 screen, the smallest tile allowed, and a wide
// but low one; and the window's default size.
void TestWindowSizes::no_text_over_text_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("events_fit"); // whether the two event columns fit whole
    QTest::newRow("426x780, a third of the screen") << QSize(426, 780) << false;
    QTest::newRow("400x300, the smallest tile") << QSize(400, 300) << false;
    QTest::newRow("640x400, half the screen") << QSize(640, 400) << false;
    QTest::newRow("1280x300, wide and low") << QSize(1280, 300) << false;
    QTest::newRow("500x500, the default stored size") << QSize(500, 500) << false;
    QTest::newRow("800x800, room for everything") << QSize(800, 800) << true;
}

void TestWindowSizes::no_text_over_text() {
    QFETCH(QSize, size);
    QFETCH(bool, events_fit);
    root_->resize(size);
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    QCOMPARE(root_->size(), size);

    auto* tabs = root_->findChild<QTabWidget*>(QStringLiteral("tab_bar"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        check_page(tabs->tabText(tab));
        if (QTest::currentTestFailed())
            return;
    }

    // The events scroll where they do not fit, and then every row can be scrolled into view.
    tabs->setCurrentIndex(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* table = root_->findChild<QWidget*>(QStringLiteral("event_table"));
    QVERIFY(table);
    auto* scroll = qobject_cast<QScrollArea*>(table->parentWidget()->parentWidget());
    QVERIFY2(scroll, "the table is inside a scroll area");
    const bool scrolls = scroll->verticalScrollBar()->maximum() > 0 || scroll->horizontalScrollBar()->maximum() > 0;
    QCOMPARE(scrolls, !events_fit);
    QVERIFY(table->width() >= table->minimumSizeHint().width());
    QVERIFY(table->height() >= table->minimumSizeHint().height());
    QLabel* last = root_->findChild<QLabel*>(QStringLiteral("countdown Clash of the Gods"));
    scroll->ensureWidgetVisible(last, 0, 0);
    QCOMPARE(visible_rect(last, root_).size(), last->size());
}

// What the window asks for before it is first shown (start-up opens it at least that large) holds every tab
// without scrolling.
void TestWindowSizes::natural_size_before_shown() {
    root_->resize(root_->sizeHint());
    root_->show();
    QVERIFY(QTest::qWaitForWindowExposed(root_));
    auto* tabs = root_->findChild<QTabWidget*>(QStringLiteral("tab_bar"));
    for (int tab = 0; tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (auto* scroll : tabs->widget(tab)->findChildren<QScrollArea*>())
            QVERIFY2(scroll->horizontalScrollBar()->maximum() == 0 && scroll->verticalScrollBar()->maximum() == 0,
                     qPrintable(tabs->tabText(tab)));
        check_page(tabs->tabText(tab));
    }
}

void TestWindowSizes::check_page(const QString& tab) {
    const auto shown = shown_texts();
    // No two texts on screen share a pixel, unless one holds the other (a text area holds its own parts).
    for (std::size_t i = 0; i < shown.size(); ++i)
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const auto& [a, a_rect] = shown[i];
            const auto& [b, b_rect] = shown[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a))
                continue;
            QVERIFY2(!a_rect.intersects(b_rect),
                     qPrintable(tab + QStringLiteral(": ") + described(a) + QStringLiteral(" over ") + described(b)));
        }
    // Nothing on screen is squeezed below the size its text needs (the next-events line is cut at the window's
    // edge by design, and a text area scrolls its text).
    for (const auto& [widget, rect] : shown) {
        if (widget->objectName() == QStringLiteral("label_next_events") ||
            qobject_cast<const QAbstractScrollArea*>(widget))
            continue;
        const QSize needed = widget->minimumSizeHint();
        QVERIFY2(widget->width() >= needed.width() && widget->height() >= needed.height(),
                 qPrintable(tab + QStringLiteral(": ") + described(widget)));
    }
    // The footer whole: its buttons, the server clock and the signature, each entirely on screen.
    for (const char* name :
         {"btn_save_config", "btn_hide_client", "btn_icon_client", "label_server_time", "label_signature"}) {
        auto* widget = root_->findChild<QWidget*>(QString::fromLatin1(name));
        QVERIFY2(widget, name);
        QVERIFY2(visible_rect(widget, root_).size() == widget->size(), qPrintable(tab + QLatin1Char(' ') + QLatin1String(name)));
        QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), name);
    }
}

std::vector<std::pair<QWidget*, QRect>> TestWindowSizes::shown_texts() const {
    std::vector<std::pair<QWidget*, QRect>> shown;
    for (QWidget* widget : root_->findChildren<QWidget*>()) {
        if (!bears_text(widget))
            continue;
        const QRect rect = visible_rect(widget, root_);
        if (!rect.isEmpty())
            shown.emplace_back(widget, rect);
    }
    return shown;
}

QTEST_MAIN(TestWindowSizes)
#include "test_window_sizes.moc"
