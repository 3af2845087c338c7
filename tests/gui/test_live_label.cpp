// The label for texts that change every second: after any run of new texts, what is on screen equals the last
// text painted whole, a one-character change repaints about one character, and the label reads as a plain label.
#include "gui/live_label.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>

using namespace tavrel;

namespace {

// Gathers the areas the label repaints.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(QWidget* widget) { widget->installEventFilter(this); }
    // Each entry is the bounding rectangle of one paint event, in the label's own coordinates. Two
    // small areas repainted in one event therefore count as one wide span.
    QList<QRect> painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted << static_cast<QPaintEvent*>(event)->rect();
        // Returning false passes the event on to the label; true would swallow the paint and leave
        // the screen unchanged.
        return false;
    }
};

} // namespace

class TestLiveLabel final : public QObject {
    Q_OBJECT

private slots:
    void screen_matches_a_whole_repaint_data();
    void screen_matches_a_whole_repaint();
    void reads_as_a_plain_label();
};

void TestLiveLabel::screen_matches_a_whole_repaint_data() {
    QTest::addColumn<QStringList>("texts");
    // How many characters the last change may repaint; 0: no bound.
    QTest::addColumn<int>("last_change_chars");

    // Only the last step is bounded: from 00:59:59 to 00:59:58 one digit differs, while the first
    // step changes several.
    QTest::newRow("countdown seconds")
        << QStringList{QStringLiteral("01:00:00\t 19:00"), QStringLiteral("00:59:59\t 19:00"),
                       QStringLiteral("00:59:58\t 19:00")}
        << 2;
    // "None" has no tab part and is shorter than its neighbours, so pixels left over from the
    // previous text would show up in the comparison.
    QTest::newRow("countdown into days and back")
        << QStringList{QStringLiteral("00:00:01\t 19:00"), QStringLiteral(">1 day\t Thu 17:00"),
                       QStringLiteral(">13 days\t Tue 23:30"), QStringLiteral("None"),
                       QStringLiteral("23:59:59\t Wed 09:00")}
        << 0;
    QTest::newRow("server clock") << QStringList{QStringLiteral("Server Time: 13:00:09"),
                                                 QStringLiteral("Server Time: 13:00:10"),
                                                 QStringLiteral("Server Time: 13:00:11")}
                                  << 2;
    // The last two texts differ in two digits far apart, 59 to 58 in each time. One rectangle
    // around both would be wide, so no bound is set.
    QTest::newRow("next-events line, shorter then longer")
        << QStringList{QStringLiteral("Next Event: Roc in 1:00:00 -> Medusa in 2:00:00"),
                       QStringLiteral("No Events selected!"),
                       QStringLiteral("Next Event: Anubis & Isis, Haroeris & Seth in 6 days, 23:59:59.500000 -> "
                                      "Roc in 6 days, 23:59:59.500000"),
                       QStringLiteral("Next Event: Anubis & Isis, Haroeris & Seth in 6 days, 23:59:58.500000 -> "
                                      "Roc in 6 days, 23:59:58.500000")}
        << 0;
    // Text that must be shaped as a whole is drawn whole.
    QTest::newRow("joined script") << QStringList{QStringLiteral("00:00:01"),
                                                  QStringLiteral("\u0645\u0631\u062d\u0628\u0627"),
                                                  QStringLiteral("00:00:02")}
                                   << 0;
}

void TestLiveLabel::screen_matches_a_whole_repaint() {
    QFETCH(QStringList, texts);
    QFETCH(int, last_change_chars);

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new LiveLabel(&window);
    // The fixed size keeps a new text from resizing the label, which would repaint more than the
    // changed characters.
    label->setFixedSize(600, label->fontMetrics().height());
    layout->addWidget(label);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    PaintWatch watch(label);
    QList<QRect> last_painted;
    for (const QString& text : texts) {
        watch.painted.clear();
        label->show_text(text);
        QCOMPARE(label->text(), text);
        // The paint may come later through the event loop, so this waits for it. Neighbouring
        // texts in a row must differ, since an unchanged text paints nothing and the wait would
        // time out.
        QTRY_VERIFY(!watch.painted.isEmpty());
        // Copied before the grab below, which renders the whole label and so sends it a full-size
        // paint event that the watch records too.
        last_painted = watch.painted;
        // The window's contents as they stand after the partial repaints, against the label painted afresh.
        const QRect at(label->mapTo(&window, QPoint(0, 0)), label->size());
        const qreal ratio = window.devicePixelRatio();
        const QImage on_screen = window.screen()
                                     ->grabWindow(window.winId(), at.x(), at.y(), at.width(), at.height())
                                     .toImage()
                                     .convertToFormat(QImage::Format_RGB32);
        const QImage whole = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The grabbed image is in device pixels: at a ratio of 2, the label 600 wide gives an
        // image 1200 wide.
        QCOMPARE(on_screen.size(), (at.size() * ratio));
        QVERIFY2(on_screen == whole, qPrintable(text));
    }
    if (last_change_chars > 0) {
        int width = 0;
        for (const QRect& rect : last_painted)
            width = std::max(width, rect.width());
        const int digit = label->fontMetrics().horizontalAdvance(QLatin1Char('0'));
        // With a digit 8 pixels wide and a bound of 2, the widest repaint may be 8 * 2 + 4 = 20
        // pixels.
        QVERIFY2(width <= digit * last_change_chars + 4, qPrintable(QString::number(width)));
    }
    // The same text again paints nothing.
    watch.painted.clear();
    label->show_text(texts.last());
    // There is no event to wait for when nothing should happen, so several rounds give a deferred
    // repaint the chance to arrive before the check.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    QVERIFY(watch.painted.isEmpty());
}

// Screen readers see a label whose name is the whole text, tab included.
void TestLiveLabel::reads_as_a_plain_label() {
    QWidget window;
    auto* label = new LiveLabel(&window);
    label->show_text(QStringLiteral("00:59:59\t 19:00"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::StaticText);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("00:59:59\t 19:00"));
    label->show_text(QStringLiteral(">1 day\t Thu 17:00"));
    // The interface obtained before the change is asked again, so the name must follow the label's
    // current text.
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral(">1 day\t Thu 17:00"));
}

QTEST_MAIN(TestLiveLabel)
#include "test_live_label.moc"
