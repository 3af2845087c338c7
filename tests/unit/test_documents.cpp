// Reading the version text, the remote settings document and the tooltip document.
#include "core/global_vars.h"
#include "core/remote_documents.h"
#include "core/schedule.h"

#include <QFile>
#include <QScopeGuard>
#include <QTest>

#include <clocale>
#include <cmath>
#include <optional>
#include <string>

using namespace tavrel;

namespace {

// Checks which values the settings, tooltip and schedule parsers accept, how they interpret them,
// and where they stop. Settings are tested in two steps, because parse_remote_settings only
// records what the disclaimer holds and disclaimer_line decides later whether it can be shown; the
// Disclaimer enum names the three results of that second step. Tooltips are turned into lines of
// text by entries() for comparison. The tests for limits use refusal(), which returns the failure
// message or nothing. Each slot ending in _data fills the table for the slot it is named after,
// and rows that must fail carry placeholder results that the test does not read.
enum class Disclaimer { None, Line, Refused };
// Tells refusal() which of the two parsers to call, so one table can hold bodies for both.
enum class Document { Settings, Tooltips };

} // namespace

// Both types are used as test data columns, which requires them to be known to Qt's meta-type
// system. The macros must stand outside any namespace, hence the break in the unnamed one.
Q_DECLARE_METATYPE(Disclaimer)
Q_DECLARE_METATYPE(Document)

namespace {

// The texts as "name => text" lines, so that a mismatch shows which entry differs.
QStringList entries(const TooltipTexts& texts) {
    // A QStringList lets QCOMPARE report the index and both texts of the first difference. The
    // order of the entries is part of the comparison.
    QStringList lines;
    for (const auto& [name, text] : texts)
        lines << QString::fromStdString(name) + QStringLiteral(" => ") + QString::fromStdString(text);
    return lines;
}

// Nine levels of nine aliases each: a few hundred bytes that expand to 9^9 values.
QByteArray alias_bomb(const QByteArray& name) {
    // Nine plain values at level 0; every further level multiplies what it stands for by nine, 81
    // at level 1 and 729 at level 2, while the text grows by one short line.
    QByteArray text = "a0: &a0 [x, x, x, x, x, x, x, x, x]\n";
    for (int level = 1; level <= 9; ++level) {
        const QByteArray alias = "*a" + QByteArray::number(level - 1);
        QByteArray items = alias;
        // The first alias is already in items, so eight more are added.
        for (int i = 1; i < 9; ++i)
            items += ", " + alias;
        text += "a" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [" + items + "]\n";
    }
    // The last line uses the top level under the caller's key, so the same bomb can be put into
    // either kind of document.
    return text + name + ": *a9\n";
}

// The parameter converts string literals to QByteArray, so the rows can repeat a literal directly.
QByteArray repeated(const QByteArray& unit, int count) { return unit.repeated(count); }

// Reads the body as the given document; returns the failure description, or nothing when it was accepted.
std::optional<QString> refusal(Document document, const QByteArray& body) {
    // Anything other than a DocumentError is not caught here and fails the test, which also pins
    // down the type of exception the parsers use.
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

// QTest runs the private slots as tests in the order of their declaration. A slot with a _data
// partner runs once for each row of it, one without a partner runs once.
class TestDocuments final : public QObject {
    Q_OBJECT

private slots:
    void remote_settings_data();
    void remote_settings();
    void disclaimer_data();
    void disclaimer();
    void scalar_kinds_data();
    void scalar_kinds();
    void delay_forms_data();
    void delay_forms();
    void delay_under_comma_locale();
    void tooltips_data();
    void tooltips();
    void tooltips_not_yaml_data();
    void tooltips_not_yaml();
    void hostile_documents_data();
    void hostile_documents();
    void long_values_data();
    void long_values();
    void documents_within_bounds_data();
    void documents_within_bounds();
    void schedule_bounds_data();
    void schedule_bounds();
};

// QTest checks each streamed value against the type of its column, so the bodies are turned into
// QByteArray explicitly. The delay of 0.0 in the invalid rows only fills the column.
void TestDocuments::remote_settings_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("delay");

    // Ends with a line break, so it can be put before or after other keys.
    const QByteArray disclaimer = "disclaimer: Times are unofficial.\n";
    QTest::newRow("whole number") << QByteArray("server_delay_new: 5\n" + disclaimer) << true << 5.0;
    QTest::newRow("fraction") << QByteArray("server_delay_new: 2.5\n" + disclaimer) << true << 2.5;
    QTest::newRow("negative") << QByteArray("server_delay_new: -3\n" + disclaimer) << true << -3.0;
    QTest::newRow("negative fraction") << QByteArray("server_delay_new: -0.25\n" + disclaimer) << true << -0.25;
    QTest::newRow("zero") << QByteArray("server_delay_new: 0\n" + disclaimer) << true << 0.0;
    QTest::newRow("keys in other order, other keys ignored")
        << QByteArray("motd: hello\n" + disclaimer + "server_delay_new: 7\nextra: [1, 2]\n") << true << 7.0;

    QTest::newRow("not YAML") << QByteArray("server_delay_new: [1, 2\ndisclaimer: x\n") << false << 0.0;
    QTest::newRow("unclosed flow map") << QByteArray("{server_delay_new: 0, disclaimer: x\n") << false << 0.0;
    // A plain value cannot contain ": " on the same line, because that would start a second
    // mapping inside it.
    QTest::newRow("mapping inside a plain value") << QByteArray("server_delay_new: 0: 1\ndisclaimer: x\n") << false << 0.0;
    // Both keys are present, but in maps inside a list. The top level itself has to be a map.
    QTest::newRow("a list") << QByteArray("- server_delay_new: 0\n- disclaimer: x\n") << false << 0.0;
    QTest::newRow("a scalar") << QByteArray("just some text\n") << false << 0.0;
    // An empty body is an error for the settings, whereas parse_tooltips returns no entries for
    // it.
    QTest::newRow("empty document") << QByteArray() << false << 0.0;
    QTest::newRow("missing server_delay_new") << disclaimer << false << 0.0;
    // The key is required even though its value may be empty, as the rows of disclaimer_data show.
    QTest::newRow("missing disclaimer") << QByteArray("server_delay_new: 0\n") << false << 0.0;
    QTest::newRow("misspelt key") << QByteArray("server_delay: 0\n" + disclaimer) << false << 0.0;

    QTest::newRow("delay is text") << QByteArray("server_delay_new: soon\n" + disclaimer) << false << 0.0;
    // Quotes make the value text whatever it contains, and text is not converted to a delay.
    QTest::newRow("delay is quoted digits") << QByteArray("server_delay_new: \"5\"\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is true") << QByteArray("server_delay_new: true\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is null") << QByteArray("server_delay_new: null\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is empty") << QByteArray("server_delay_new:\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is a list") << QByteArray("server_delay_new: [1]\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is a map") << QByteArray("server_delay_new: {a: 1}\n" + disclaimer) << false << 0.0;
    // Infinity and not-a-number have the kind "a number" in scalar_kinds_data, so the delay needs
    // a check of its own that the number is finite.
    QTest::newRow("delay is .inf") << QByteArray("server_delay_new: .inf\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is -.inf") << QByteArray("server_delay_new: -.inf\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is .nan") << QByteArray("server_delay_new: .nan\n" + disclaimer) << false << 0.0;

    QTest::newRow("python tag on the delay")
        << QByteArray("server_delay_new: !!python/object:os.system 5\n" + disclaimer) << false << 0.0;
    // The tag is on a key that is otherwise ignored, and the settings before it are valid. One
    // unsupported tag anywhere refuses the whole document.
    QTest::newRow("python tag on an ignored key")
        << QByteArray("server_delay_new: 0\n" + disclaimer + "x: !!python/object/apply:os.system [\"true\"]\n") << false << 0.0;
    QTest::newRow("local tag") << QByteArray("server_delay_new: !seconds 5\n" + disclaimer) << false << 0.0;
}

void TestDocuments::remote_settings() {
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(double, delay);

    if (!valid) {
        // Passes only when the exception is a DocumentError; a different type or no exception at
        // all fails the row.
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        return;
    }
    const RemoteSettings settings = parse_remote_settings(body);
    // QCOMPARE allows doubles a tiny relative difference, so this does not demand equality to the
    // last bit.
    QCOMPARE(settings.server_delay, delay);
    // Every valid row contains the same disclaimer, so the text can be compared here without a
    // column of its own.
    const auto line = disclaimer_line(settings);
    QVERIFY(line);
    QCOMPARE(QString::fromStdString(*line), QStringLiteral("Times are unofficial."));
}

// The outcomes are None for nothing to show, Line for a text to show, and Refused for a value of
// the wrong kind. The line column matters only for Line.
void TestDocuments::disclaimer_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<Disclaimer>("outcome");
    QTest::addColumn<QString>("line");

    QTest::newRow("text") << QByteArray("Times are unofficial.") << Disclaimer::Line
                          << QStringLiteral("Times are unofficial.");
    // The quotes are needed for the ": " in the text, which would otherwise make the document
    // invalid.
    QTest::newRow("quoted text") << QByteArray("'Mind: the server may change times'") << Disclaimer::Line
                                 << QStringLiteral("Mind: the server may change times");
    QTest::newRow("quoted number is text") << QByteArray("\"42\"") << Disclaimer::Line << QStringLiteral("42");
    // The tag overrides the look of the value: a bare 42 is refused below, but tagged as text it
    // is shown.
    QTest::newRow("explicit str tag") << QByteArray("!!str 42") << Disclaimer::Line << QStringLiteral("42");
    QTest::newRow("markup stays text") << QByteArray("\"<b>bold</b>\"") << Disclaimer::Line
                                       << QStringLiteral("<b>bold</b>");
    // The value follows "disclaimer: " directly, so the block header ends up on the key's line and
    // the indented lines form the block. The "-" drops the final line break.
    QTest::newRow("literal block") << QByteArray("|-\n  first\n  second") << Disclaimer::Line
                                   << QStringLiteral("first\nsecond");
    // The kind of this value is still "text"; it is its emptiness that leaves nothing to show.
    QTest::newRow("empty quoted text") << QByteArray("\"\"") << Disclaimer::None << QString();
    QTest::newRow("null") << QByteArray("null") << Disclaimer::None << QString();
    QTest::newRow("tilde") << QByteArray("~") << Disclaimer::None << QString();
    QTest::newRow("empty value") << QByteArray() << Disclaimer::None << QString();
    // From here on the document is read without complaint and disclaimer_line throws, so a wrong
    // disclaimer does not cost the program the delay.
    QTest::newRow("a list") << QByteArray("[one, two]") << Disclaimer::Refused << QString();
    QTest::newRow("a map") << QByteArray("{text: hello}") << Disclaimer::Refused << QString();
    QTest::newRow("a whole number") << QByteArray("42") << Disclaimer::Refused << QString();
    QTest::newRow("a fraction") << QByteArray("4.5") << Disclaimer::Refused << QString();
}

void TestDocuments::disclaimer() {
    QFETCH(QByteArray, value);
    QFETCH(Disclaimer, outcome);
    QFETCH(QString, line);

    // Reading the document succeeds whatever the disclaimer holds; only its use as a line can fail.
    const RemoteSettings settings = parse_remote_settings("server_delay_new: 0\ndisclaimer: " + value + "\n");
    switch (outcome) {
    case Disclaimer::None: {
        const auto shown = disclaimer_line(settings);
        // The message is built from the optional only when it holds a value, since reading an
        // empty one is undefined.
        QVERIFY2(!shown, shown ? shown->c_str() : "");
        break;
    }
    case Disclaimer::Line: {
        const auto shown = disclaimer_line(settings);
        QVERIFY(shown);
        QCOMPARE(QString::fromStdString(*shown), line);
        break;
    }
    case Disclaimer::Refused:
        // The parse has already succeeded above, outside the macro, so the exception can only come
        // from disclaimer_line.
        QVERIFY_THROWS_EXCEPTION(DocumentError, disclaimer_line(settings));
        break;
    }
}

void TestDocuments::scalar_kinds_data() {
    QTest::addColumn<QByteArray>("value");
    // The kind the reader gives the value, or an empty text when it refuses the document.
    QTest::addColumn<QString>("kind");

    // The variable refused is left as an empty QString on purpose: scalar_kinds takes an empty
    // kind to mean that the document must be rejected.
    const QString empty = QStringLiteral("an empty value"), boolean = QStringLiteral("a true/false value"),
                  whole = QStringLiteral("a whole number"), number = QStringLiteral("a number"),
                  text = QStringLiteral("text"), refused;
    // Plain pairs keep the table short; the loop below turns them into test rows.
    struct Row {
        const char* value;
        QString kind;
    };
    // Near misses stand next to the accepted spellings, because text is what remains when no
    // pattern matches. So "017" is a whole number in octal, while "08" is text: 8 is no octal
    // digit, and a decimal number may not start with a zero. A tag is taken at its word, which
    // makes "!!int abc" a whole number by kind, but a map tag on a scalar is refused.
    const Row rows[] = {
        // Empty values: exactly these spellings.
        {"~", empty}, {"null", empty}, {"Null", empty}, {"NULL", empty}, {"", empty},
        {"nULL", text}, {"NUll", text}, {"~~", text}, {"nul", text},
        // True/false: three capitalisations of six words.
        {"yes", boolean}, {"Yes", boolean}, {"YES", boolean}, {"no", boolean}, {"No", boolean}, {"NO", boolean},
        {"true", boolean}, {"True", boolean}, {"TRUE", boolean}, {"false", boolean}, {"False", boolean},
        {"FALSE", boolean}, {"on", boolean}, {"On", boolean}, {"ON", boolean}, {"off", boolean}, {"Off", boolean},
        {"OFF", boolean}, {"yEs", text}, {"y", text}, {"n", text}, {"tRUE", text}, {"oN", text}, {"offf", text},
        // Decimal whole numbers: a lone zero, or no leading zero; underscores after the first digit.
        {"0", whole}, {"-0", whole}, {"+0", whole}, {"7", whole}, {"-12", whole}, {"1_000", whole}, {"1__", whole},
        {"1_", whole}, {"_1", text}, {"--1", text}, {"+-1", text}, {"1-", text}, {"1,000", text}, {"12:30", text},
        // Hexadecimal, octal and binary.
        {"0x1F", whole}, {"0xff_FF", whole}, {"-0x_", whole}, {"0x", text}, {"0xg", text}, {"0X1F", text},
        {"017", whole}, {"0_", whole}, {"-007", whole}, {"08", text}, {"01_9", text}, {"0o17", text},
        {"0b101", whole}, {"+0b_", whole}, {"0b", text}, {"0b2", text},
        // Fractions: a dot is needed; an exponent needs its sign.
        {"1.5", number}, {"1.", number}, {"-1.", number}, {"1_0.5_", number}, {"00.5", number},
        {"1.5e+10", number}, {"1.5E-3", number}, {"1.5e10", text}, {"1.5e+", text}, {"1.5e+1_0", text},
        {"1e5", text}, {"1e+5", text}, {"1.2.3", text}, {"_.5", text},
        {".5", number}, {"-.5", number}, {"._", number}, {"+._", number}, {".5e-1", number}, {".", text},
        {".e+1", text},
        // Infinities take a sign, not-a-number does not.
        {".inf", number}, {"-.Inf", number}, {"+.INF", number}, {".iNf", text}, {"inf", text},
        {".nan", number}, {".NaN", number}, {".NAN", number}, {"-.nan", text}, {".nAn", text}, {"nan", text},
        // Anything else is text, and so is every quoted value.
        {"hello", text}, {"'yes'", text}, {"\"null\"", text}, {"'0x1F'", text}, {"\"\"", text},
        // The standard tags name the kind whatever the text; other tags are refused.
        {"!!str 5", text}, {"!!null x", empty}, {"!!bool maybe", boolean}, {"!!int abc", whole},
        {"!!float 1", number}, {"!!map {}", QStringLiteral("a map")}, {"!!seq []", QStringLiteral("a list")},
        {"!<tag:yaml.org,2002:str> 5", text}, {"!<tag:yaml.org,2002:strx> 5", refused},
        {"!<tag:yaml.org,2002:> 5", refused}, {"!<tag:yaml.org,2002:map> 5", refused}, {"!!binary aGk=", refused},
        {"!!timestamp 2024-01-01", refused}, {"!seconds 5", refused},
    };
    // The value serves as the row's name, passed as an argument so that it is not read as a format
    // string. The empty value gets a visible name instead.
    for (const Row& row : rows)
        QTest::addRow("%s", *row.value ? row.value : "(empty)") << QByteArray(row.value) << row.kind;
}

void TestDocuments::scalar_kinds() {
    QFETCH(QByteArray, value);
    QFETCH(QString, kind);

    // A valid delay comes first, so the disclaimer's value alone decides the result.
    const QByteArray body = "server_delay_new: 0\ndisclaimer: " + value + "\n";
    if (kind.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        return;
    }
    const RemoteSettings settings = parse_remote_settings(body);
    QCOMPARE(QString::fromStdString(settings.disclaimer_kind), kind);
}

// Covers the step after the kind is known: turning the text into a double. Several values that
// count as numbers by kind are still refused here because they have no digits or are too large.
void TestDocuments::delay_forms_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("delay");

    QTest::newRow("plus sign") << QByteArray("+7") << true << 7.0;
    QTest::newRow("underscores") << QByteArray("1_000") << true << 1000.0;
    // 1 × 16 + 15 = 31.
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << true << 31.0;
    QTest::newRow("negative hexadecimal") << QByteArray("-0x10") << true << -16.0;
    // The leading zero selects base 8: 1 × 8 + 7 = 15.
    QTest::newRow("octal") << QByteArray("017") << true << 15.0;
    QTest::newRow("binary") << QByteArray("0b101") << true << 5.0;
    QTest::newRow("zero and underscore") << QByteArray("0_") << true << 0.0;
    // Underscores are dropped wherever they stand, before or after the dot, leaving 10.5.
    QTest::newRow("fraction with underscores") << QByteArray("1_0.5_") << true << 10.5;
    QTest::newRow("leading dot") << QByteArray(".5") << true << 0.5;
    QTest::newRow("exponent") << QByteArray("1.5e+2") << true << 150.0;
    // No digit is needed after the dot: -25 × 0.1 = -2.5.
    QTest::newRow("negative exponent") << QByteArray("-25.e-1") << true << -2.5;
    // The limit itself is allowed; the next row is one above it.
    QTest::newRow("largest delay") << QByteArray("1000000000") << true << 1e9;
    QTest::newRow("beyond the largest delay") << QByteArray("1000000001") << false << 0.0;
    // An underscore is enough for the pattern of a whole number, but once it is dropped no digit
    // remains to convert. The same holds for the next two rows.
    QTest::newRow("hexadecimal without digits") << QByteArray("0x_") << false << 0.0;
    QTest::newRow("binary without digits") << QByteArray("0b_") << false << 0.0;
    QTest::newRow("dot and underscore") << QByteArray("._") << false << 0.0;
    // This is 16 to the power of 16, or 2 to the power of 64, one more than an unsigned 64-bit
    // integer holds. A conversion that wrapped around would give 0, a valid delay, so the overflow
    // must be detected.
    QTest::newRow("hexadecimal beyond 64 bits") << QByteArray("0x1" + QByteArray(16, '0')) << false << 0.0;
    // The first zero marks the octal notation; the rest is 8 to the power of 22, or 2 to the power
    // of 66, which would also wrap to 0.
    QTest::newRow("octal beyond 64 bits") << QByteArray("01" + QByteArray(22, '0')) << false << 0.0;
}

// The disclaimer is a fixed valid text, so a refusal is due to the delay.
void TestDocuments::delay_forms() {
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(double, delay);

    const QByteArray body = "server_delay_new: " + value + "\ndisclaimer: x\n";
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        return;
    }
    QCOMPARE(parse_remote_settings(body).server_delay, delay);
}

void TestDocuments::delay_under_comma_locale() {
    // The program runs under the user's locale, where the decimal mark may be a comma.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The second locale is tried only when the first is not available, and a successful call
    // leaves that locale active. When both fail nothing has changed, so the skip needs no
    // restoring.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        QSKIP("neither a German nor a French locale is generated on this machine");
    // QCOMPARE leaves the function on failure, so the locale is restored by a guard and not by a
    // last line. It applies to the whole process and would otherwise affect later tests. The name
    // is kept as a std::string because setlocale may overwrite the buffer it returned.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, saved.c_str()); });
    // A conversion that follows the locale would stop at the dot and return 2.
    QCOMPARE(parse_remote_settings("server_delay_new: 2.5\ndisclaimer: x\n").server_delay, 2.5);
    // Combines a sign, an underscore and an exponent: -12.25 × 10 = -122.5.
    QCOMPARE(parse_remote_settings("server_delay_new: -1_2.25e+1\ndisclaimer: x\n").server_delay, -122.5);
}

// The expected texts go through entries() as well, so both sides of the comparison have the same
// form.
void TestDocuments::tooltips_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("plain texts in document order")
        << QByteArray("Roc: Giant bird.\nMedusa: Stone gaze.\nGhost Hunt: At night.\n")
        << entries(TooltipTexts{{"Roc", "Giant bird."}, {"Medusa", "Stone gaze."}, {"Ghost Hunt", "At night."}});
    // "|-" drops the line break at the end and "|" keeps one, which is why only the second text
    // ends in a break. The blank line inside the block survives.
    QTest::newRow("literal blocks keep their line breaks")
        << QByteArray("Tavrels Clash: |-\n  Open-field clash.\n  Levels 40 to 90.\n"
                      "BA Guild: |\n  Guild against guild.\n\n  Sign-up by the guild master.\n"
                      "Roc: One line.\n")
        << entries(TooltipTexts{{"Tavrels Clash", "Open-field clash.\nLevels 40 to 90."},
                        {"BA Guild", "Guild against guild.\n\nSign-up by the guild master.\n"},
                        {"Roc", "One line."}});
    // An ampersand starts an anchor only at the beginning of a value, so inside a name it is an
    // ordinary character. The markup is not interpreted or escaped at this stage.
    QTest::newRow("names with ampersands and markup kept as given")
        << QByteArray("Anubis & Isis: \"<i>twin</i> gods\"\n")
        << entries(TooltipTexts{{"Anubis & Isis", "<i>twin</i> gods"}});
    // An entry whose value is a list or a map is skipped without an error and the other entries
    // are kept.
    QTest::newRow("lists and maps left out")
        << QByteArray("Roc: [a, b]\nMedusa: Stone gaze.\nFortress War:\n  when: Sunday\nSA Solo:\n  - waves\n")
        << entries(TooltipTexts{{"Medusa", "Stone gaze."}});
    // Valid YAML that is not a map gives no entries instead of an exception. A plain sentence such
    // as an error text sent in place of the document is one single scalar and falls under this
    // rule.
    QTest::newRow("a list document") << QByteArray("- Roc\n- Medusa\n") << QStringList();
    QTest::newRow("a scalar document") << QByteArray("Service unavailable") << QStringList();
    QTest::newRow("an empty document") << QByteArray() << QStringList();
}

void TestDocuments::tooltips() {
    QFETCH(QByteArray, body);
    QFETCH(QStringList, texts);
    QCOMPARE(entries(parse_tooltips(body)), texts);
}

// Unlike a value of the wrong kind, which costs only its own entry, a syntax error or an
// unsupported tag refuses the whole document.
void TestDocuments::tooltips_not_yaml_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("unclosed flow list") << QByteArray("Roc: [one, two\n");
    QTest::newRow("text after a closing quote") << QByteArray("Roc: \"giant bird\" of the south\n");
    QTest::newRow("custom type tag") << QByteArray("Roc: !!python/object:os.system x\n");
}

void TestDocuments::tooltips_not_yaml() {
    QFETCH(QByteArray, body);
    QVERIFY_THROWS_EXCEPTION(DocumentError, parse_tooltips(body));
}

// Every body except the one for the size bound is small enough to pass it, so the expected cause
// is the check that the row is meant for.
void TestDocuments::hostile_documents_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("body");
    // A part of the failure description that names the cause.
    QTest::addColumn<QString>("cause");

    // Valid as it stands, so only the part appended by a row can lead to the refusal.
    const QByteArray settings = "server_delay_new: 0\ndisclaimer: x\n";
    const QString cycle = QStringLiteral("alias to a collection that contains the alias");
    QTest::newRow("list holding itself, under an ignored key")
        << Document::Settings << QByteArray(settings + "loop: &a [*a]\n") << cycle;
    QTest::newRow("map holding itself") << Document::Tooltips << QByteArray("Ghost Hunt: &a {k: *a}\n") << cycle;
    // The space before the colon separates it from the alias, whose name could otherwise include
    // it.
    QTest::newRow("map holding itself as a key") << Document::Tooltips << QByteArray("Roc: &a {*a : x}\n") << cycle;
    // The way back to the anchor leads through an inner list and a map, so the search for cycles
    // must look at all the enclosing collections.
    QTest::newRow("cycle through a second collection")
        << Document::Settings << QByteArray(settings + "loop: &a [[x, {k: *a}]]\n") << cycle;
    QTest::newRow("whole document holding itself") << Document::Tooltips << QByteArray("&a {Roc: *a}\n") << cycle;

    const QString expansion = QStringLiteral("aliases nested too many times");
    QTest::newRow("alias bomb in the settings") << Document::Settings << QByteArray(settings + alias_bomb("bomb"))
                                                << expansion;
    QTest::newRow("alias bomb in the tooltips") << Document::Tooltips << alias_bomb("Roc") << expansion;
    // One text of 20,000 characters followed by short alias lines up to about 60,000 bytes. No
    // alias is nested, so this needs a limit on the amount of repeated text, separate from the one
    // on nested aliases.
    QByteArray uses = "text: &t " + repeated("x", 20000) + "\n";
    for (int i = 0; uses.size() < 60000; ++i)
        uses += "Event " + QByteArray::number(i) + ": *t\n";
    QTest::newRow("alias to a long text used 3000 times")
        << Document::Tooltips << uses << QStringLiteral("an alias to a long text used too many times");

    QTest::newRow("flow lists 30000 deep") << Document::Tooltips
                                           << QByteArray(repeated("[", 30000) + repeated("]", 30000))
                                            << QStringLiteral("nested too deeply");
    // Four bytes a level make 60,000 bytes. The maps are never closed, but the depth is reported
    // and not the missing end.
    QTest::newRow("unclosed flow maps 15000 deep") << Document::Settings << repeated("{a: ", 15000)
                                                    << QStringLiteral("nested too deeply");
    QTest::newRow("block lists 1000 deep") << Document::Tooltips << QByteArray(repeated("- ", 1000) + "x\n")
                                           << QStringLiteral("nested too deeply");
    // The map around "Roc" is the first level and the lists add 64, one too many.
    QTest::newRow("65 collections deep")
        << Document::Tooltips << QByteArray("Roc: " + repeated("[", 64) + repeated("]", 64) + "\n")
        << QStringLiteral("nested more than 64 collections deep");
    // 5 bytes for "Roc: ", 65,531 for the text and 1 for the line break make 65,537.
    QTest::newRow("one byte over the size bound")
        << Document::Tooltips << QByteArray("Roc: " + repeated("x", 64 * 1024 - 5) + "\n")
        << QStringLiteral("larger than 65536 bytes");

    QTest::newRow("delay of 30000 digits")
        << Document::Settings << QByteArray("server_delay_new: " + repeated("9", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("delay of 30000 hexadecimal digits")
        << Document::Settings << QByteArray("server_delay_new: 0x" + repeated("f", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("delay of 30000 octal digits")
        << Document::Settings << QByteArray("server_delay_new: 0" + repeated("7", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    // The mantissa is harmless and the exponent alone makes the number too large, however many
    // digits it has itself.
    QTest::newRow("delay with an exponent of 30000 digits")
        << Document::Settings << QByteArray("server_delay_new: 1.5e+" + repeated("9", 30000) + "\ndisclaimer: x\n")
        << QStringLiteral("out of range");
    QTest::newRow("unsupported tag of 30000 characters")
        << Document::Tooltips << QByteArray("Roc: !<tag:yaml.org,2002:" + repeated("s", 30000) + "> x\n")
        << QStringLiteral("unsupported type tag");
}

void TestDocuments::hostile_documents() {
    QFETCH(Document, document);
    QFETCH(QByteArray, body);
    QFETCH(QString, cause);

    const std::optional<QString> why = refusal(document, body);
    // Has to come before the lines that read the message, as a failed QVERIFY returns from the
    // function.
    QVERIFY(why);
    QVERIFY2(why->contains(cause), qPrintable(why->left(300)));
    // The description goes to the error log and a box: it quotes the document only in part.
    QVERIFY2(why->size() < 400, qPrintable(QString::number(why->size())));
}

// The disclaimer's kind is determined from its spelling alone, so numbers far beyond any numeric
// type still get a kind and no error.
void TestDocuments::long_values_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("kind");

    const QString whole = QStringLiteral("a whole number"), number = QStringLiteral("a number"),
                  text = QStringLiteral("text");
    QTest::newRow("30000 digits") << repeated("1", 30000) << whole;
    QTest::newRow("30000 underscores") << QByteArray("1" + repeated("_", 30000)) << whole;
    QTest::newRow("30000 hexadecimal digits") << QByteArray("-0x" + repeated("aF", 15000)) << whole;
    QTest::newRow("30000 octal digits") << QByteArray("0" + repeated("7", 30000)) << whole;
    QTest::newRow("30000 binary digits") << QByteArray("0b" + repeated("10", 15000)) << whole;
    QTest::newRow("30000 digits then a letter") << QByteArray(repeated("1", 30000) + "x") << text;
    QTest::newRow("fraction of 30000 digits") << QByteArray("1." + repeated("5", 30000)) << number;
    // A dot followed only by underscores matches the pattern of a fraction, at any length.
    QTest::newRow("fraction of 30000 underscores") << QByteArray("." + repeated("_", 30000)) << number;
    QTest::newRow("exponent of 30000 digits") << QByteArray("1.5e-" + repeated("9", 30000)) << number;
    // A second dot rules out a number, and it comes only after 30,000 matching digits.
    QTest::newRow("30000 digits and two dots") << QByteArray(repeated("1", 30000) + "..") << text;
}

void TestDocuments::long_values() {
    QFETCH(QByteArray, value);
    QFETCH(QString, kind);
    const RemoteSettings settings = parse_remote_settings("server_delay_new: 0\ndisclaimer: " + value + "\n");
    QCOMPARE(QString::fromStdString(settings.disclaimer_kind), kind);
}

void TestDocuments::documents_within_bounds_data() {
    QTest::addColumn<Document>("document");
    QTest::addColumn<QByteArray>("body");

    for (const char* name : {"config.yaml", "tooltips.yaml"}) {
        QFile file(QFINDTESTDATA(QStringLiteral("../../samples/") + QLatin1String(name)));
        // On failure the function returns here, so a sample that cannot be opened is reported and
        // not silently left out.
        QVERIFY2(file.open(QIODevice::ReadOnly), name);
        const Document document = qstrcmp(name, "config.yaml") == 0 ? Document::Settings : Document::Tooltips;
        QTest::addRow("sample %s", name) << document << file.readAll();
    }
    // Twenty times today's tooltip document: 460 entries of two lines each.
    QByteArray grown;
    // Comes to about 51 KB in total, below the bound of 65,536 bytes.
    for (int i = 0; i < 460; ++i)
        grown += "Event " + QByteArray::number(i) + ": |-\n  Open-field clash around the old watchtowers.\n"
                 "  Levels 40 to 90. Winners share a chest of coins.\n";
    QTest::newRow("twenty times today's tooltips") << Document::Tooltips << grown;
    // The densest text without aliases, up to the size bound: every value counted once stays within the budget.
    QTest::newRow("densest text at the size bound")
        << Document::Tooltips << QByteArray("[" + repeated(":,", 64 * 512 - 1) + "]");
    // The accepted neighbour of the row with 65 collections: one map and 63 lists.
    QTest::newRow("64 collections deep")
        << Document::Tooltips << QByteArray("Roc: " + repeated("[", 63) + repeated("]", 63) + "\n");
    // The text and the list are each used several times, but no anchor contains an alias to itself
    // and the expanded size stays small.
    QTest::newRow("aliases used as intended")
        << Document::Settings
        << QByteArray("common: &text Times are unofficial.\nserver_delay_new: 0\ndisclaimer: *text\n"
                      "again: *text\nlist: &list [1, 2, 3]\nmore: [*list, *list, *list]\n");
    // Each two-byte escape \L becomes U+2028, three bytes in UTF-8, so 60,000 bytes grow to
    // 90,000. The text may exceed the size bound after decoding because only the received document
    // is measured.
    QTest::newRow("long texts, each escape widened") << Document::Tooltips
                                                     << QByteArray("Roc: \"" + repeated("\\L", 30000) + "\"\n");
}

void TestDocuments::documents_within_bounds() {
    QFETCH(Document, document);
    QFETCH(QByteArray, body);
    const std::optional<QString> why = refusal(document, body);
    QVERIFY2(!why, why ? qPrintable(why->left(300)) : "");
}

// The limits here are 64 levels, 256 members in one object and 1,048,576 bytes. Several rows are
// accepted because brackets or commas inside a text or an array must not count towards them.
void TestDocuments::schedule_bounds_data() {
    QTest::addColumn<QByteArray>("body");
    // A part of the failure description, or an empty text when the document is read.
    QTest::addColumn<QString>("cause");

    QFile sample(QFINDTESTDATA("../../samples/events.json"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QTest::newRow("sample events.json") << sample.readAll() << QString();

    const QString deep = QStringLiteral("more than 64 levels deep");
    QTest::newRow("arrays 100000 deep") << QByteArray(repeated("[", 100000) + repeated("]", 100000)) << deep;
    QTest::newRow("unclosed objects 100000 deep") << repeated("{\"a\":", 100000) << deep;
    QTest::newRow("65 deep") << QByteArray(repeated("[", 65) + repeated("]", 65)) << deep;
    // The outermost value is an array, not an object of events, and is still read without an
    // error.
    QTest::newRow("64 deep") << QByteArray(repeated("[", 64) + repeated("]", 64)) << QString();
    QTest::newRow("brackets within a name") << QByteArray("{\"" + repeated("[{", 100) + "\": {}}") << QString();
    // The escaped quote does not end the name, so the brackets belong to it. In the value "\\" the
    // second backslash is the escaped one, and the quote that follows does close the text.
    QTest::newRow("brackets after an escaped quote")
        << QByteArray("{\"a\\\"" + repeated("[", 100) + "\": {\"Monday\": [\"\\\\\", \"10:00\"]}}") << QString();
    QByteArray members;
    for (int i = 0; i < 256; ++i)
        members += "\"e" + QByteArray::number(i) + "\": {\"Monday\": [\"10:00\", \"11:00\"]},";
    // Removes the comma after the last member, so that the rows can close the object or add
    // another member themselves.
    members.chop(1);
    QTest::newRow("256 events") << QByteArray("{" + members + "}") << QString();
    QTest::newRow("257 events") << QByteArray("{" + members + ", \"one more\": {}}")
                                 << QStringLiteral("more than 256 members");
    // The oversized object lies below two arrays and another object, so the limit holds at every
    // depth and not only for the list of events.
    QTest::newRow("257 members deep inside") << QByteArray("[[{\"a\": {" + members + ", \"b\": 1}}]]")
                                              << QStringLiteral("more than 256 members");
    QTest::newRow("commas within names") << QByteArray("{\"" + repeated(",", 5000) + "\": {}}") << QString();
    QTest::newRow("array of 5000 items") << QByteArray("[" + repeated("0,", 5000) + "0]") << QString();
    QTest::newRow("larger than 1 MB") << QByteArray("{\"a\": \"" + repeated("x", 1024 * 1024) + "\"}")
                                      << QStringLiteral("larger than 1048576 bytes");
    // Well below 1 MB, so it is the missing quote that is reported, in a message that may not
    // quote the whole text.
    QTest::newRow("unclosed text of 500 KB") << QByteArray("{\"a\": \"" + repeated("x", 500 * 1024))
                                             << QStringLiteral("not valid JSON");
    QTest::newRow("number of 500 KB") << QByteArray("[1" + repeated("0", 500 * 1024) + "]")
                                      << QStringLiteral("number overflow");
    // Too small for a double, yet accepted, whereas the number too large for one in the row above
    // is refused.
    QTest::newRow("fraction of 500 KB") << QByteArray("[0." + repeated("0", 500 * 1024) + "1]") << QString();
}

void TestDocuments::schedule_bounds() {
    QFETCH(QByteArray, body);
    QFETCH(QString, cause);

    try {
        // Pointer and length are passed together, so nothing relies on a terminating zero; the
        // body lives until the test ends.
        const auto schedule = parse_schedule(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
        QVERIFY2(cause.isEmpty(), "the document was read");
    } catch (const std::runtime_error& error) {
        const QString why = QString::fromUtf8(error.what());
        // An empty cause marks a row that must be read. It has to be ruled out explicitly, because
        // contains() is true for an empty text and would let an unexpected refusal pass.
        QVERIFY2(!cause.isEmpty() && why.contains(cause), qPrintable(why.left(300)));
        QVERIFY2(why.size() < 400, qPrintable(QString::number(why.size())));
    }
}

// Runs the tests without creating an application object, so code tested here cannot rely on one or
// on an event loop.
QTEST_APPLESS_MAIN(TestDocuments)
#include "test_documents.moc"
