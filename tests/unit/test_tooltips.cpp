// Reading the tooltip document: texts by event name in document order, and bodies that are not YAML.
#include "core/global_vars.h"
#include "core/remote_documents.h"

#include <QTest>

using namespace tavrel;

namespace {

// The texts as "name => text" lines, so that a mismatch shows which entry differs.
QStringList entries(const TooltipTexts& texts) {
    // Document order carries over into the list, so two results with the same entries in a
    // different order compare as unequal.
    QStringList lines;
    for (const auto& [name, text] : texts)
        lines << QString::fromStdString(name) + QStringLiteral(" => ") + QString::fromStdString(text);
    return lines;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus "_data", so renaming one
// of a pair means renaming both.
class TestTooltips final : public QObject {
    Q_OBJECT

private slots:
    void tooltips_data();
    void tooltips();
    void tooltips_not_yaml_data();
    void tooltips_not_yaml();
};

void TestTooltips::tooltips_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("plain texts in document order")
        << QByteArray("Roc: Giant bird.\nMedusa: Stone gaze.\nGhost Hunt: At night.\n")
        << entries(TooltipTexts{{"Roc", "Giant bird."}, {"Medusa", "Stone gaze."}, {"Ghost Hunt", "At night."}});
    // "|-" drops the final line break and "|" keeps one, hence the trailing "\n" only in the
    // second text; the blank line inside the block survives.
    QTest::newRow("literal blocks keep their line breaks")
        << QByteArray("Tavrels Clash: |-\n  Open-field clash.\n  Levels 40 to 90.\n"
                      "BA Guild: |\n  Guild against guild.\n\n  Sign-up by the guild master.\n"
                      "Roc: One line.\n")
        << entries(TooltipTexts{{"Tavrels Clash", "Open-field clash.\nLevels 40 to 90."},
                        {"BA Guild", "Guild against guild.\n\nSign-up by the guild master.\n"},
                        {"Roc", "One line."}});
    // The outer double quotes are YAML syntax and vanish, while the tags inside them are not
    // escaped.
    QTest::newRow("names with ampersands and markup kept as given")
        << QByteArray("Anubis & Isis: \"<i>twin</i> gods\"\n")
        << entries(TooltipTexts{{"Anubis & Isis", "<i>twin</i> gods"}});
    // Only Medusa has a scalar value; the other three entries are skipped without failing the
    // document.
    QTest::newRow("lists and maps left out")
        << QByteArray("Roc: [a, b]\nMedusa: Stone gaze.\nFortress War:\n  when: Sunday\nSA Solo:\n  - waves\n")
        << entries(TooltipTexts{{"Medusa", "Stone gaze."}});
    // This and the next two rows are valid YAML without a top-level map: they give no texts, not a
    // DocumentError.
    QTest::newRow("a list document") << QByteArray("- Roc\n- Medusa\n") << QStringList();
    QTest::newRow("a scalar document") << QByteArray("Service unavailable") << QStringList();
    QTest::newRow("an empty document") << QByteArray() << QStringList();
}

void TestTooltips::tooltips() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, texts);
    QCOMPARE(entries(parse_tooltips(body)), texts);
}

void TestTooltips::tooltips_not_yaml_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unclosed flow list") << QByteArray("Roc: [one, two\n");
    // The value ends at the second quote, so the words after it break the syntax.
    QTest::newRow("text after a closing quote") << QByteArray("Roc: \"giant bird\" of the south\n");
    // Here the tag is what gets refused, with the same exception as broken syntax.
    QTest::newRow("custom type tag") << QByteArray("Roc: !!python/object:os.system x\n");
}

void TestTooltips::tooltips_not_yaml() {
    QFETCH(QByteArray, body);
    // Returning normally, even with no texts, fails the row.
    QVERIFY_THROWS_EXCEPTION(DocumentError, parse_tooltips(body));
}

QTEST_APPLESS_MAIN(TestTooltips)
#include "test_tooltips.moc"
