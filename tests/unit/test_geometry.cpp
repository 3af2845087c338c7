// The window geometry text of the settings file: what reads as a geometry, and how it is written back.
#include "core/geometry.h"

#include <QTest>

using namespace tavrel;

class TestGeometry final : public QObject {
    Q_OBJECT

private slots:
    void geometry_text_data();
    void geometry_text();
};

void TestGeometry::geometry_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // as format_geometry writes what was read; empty: not a geometry

    // The input text also serves as the row's name, so a failing row shows what was parsed.
    const auto row = [](const char* text, const char* written) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(written);
    };
    row("500x500", "500x500");
    row("800x600+120+80", "800x600+120+80");
    // The plus sign introduces the offset and a minus belongs to the number; "-10-20" without the
    // plus signs is refused further down.
    row("800x600+-10+-20", "800x600+-10+-20");
    row("1x1+0+0", "1x1+0+0");
    // Leading zeros and the sign of zero are accepted but not written back.
    row("0500x0500+007+-0", "500x500+7+0");
    // 16777215 is the largest magnitude accepted for sizes and offsets; the next two rows go one
    // beyond it.
    row("16777215x16777215+-16777215+16777215", "16777215x16777215+-16777215+16777215");
    row("16777216x500", "");
    row("500x500+16777216+0", "");
    // Twenty digits exceed even a 64-bit integer, so the number must be refused and not wrap
    // round.
    row("99999999999999999999x1", "");
    row("0x500", "");
    row("500x0", "");
    row("500", "");
    row("500x", "");
    row("x500", "");
    row("500X500", "");
    row("500*500", "");
    row("-500x500", "");
    row("500x500+1", "");
    row("500x500+1+", "");
    row("500x500+1+2+3", "");
    row("500x500-10-20", "");
    row("500x500+--1+0", "");
    row("500x500++1+0", "");
    row("+10+20", "");
    row(" 500x500", "");
    row("500x500 ", "");
    row("500 x 500", "");
    row("", "");
}

void TestGeometry::geometry_text() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    const auto geometry = parse_geometry(text.toStdString());
    // QString treats null and empty as equal, so a refused text matches the empty column.
    QCOMPARE(geometry ? format_geometry(*geometry) : QString(), written);
    // Reading the normalised text again must give the same geometry.
    if (geometry)
        QCOMPARE(parse_geometry(written.toStdString()), geometry);
}

QTEST_GUILESS_MAIN(TestGeometry)
#include "test_geometry.moc"
