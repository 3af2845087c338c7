// The Settings tab's voice list as the user works it: opened by a click anywhere on it or by a space, and letters
// typed, closed or open, going to a voice.
#include "gui/settings_tab.h"
#include "settings_tab_window.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

using namespace tavrel;

class TestVoiceList final : public QObject, private test::SettingsTabWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void voice_list_opens_from_a_click_anywhere();
    void typing_goes_to_a_voice_data();
    void typing_goes_to_a_voice();
};

void TestVoiceList::voice_list_opens_from_a_click_anywhere() {
    show_settings();
    VoiceBox* box = frame_.voice_selected;
    box->set_text(QStringLiteral("Deutsch+Anna"));
    // On its text (the left end, away from the arrow), then on the arrow at its right end.
    for (const QPoint at : {QPoint(8, box->height() / 2), QPoint(box->width() - 6, box->height() / 2)}) {
        // The widget under the pointer there takes the click: the text's line or the box itself.
        QWidget* under = box->childAt(at) ? box->childAt(at) : box;
        QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(box, at));
        QTRY_VERIFY(box->view()->isVisible());
        QCOMPARE(box->text(), QStringLiteral("Deutsch+Anna"));
        box->hidePopup();
        QTRY_VERIFY(!box->view()->isVisible());
    }
    // A space with the list closed opens it, as in a plain drop-down list.
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    QTRY_VERIFY(box->view()->isVisible());
    box->hidePopup();
}

// Letters typed while the list has the keyboard focus, closed or open, go to the first voice (counted from the one
// shown) whose name begins with them, whatever their case; the text stays one of the choices or as it was. "|" in
// the typed text is a pause longer than the toolkit's typing interval, after which a new search begins.
void TestVoiceList::typing_goes_to_a_voice_data() {
    QTest::addColumn<QStringList>("voices");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    const QStringList voices{QStringLiteral("Maltese"), QStringLiteral("English (America)+Alex"),
                             QStringLiteral("English (Great Britain)+Anna"), QStringLiteral("Deutsch+Anna"),
                             QStringLiteral("Français+Zoé")};
    // As many voices as speech-dispatcher lists, the sought one last.
    QStringList many;
    for (int i = 0; i < 13361; ++i)
        many << QStringLiteral("Language %1+Voice").arg(i, 5, 10, QLatin1Char('0'));
    many << QStringLiteral("Zulu+Anna");
    for (const bool open : {false, true}) {
        const char* state = open ? "open: " : "closed: ";
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(QByteArray(QByteArray(state) + name).constData());
        };
        row("a letter, nothing shown") << voices << QString() << open << "e" << "English (America)+Alex";
        row("letters of one name") << voices << QString() << open << "deu" << "Deutsch+Anna";
        row("any case") << voices << QString() << open << "FRAN" << "Français+Zoé";
        row("a space amid a name") << voices << QString() << open << "english (g" << "English (Great Britain)+Anna";
        row("a letter again after a pause: the next") << voices << QString() << open << "e|e"
                                                         << "English (Great Britain)+Anna";
        row("from the voice shown") << voices << "English (America)+Alex" << open << "m" << "Maltese";
        row("from a stored name not listed") << voices << "Stored Voice" << open << "e" << "English (America)+Alex";
        row("no voice begins so: unchanged") << voices << "Deutsch+Anna" << open << "x" << "Deutsch+Anna";
        row("13,362 voices, the last") << many << QString() << open << "zu" << "Zulu+Anna";
    }
}

void TestVoiceList::typing_goes_to_a_voice() {
    QFETCH(QStringList, voices);
    QFETCH(QString, shown);
    QFETCH(bool, open);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    show_settings();
    VoiceBox* box = frame_.voice_selected;
    box->set_choices(voices);
    const int shown_row = voices.indexOf(shown);
    if (shown_row >= 0)
        box->setCurrentIndex(shown_row);
    else
        box->set_text(shown);
    box->setFocus();
    QVERIFY(box->hasFocus());
    if (open) {
        box->showPopup();
        QTRY_VERIFY(box->view()->isVisible());
    }
    QWidget* focus = open ? static_cast<QWidget*>(box->view()) : box;
    const QStringList parts = typed.split(QLatin1Char('|'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(focus, parts[i]);
    }
    QCOMPARE(box->view()->isVisible(), open);
    if (open) {
        QTest::keyClick(box->view(), Qt::Key_Return);
        QTRY_VERIFY(!box->view()->isVisible());
    }
    QCOMPARE(box->text(), chosen);
    QCOMPARE(box->lineEdit()->text(), chosen);
}

QTEST_MAIN(TestVoiceList)
#include "test_settings_voices.moc"
