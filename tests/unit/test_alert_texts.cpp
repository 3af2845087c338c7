// The alert texts: the lead read from the seconds entry, and the pre and start lines and spoken texts for leads
// around the minute boundaries.
#include "core/alerts.h"

#include <QtTest>

#include <chrono>

using namespace std::chrono;
using namespace Qt::StringLiterals;

// Qt Test runs each slot ending in _data first, then calls the slot of the same name without that
// ending once for each row. The rows hold the inputs and expected results, and the test slots hold
// only the comparisons. Each QFETCH must use the name and type of a column its data slot added, or
// the run aborts.
class TestAlertTexts : public QObject {
    Q_OBJECT
private slots:
    void lead_from_entry_data();
    void lead_from_entry();
    void lead_texts_data();
    void lead_texts();
};

void TestAlertTexts::lead_from_entry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<qint64>("seconds");
    // Taken from the program's own constant, so the limit rows follow when it changes.
    const qint64 longest = tavrel::longest_pre_announce_time.count();
    // An entry with no digits gives 600 seconds, unlike an entered zero, which stays a lead of 0.
    QTest::newRow("empty") << QString() << qint64(600);
    QTest::newRow("blanks only") << u"  "_s << qint64(600);
    QTest::newRow("zero") << u"0"_s << qint64(0);
    QTest::newRow("leading zeros") << u"007"_s << qint64(7);
    QTest::newRow("largest that fits") << QString::number(longest) << longest;
    QTest::newRow("one more") << QString::number(longest + 1) << longest;
    // This is ten times 2^64, so arithmetic that wraps at 64 bits would give 0; the expected
    // result is the longest lead.
    QTest::newRow("beyond 64 bits") << u"184467440737095516160"_s << longest;
    // Read as a floating-point number this would be 1000, and read up to the first non-digit it
    // would be 1; 600 shows that the whole entry is rejected.
    QTest::newRow("not digits") << u"1e3"_s << qint64(600);
}

void TestAlertTexts::lead_from_entry() {
    QFETCH(QString, entry);
    QFETCH(qint64, seconds);
    // The fetched variable hides the chrono name, hence the full std::chrono::seconds. The cast
    // drops any part of a second before comparing.
    QCOMPARE(duration_cast<std::chrono::seconds>(tavrel::pre_announce_time_from(entry.toStdString())).count(), seconds);
}

void TestAlertTexts::lead_texts_data() {
    QTest::addColumn<qint64>("lead");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("spoken");
    QTest::newRow("0") << qint64(0) << u"Ghost Hunt will start in 0 seconds..."_s
                       << u"Event: Ghost Hunt will start in 0 seconds."_s;
    // The plural stays for a single second; of these rows only a lead of exactly 60 has a singular
    // unit.
    QTest::newRow("1") << qint64(1) << u"Ghost Hunt will start in 1 seconds..."_s
                       << u"Event: Ghost Hunt will start in 1 seconds."_s;
    QTest::newRow("59") << qint64(59) << u"Ghost Hunt will start in 59 seconds..."_s
                        << u"Event: Ghost Hunt will start in 59 seconds."_s;
    QTest::newRow("60") << qint64(60) << u"Ghost Hunt will start in 1 minute..."_s
                        << u"Event: Ghost Hunt will start in 1 minute."_s;
    // 61 is 1 * 60 + 1: once seconds follow, even one minute is written "1 minutes".
    QTest::newRow("61") << qint64(61) << u"Ghost Hunt will start in 1 minutes and 1 seconds..."_s
                        << u"Event: Ghost Hunt will start in 1 minutes and 1 seconds."_s;
    QTest::newRow("90") << qint64(90) << u"Ghost Hunt will start in 1 minutes and 30 seconds..."_s
                        << u"Event: Ghost Hunt will start in 1 minutes and 30 seconds."_s;
    QTest::newRow("119") << qint64(119) << u"Ghost Hunt will start in 1 minutes and 59 seconds..."_s
                         << u"Event: Ghost Hunt will start in 1 minutes and 59 seconds."_s;
    // A whole number of minutes leaves out the seconds part.
    QTest::newRow("120") << qint64(120) << u"Ghost Hunt will start in 2 minutes..."_s
                         << u"Event: Ghost Hunt will start in 2 minutes."_s;
    QTest::newRow("600") << qint64(600) << u"Ghost Hunt will start in 10 minutes..."_s
                         << u"Event: Ghost Hunt will start in 10 minutes."_s;
    QTest::newRow("3600, no hours") << qint64(3600) << u"Ghost Hunt will start in 60 minutes..."_s
                                    << u"Event: Ghost Hunt will start in 60 minutes."_s;
    QTest::newRow("3661") << qint64(3661) << u"Ghost Hunt will start in 61 minutes and 1 seconds..."_s
                          << u"Event: Ghost Hunt will start in 61 minutes and 1 seconds."_s;
}

void TestAlertTexts::lead_texts() {
    QFETCH(qint64, lead);
    QFETCH(QString, line);
    QFETCH(QString, spoken);
    QCOMPARE(QString::fromStdString(tavrel::pre_alert_line("Ghost Hunt", seconds(lead))), line);
    // The flag selects the wording: false announces the lead, true the start.
    QCOMPARE(QString::fromStdString(tavrel::announcement_text("Ghost Hunt", false, seconds(lead))), spoken);
    // The start texts do not depend on the lead.
    QCOMPARE(QString::fromStdString(tavrel::announcement_text("Ghost Hunt", true, seconds(lead))),
             u"Event: Ghost Hunt has started."_s);
    QCOMPARE(QString::fromStdString(tavrel::start_alert_line("Ghost Hunt")), u"Ghost Hunt has started..."_s);
}

QTEST_GUILESS_MAIN(TestAlertTexts)
#include "test_alert_texts.moc"
