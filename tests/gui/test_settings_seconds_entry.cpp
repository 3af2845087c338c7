// The Settings tab's seconds entry: which texts it takes, from the program and from the user's typing and
// pasting, each judged whole.
#include "gui/settings_tab.h"
#include "settings_tab_window.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>

using namespace tavrel;

// The rule is tested first directly and through write(), then through real key presses and the
// clipboard, since a text can reach the entry by each of these ways.
class TestSecondsEntry final : public QObject, private test::SettingsTabWindow {
    Q_OBJECT

private slots:
    void init() { open(); }
    void cleanup() { close(); }

    void validate_input_data();
    void validate_input();
    void typing_and_pasting_are_judged_whole();
};

void TestSecondsEntry::validate_input_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // Empty has to be valid, or the last digit could never be deleted.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("zero") << QStringLiteral("0") << true;
    QTest::newRow("leading zeros") << QStringLiteral("007") << true;
    QTest::newRow("six digits") << QStringLiteral("123456") << true;
    QTest::newRow("minus") << QStringLiteral("-5") << false;
    QTest::newRow("point") << QStringLiteral("1.5") << false;
    QTest::newRow("blank") << QStringLiteral("1 2") << false;
    QTest::newRow("letter after digits") << QStringLiteral("5s") << false;
    // QChar::isDigit() accepts this character and the fullwidth one below, so the rule has to be
    // limited to 0 to 9.
    QTest::newRow("digits of another script") << QStringLiteral("٣") << false;
    QTest::newRow("fullwidth digit") << QStringLiteral("１") << false;
}

void TestSecondsEntry::validate_input() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // Qualified because the plain name would find this class's own test function, which takes no
    // arguments.
    QCOMPARE(tavrel::validate_input(text), valid);
    // The program's own writes are judged the same way.
    QVERIFY(frame_.entry_announce_pre->write(QStringLiteral("42")));
    // The 42 written before makes a refusal visible: "-5" returns false and leaves 42, while the
    // empty text replaces it.
    QCOMPARE(frame_.entry_announce_pre->write(text), valid);
    QCOMPARE(frame_.entry_announce_pre->text(), valid ? text : QStringLiteral("42"));
}

void TestSecondsEntry::typing_and_pasting_are_judged_whole() {
    // The entry is disabled while sound alerts are off and would take no keys.
    frame_.bool_soundalert->set(true);
    SecondsEntry* entry = frame_.entry_announce_pre;
    // Each key is judged as the text it would produce: "5" passes, "5s" is refused, then "50"
    // passes.
    QTest::keyClicks(entry, QStringLiteral("5s0"));
    QCOMPARE(entry->text(), QStringLiteral("50"));
    QApplication::clipboard()->setText(QStringLiteral("12a"));
    // A paste is one edit, so "5012a" is refused outright and not trimmed to its digits.
    entry->paste();
    QCOMPARE(entry->text(), QStringLiteral("50"));
    QApplication::clipboard()->setText(QStringLiteral("12"));
    entry->paste();
    QCOMPARE(entry->text(), QStringLiteral("5012"));
    // Deleting every digit leaves the entry empty.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(entry, Qt::Key_Backspace);
    QCOMPARE(entry->text(), QString());
}

QTEST_MAIN(TestSecondsEntry)
#include "test_settings_seconds_entry.moc"
