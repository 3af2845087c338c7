// The shortest decimal text of a floating-point number, as the settings file writes it: exact digits, the
// switch between fixed and exponent form, and a text that reads back to the same value and sign.
#include "core/number_format.h"

#include <QTest>

#include <charconv>
#include <cmath>
#include <limits>

using namespace tavrel;

// Feeds doubles to format_float and checks the text in both directions. The data method supplies
// rows of a value and its expected text; float_text runs once per row, compares the written text,
// then parses it back and compares value and sign. The rows sit on both sides of the switches to
// exponent form, near 1e16 and 0.0001, and at the limits of the type.
class TestNumberFormat final : public QObject {
    Q_OBJECT

private slots:
    void float_text_data();
    void float_text();
};

void TestNumberFormat::float_text_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("985660.6299") << 985660.6299 << QStringLiteral("985660.6299");
    QTest::newRow("-985660.6299") << -985660.6299 << QStringLiteral("-985660.6299");
    QTest::newRow("1e15") << 1e15 << QStringLiteral("1000000000000000.0");
    // Doubles of this size are 2 apart, so this is the direct neighbour of 1e16: fixed form here,
    // exponent form in the next row.
    QTest::newRow("largest below 1e16") << 9999999999999998.0 << QStringLiteral("9999999999999998.0");
    QTest::newRow("1e16") << 1e16 << QStringLiteral("1e+16");
    QTest::newRow("1.2345678901234568e17") << 123456789012345680.0 << QStringLiteral("1.2345678901234568e+17");
    QTest::newRow("1e-5") << 1e-5 << QStringLiteral("1e-05");
    QTest::newRow("1.2345e-5") << 1.2345e-5 << QStringLiteral("1.2345e-05");
    QTest::newRow("0.0001") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("0.00012345") << 0.00012345 << QStringLiteral("0.00012345");
    QTest::newRow("50.0") << 50.0 << QStringLiteral("50.0");
    QTest::newRow("100.0") << 100.0 << QStringLiteral("100.0");
    QTest::newRow("2.5") << 2.5 << QStringLiteral("2.5");
    QTest::newRow("33.333333333333336") << 33.333333333333336 << QStringLiteral("33.333333333333336");
    QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << QStringLiteral("0.30000000000000004");
    QTest::newRow("0.0") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("-0.0") << -0.0 << QStringLiteral("-0.0");
    QTest::newRow("1.5e300") << 1.5e300 << QStringLiteral("1.5e+300");
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << QStringLiteral("1.7976931348623157e+308");
    // One digit is enough, because no other double lies nearer to 5e-324.
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << QStringLiteral("5e-324");
}

void TestNumberFormat::float_text() {
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::string written = format_float(value);
    QCOMPARE(QString::fromStdString(written), text);
    double read = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), read);
    // from_chars also succeeds on a mere prefix, so the end pointer must show that the whole text
    // was used.
    QVERIFY(error == std::errc() && end == written.data() + written.size());
    QCOMPARE(read, value);
    // 0.0 and -0.0 compare equal, so a lost minus sign shows up only here.
    QCOMPARE(std::signbit(read), std::signbit(value));
}

QTEST_GUILESS_MAIN(TestNumberFormat)
#include "test_number_format.moc"
