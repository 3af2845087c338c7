// The bounds of the document readers against hostile input: the remote settings and tooltip documents (aliases
// that refer to themselves or expand without bound, nesting, size, long values) and the schedule (depth, members,
// size); and documents within the bounds that must still be read.
#include "core/global_vars.h"
#include "core/remote_documents.h"
#include "core/schedule.h"

#include <QFile>
#include <QTest>

#include <optional>
#include <stdexcept>
#include <string_view>

using namespace tavrel;

namespace {

// Feeds the remote settings, tooltip and schedule parsers input at and beyond their limits, and
// checks both the verdict and the wording of a refusal. Each slot ending in _data fills a table,
// and the slot it is named after runs once per row. Settings and tooltip bodies mostly go through
// refusal(), which turns a parse into an optional message: the hostile rows need one that names
// the cause, the rows within bounds need none. Limits are tested from both sides, such as 64 and
// 65 levels, so a changed limit in a parser means changing the rows on both sides here.
enum class Document { Settings, Tooltips };

} // namespace

// The macro has to stand at global scope, so the unnamed namespace is closed before it and
// reopened after it. Without it, Document could not be the type of a test data column or be read
// with QFETCH.
Q_DECLARE_METATYPE(Document)

namespace {

// Nine levels of nine aliases each: a few hundred bytes that expand to 9^9 values.
QByteArray alias_bomb(const QByteArray& name) {
    // Level 0 holds nine plain values. Level 1 lists nine aliases to it and so stands for 81
    // values, level 2 for 729, and so on, while each level adds only some fifty bytes of text.
    QByteArray text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 9; ++level) {
        const QByteArray alias = "*a" + QByteArray::number(level - 1);
        QByteArray items = alias;
        // Starts at 1 because items already holds the first alias, which makes nine in all.
        for (int i = 1; i < 9; ++i)
            items += ", " + alias;
        text += "a" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [" + items + "]\n";
    }
    // The caller picks the key that uses the top level: "bomb" is a key the settings do not need,
    // "Roc" is an ordinary tooltip name.
    return text + name + ": *a9\n";
}

QByteArray repeated(const QByteArray& unit, int count) { return unit.repeated(count); }

// Reads the body as the given document; returns the failure description, or nothing when it was accepted.
std::optional<QString> refusal(Document document, const QByteArray& body) {
    // Only DocumentError counts as a refusal. An exception of another type passes through and
    // fails the test, so a parser that lets a foreign exception escape is noticed.
    try {
        if (document == Document::Settings)
            parse_remote_settings(body);
        else
            parse_tooltips(body);
    } catch (const DocumentError& error) {
        return QString::fromUtf8(error.what());
    }
    return std::nullopt;
}

} // namespace

// QTest finds the tests through the private slots, and pairs a slot with its table by the _data
// suffix. Renaming one of the two without the other leaves the test without its rows.
class TestDocumentBounds final : public QObject {
    Q_OBJECT

private slots:
    void hostile_documents_data();
    void hostile_documents();
    void long_values_data();
    void long_values();
    void documents_within_bounds_data();
    void documents_within_bounds();
    void schedule_bounds_data();
    void schedule_bounds();
};

void TestDocumentBounds::hostile_documents_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("body");
    // A part of the failure description that names the cause.
    QTest::addColumn<QString>("cause");

    // A complete, valid settings document. What a row appends to it is therefore the only possible
    // cause of the refusal.
    const QByteArray settings = "server_delay_new: 0\ndisclaimer: x\n";
    const QString cycle = QStringLiteral("alias to a collection that contains the alias");
    QTest::newRow("list holding itself, under an ignored key")
        << Document::Settings << QByteArray(settings + "loop: &a [*a]\n") << cycle;
    QTest::newRow("map holding itself") << Document::Tooltips << QByteArray("Ghost Hunt: &a {k: *a}\n") << cycle;
    // The space before the colon is needed: a colon may belong to an alias name in YAML, so "*a:"
    // could be read as an alias called "a:".
    QTest::newRow("map holding itself as a key") << Document::Tooltips << QByteArray("Roc: &a {*a : x}\n") << cycle;
    // The alias sits two collections below its anchor, in a map inside an inner list, so comparing
    // an alias with its direct parent alone would not find this cycle.
    QTest::newRow("cycle through a second collection")
        << Document::Settings << QByteArray(settings + "loop: &a [[x, {k: *a}]]\n") << cycle;
    QTest::newRow("whole document holding itself") << Document::Tooltips << QByteArray("&a {Roc: *a}\n") << cycle;

    const QString expansion = QStringLiteral("aliases nested too many times");
    QTest::newRow("alias bomb in the settings") << Document::Settings << QByteArray(settings + alias_bomb("bomb"))
                                                << expansion;
    QTest::newRow("alias bomb in the tooltips") << Document::Tooltips << alias_bomb("Roc") << expansion;
    // The text line takes 20,010 bytes and the loop adds short alias lines until the body reaches
    // 60,000. That stays below the size bound of 65,536, so the refusal must come from the
    // aliases, which would expand to more than 50 million characters.
    QByteArray uses = "text: &t " + repeated("x", 20000) + "\n";
    for (int i = 0; uses.size() < 60000; ++i)
        uses += "Event " + QByteArray::number(i) + ": *t\n";
    QTest::newRow("alias to a long text used 3000 times")
        << Document::Tooltips << uses << QStringLiteral("an alias to a long text used too many times");

    // The body is 60,000 bytes, again below the size bound, so the depth has to be what stops it.
    // Very deep input gets the wording "nested too deeply", while the row with 65 collections
    // expects the message that states the limit.
    QTest::newRow("flow lists 30000 deep") << Document::Tooltips
                                           << QByteArray(repeated("[", 30000) + repeated("]", 30000))
                                            << QStringLiteral("nested too deeply");
    QTest::newRow("unclosed flow maps 15000 deep") << Document::Settings << repeated("{a: ", 15000)
                                                    << QStringLiteral("nested too deeply");
    QTest::newRow("block lists 1000 deep") << Document::Tooltips << QByteArray(repeated("- ", 1000) + "x\n")
                                           << QStringLiteral("nested too deeply");
    // The outer map counts as the first collection and the 64 lists bring it to 65, one more than
    // allowed.
    QTest::newRow("65 collections deep")
        << Document::Tooltips << QByteArray("Roc: " + repeated("[", 64) + repeated("]", 64) + "\n")
        << QStringLiteral("nested more than 64 collections deep");
    // "Roc: " is 5 bytes and the line break 1, so the body is 5 + 65,531 + 1 = 65,537 bytes.
    QTest::newRow("one byte over the size bound")
        << Document::Tooltips << QByteArray("Roc: " + repeated("x", 64 * 1024 - 5) + "\n")
        << QStringLiteral("larger than 65536 bytes");

    // The four delay rows write an enormous number in different notations. All must end as "out of
    // range", not as a wrapped or cut-off value, and the message may not repeat the digits.
    QTest::newRow("delay of 30000 digits")
        << Document::Settings << QByteArray("server_delay_new: " + repeated("9", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("delay of 30000 hexadecimal digits")
        << Document::Settings << QByteArray("server_delay_new: 0x" + repeated("f", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("delay of 30000 octal digits")
        << Document::Settings << QByteArray("server_delay_new: 0" + repeated("7", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("delay with an exponent of 30000 digits")
        << Document::Settings << QByteArray("server_delay_new: 1.5e+" + repeated("9", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("unsupported tag of 30000 characters")
        << Document::Tooltips << QByteArray("Roc: !<tag:yaml.org,2002:" + repeated("s", 30000) + "> x\n")
        << QStringLiteral("unsupported type tag");
}

void TestDocumentBounds::hostile_documents() {
    QFETCH(Document, document);
    QFETCH(QByteArray, body);
    QFETCH(QString, cause);

    // The optional is checked before it is read: QVERIFY leaves the function on failure, so the
    // lines below never dereference an empty one.
    const std::optional<QString> why = refusal(document, body);
    QVERIFY(why);
    QVERIFY2(why->contains(cause), qPrintable(why->left(300)));
    // The description goes to the error log and a box: it quotes the document only in part.
    QVERIFY2(why->size() < 400, qPrintable(QString::number(why->size())));
}

// These values go into the disclaimer, where the parser records the kind of a scalar without
// converting it. That is why 30,000 digits are "a whole number" here, although a delay of that
// length is out of range.
void TestDocumentBounds::long_values_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("kind");

    const QString whole = QStringLiteral("a whole number"), number = QStringLiteral("a number"),
                  text = QStringLiteral("text");
    QTest::newRow("30000 digits") << repeated("1", 30000) << whole;
    QTest::newRow("30000 underscores") << QByteArray("1" + repeated("_", 30000)) << whole;
    QTest::newRow("30000 hexadecimal digits") << QByteArray("-0x" + repeated("aF", 15000)) << whole;
    QTest::newRow("30000 octal digits") << QByteArray("0" + repeated("7", 30000)) << whole;
    QTest::newRow("30000 binary digits") << QByteArray("0b" + repeated("10", 15000)) << whole;
    // The last character decides the kind, so the whole value has to be looked at, not just its
    // beginning.
    QTest::newRow("30000 digits then a letter") << QByteArray(repeated("1", 30000) + "x") << text;
    QTest::newRow("fraction of 30000 digits") << QByteArray("1." + repeated("5", 30000)) << number;
    QTest::newRow("fraction of 30000 underscores") << QByteArray("." + repeated("_", 30000)) << number;
    QTest::newRow("exponent of 30000 digits") << QByteArray("1.5e-" + repeated("9", 30000)) << number;
    QTest::newRow("30000 digits and two dots") << QByteArray(repeated("1", 30000) + "..") << text;
}

void TestDocumentBounds::long_values() {
    QFETCH(QByteArray, value);
    QFETCH(QString, kind);
    const RemoteSettings settings = parse_remote_settings("server_delay_new: 0\ndisclaimer: " + value + "\n");
    QCOMPARE(QString::fromStdString(settings.disclaimer_kind), kind);
}

// The row with the densest text is exactly at the limit: 1 + 2 × 32,767 + 1 = 65,536 bytes.
// Together with the row of 65,537 bytes among the hostile documents it fixes the bound as
// inclusive.
void TestDocumentBounds::documents_within_bounds_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("body");

    for (const char* name : {"config.yaml", "tooltips.yaml"}) {
        // The path is looked up relative to the test's own source or build folder. When the sample
        // is not found the open fails, and QVERIFY2 leaves the function before any later row is
        // added.
        QFile file(QFINDTESTDATA(QStringLiteral("../../samples/") + QLatin1String(name)));
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const Document document = qstrcmp(name, "config.yaml") == 0 ? Document::Settings : Document::Tooltips;
        QTest::addRow("sample %s", name) << document << file.readAll();
    }
    // Twenty times today's tooltip document: 460 entries of two lines each.
    QByteArray grown;
    // The 460 entries come to about 51 KB, so this row leaves room below the size bound.
    for (int i = 0; i < 460; ++i)
        grown += "Event " + QByteArray::number(i) + ": |-\n  Open-field clash around the old watchtowers.\n"
                 "  Levels 40 to 90. Winners share a chest of coins.\n";
    QTest::newRow("twenty times today's tooltips") << Document::Tooltips << grown;
    // The densest text without aliases, up to the size bound: every value counted once stays within the budget.
    QTest::newRow("densest text at the size bound")
        << Document::Tooltips << QByteArray("[" + repeated(":,", 64 * 512 - 1) + "]");
    // One map and 63 lists make 64 collections, the deepest nesting that is accepted.
    QTest::newRow("64 collections deep")
        << Document::Tooltips << QByteArray("Roc: " + repeated("[", 63) + repeated("]", 63) + "\n");
    // Repeated aliases are fine as long as none of them lies inside its own anchor and the
    // expansion stays small.
    QTest::newRow("aliases used as intended")
        << Document::Settings
        << QByteArray("common: &text Times are unofficial.\nserver_delay_new: 0\ndisclaimer: *text\n"
                      "again: *text\nlist: &list [1, 2, 3]\nmore: [*list, *list, *list]\n");
    // In YAML the two characters \L stand for U+2028, which takes three bytes in UTF-8. The 60,000
    // bytes of escapes become 90,000 bytes of text, so the size bound must apply to the document
    // as received, not to the decoded text.
    QTest::newRow("long texts, each escape widened") << Document::Tooltips
                                                     << QByteArray("Roc: \"" + repeated("\\L", 30000) + "\"\n");
}

void TestDocumentBounds::documents_within_bounds() {
    QFETCH(Document, document);
    QFETCH(QByteArray, body);
    const std::optional<QString> why = refusal(document, body);
    QVERIFY2(!why, why ? qPrintable(why->left(300)) : "");
}

void TestDocumentBounds::schedule_bounds_data() {
    QTest::addColumn<QByteArray>("body");
    // A part of the failure description, or an empty text when the document is read.
    QTest::addColumn<QString>("cause");

    QFile sample(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QTest::newRow("sample events.json") << sample.readAll() << QString();

    const QString deep = QStringLiteral("more than 64 levels deep");
    QTest::newRow("arrays 100000 deep") << QByteArray(repeated("[", 100000) + repeated("]", 100000)) << deep;
    // The objects are never closed, so the text is not valid JSON either. The expected cause shows
    // that the depth is reported first.
    QTest::newRow("unclosed objects 100000 deep") << repeated("{\"a\":", 100000) << deep;
    QTest::newRow("65 deep") << QByteArray(repeated("[", 65) + repeated("]", 65)) << deep;
    QTest::newRow("64 deep") << QByteArray(repeated("[", 64) + repeated("]", 64)) << QString();
    QTest::newRow("brackets within a name") << QByteArray("{\"" + repeated("[{", 100) + "\": {}}") << QString();
    // The name contains an escaped quote and goes on, so the 100 brackets after it are still text.
    // The value "\\" is the opposite case: its backslash is itself escaped, and the quote after it
    // does end the text.
    QTest::newRow("brackets after an escaped quote")
        << QByteArray("{\"a\\\"" + repeated("[", 100) + "\": {\"Monday\": [\"\\\\\", \"10:00\"]}}") << QString();
    QByteArray members;
    for (int i = 0; i < 256; ++i)
        members += "\"e" + QByteArray::number(i) + "\": {\"Monday\": [\"10:00\", \"11:00\"]},";
    // Each member was added with a comma behind it, and JSON allows none after the last.
    members.chop(1);
    // Each event also has a "Monday" member of its own, so the document holds 512 members. It is
    // accepted because the limit applies to one object at a time.
    QTest::newRow("256 events") << QByteArray("{" + members + "}") << QString();
    QTest::newRow("257 events") << QByteArray("{" + members + ", \"one more\": {}}")
                                 << QStringLiteral("more than 256 members");
    QTest::newRow("257 members deep inside") << QByteArray("[[{\"a\": {" + members + ", \"b\": 1}}]]")
                                              << QStringLiteral("more than 256 members");
    QTest::newRow("commas within names") << QByteArray("{\"" + repeated(",", 5000) + "\": {}}") << QString();
    // The limit of 256 is for members of objects; an array may hold more items.
    QTest::newRow("array of 5000 items") << QByteArray("[" + repeated("0,", 5000) + "0]") << QString();
    QTest::newRow("larger than 1 MB") << QByteArray("{\"a\": \"" + repeated("x", 1024 * 1024) + "\"}")
                                      << QStringLiteral("larger than 1048576 bytes");
    // The text is below the size bound and fails only at its missing end. The length check in
    // schedule_bounds makes sure the message does not carry the 500 KB along.
    QTest::newRow("unclosed text of 500 KB") << QByteArray("{\"a\": \"" + repeated("x", 500 * 1024))
                                             << QStringLiteral("not valid JSON");
    QTest::newRow("number of 500 KB") << QByteArray("[1" + repeated("0", 500 * 1024) + "]")
                                      << QStringLiteral("number overflow");
    // The value is far too small for a double, but unlike the overflow in the row above it is not
    // an error.
    QTest::newRow("fraction of 500 KB") << QByteArray("[0." + repeated("0", 500 * 1024) + "1]") << QString();
}

void TestDocumentBounds::schedule_bounds() {
    QFETCH(QByteArray, body);
    QFETCH(QString, cause);

    try {
        // The view is given the length of the body, so the parser does not depend on a terminating
        // zero. The body outlives the call.
        const auto schedule = parse_schedule(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        QVERIFY2(cause.isEmpty(), "the document was read");
    } catch (const std::runtime_error& error) {
        const QString why = QString::fromUtf8(error.what());
        // The check for an empty cause is needed because every text contains the empty text:
        // without it, a row that should be read would pass when it is refused.
        QVERIFY2(!cause.isEmpty() && why.contains(cause), qPrintable(why.left(300)));
        QVERIFY2(why.size() < 400, qPrintable(QString::number(why.size())));
    }
}

QTEST_APPLESS_MAIN(TestDocumentBounds)
#include "test_document_bounds.moc"
