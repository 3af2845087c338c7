// Reading the remote settings document: the server delay in its number forms, the disclaimer and the kinds of
// plain values, under any locale.
#include "core/global_vars.h"
#include "core/remote_documents.h"

#include <QScopeGuard>
#include <QTest>

#include <clocale>
#include <string>

using namespace tavrel;

namespace {

// Hands short YAML documents to parse_remote_settings and checks the settings it returns, or that
// it throws DocumentError. The disclaimer is judged in two steps: parsing records its kind, and
// disclaimer_line then gives a line, nothing, or an error, which are the three outcomes of this
// enum. Some tables hold whole documents, others a bare value that the test method wraps into a
// document with both required keys. The last test changes the process locale and puts it back.
enum class Disclaimer { None, Line, Refused };

} // namespace

// Lets the enum travel through a test data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Disclaimer)

class TestRemoteSettings final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name plus _data and runs it once per row, so
    // both names must change together.
    void remote_settings_data();
    void remote_settings();
    void disclaimer_data();
    void disclaimer();
    void scalar_kinds_data();
    void scalar_kinds();
    void delay_forms_data();
    void delay_forms();
    void delay_under_comma_locale();
};

// The body is a complete document. In rows marked invalid the delay is a filler that
// remote_settings does not compare.
void TestRemoteSettings::remote_settings_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("delay");

    // Ends in a line break so that it can stand before or after other keys. remote_settings
    // compares against this text, so the two must change together.
    const QByteArray disclaimer = "disclaimer: Times are unofficial.\n";
    QTest::newRow("whole number") << QByteArray("server_delay_new: 5\n" + disclaimer) << true << 5.0;
    QTest::newRow("fraction") << QByteArray("server_delay_new: 2.5\n" + disclaimer) << true << 2.5;
    QTest::newRow("negative") << QByteArray("server_delay_new: -3\n" + disclaimer) << true << -3.0;
    QTest::newRow("negative fraction") << QByteArray("server_delay_new: -0.25\n" + disclaimer) << true << -0.25;
    QTest::newRow("zero") << QByteArray("server_delay_new: 0\n" + disclaimer) << true << 0.0;
    QTest::newRow("keys in other order, other keys ignored")
        << QByteArray("motd: hello\n" + disclaimer + "server_delay_new: 7\nextra: [1, 2]\n") << true << 7.0;

    // The list is never closed, so the next line is read as part of it and the document breaks off
    // inside the brackets.
    QTest::newRow("not YAML") << QByteArray("server_delay_new: [1, 2\ndisclaimer: x\n") << false << 0.0;
    QTest::newRow("unclosed flow map") << QByteArray("{server_delay_new: 0, disclaimer: x\n") << false << 0.0;
    // A colon followed by a blank would open a second mapping on the same line, which YAML does
    // not allow in a plain value.
    QTest::newRow("mapping inside a plain value") << QByteArray("server_delay_new: 0: 1\ndisclaimer: x\n") << false << 0.0;
    // Both keys are present, but inside list items; the top level has to be a mapping.
    QTest::newRow("a list") << QByteArray("- server_delay_new: 0\n- disclaimer: x\n") << false << 0.0;
    QTest::newRow("a scalar") << QByteArray("just some text\n") << false << 0.0;
    QTest::newRow("empty document") << QByteArray() << false << 0.0;
    QTest::newRow("missing server_delay_new") << disclaimer << false << 0.0;
    QTest::newRow("missing disclaimer") << QByteArray("server_delay_new: 0\n") << false << 0.0;
    // The unknown key is ignored like motd above, so this fails because the required key is
    // absent.
    QTest::newRow("misspelt key") << QByteArray("server_delay: 0\n" + disclaimer) << false << 0.0;

    QTest::newRow("delay is text") << QByteArray("server_delay_new: soon\n" + disclaimer) << false << 0.0;
    // Quotes make the value text, and text is not converted even when it consists of digits.
    QTest::newRow("delay is quoted digits") << QByteArray("server_delay_new: \"5\"\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is true") << QByteArray("server_delay_new: true\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is null") << QByteArray("server_delay_new: null\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is empty") << QByteArray("server_delay_new:\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is a list") << QByteArray("server_delay_new: [1]\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is a map") << QByteArray("server_delay_new: {a: 1}\n" + disclaimer) << false << 0.0;
    // The kind table below counts these spellings as numbers, so being a number is not enough: the
    // delay must also be finite.
    QTest::newRow("delay is .inf") << QByteArray("server_delay_new: .inf\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is -.inf") << QByteArray("server_delay_new: -.inf\n" + disclaimer) << false << 0.0;
    QTest::newRow("delay is .nan") << QByteArray("server_delay_new: .nan\n" + disclaimer) << false << 0.0;

    QTest::newRow("python tag on the delay")
        << QByteArray("server_delay_new: !!python/object:os.system 5\n" + disclaimer) << false << 0.0;
    // The delay and the disclaimer are both fine here. The tag alone refuses the document, so tags
    // are checked on ignored keys too.
    QTest::newRow("python tag on an ignored key")
        << QByteArray("server_delay_new: 0\n" + disclaimer + "x: !!python/object/apply:os.system [\"true\"]\n") << false << 0.0;
    QTest::newRow("local tag") << QByteArray("server_delay_new: !seconds 5\n" + disclaimer) << false << 0.0;
}

void TestRemoteSettings::remote_settings() {
    QFETCH(QByteArray, body);
    QFETCH(bool, valid);
    QFETCH(double, delay);

    if (!valid) {
        // The whole body is refused while parsing, before disclaimer_line comes into play.
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        // Without this return the call below would throw again, outside the macro that expects it.
        return;
    }
    const RemoteSettings settings = parse_remote_settings(body);
    QCOMPARE(settings.server_delay, delay);
    const auto line = disclaimer_line(settings);
    // QVERIFY leaves the method on failure, so the dereference below is not reached with an empty
    // optional.
    QVERIFY(line);
    QCOMPARE(QString::fromStdString(*line), QStringLiteral("Times are unofficial."));
}

// The value is the raw YAML that disclaimer() puts after the key, quotes included. The line column
// is compared only for the outcome Line.
void TestRemoteSettings::disclaimer_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<Disclaimer>("outcome");
    QTest::addColumn<QString>("line");

    QTest::newRow("text") << QByteArray("Times are unofficial.") << Disclaimer::Line
                          << QStringLiteral("Times are unofficial.");
    // The quotes are needed: unquoted, the colon and blank after Mind would make the document
    // invalid.
    QTest::newRow("quoted text") << QByteArray("'Mind: the server may change times'") << Disclaimer::Line
                                 << QStringLiteral("Mind: the server may change times");
    // Counterpart of the bare 42 further down, which is a whole number and refused; the quotes
    // alone decide.
    QTest::newRow("quoted number is text") << QByteArray("\"42\"") << Disclaimer::Line << QStringLiteral("42");
    QTest::newRow("explicit str tag") << QByteArray("!!str 42") << Disclaimer::Line << QStringLiteral("42");
    QTest::newRow("markup stays text") << QByteArray("\"<b>bold</b>\"") << Disclaimer::Line
                                       << QStringLiteral("<b>bold</b>");
    // In a literal block the inner line break is kept and the minus drops the final one, giving
    // first, a line break and second.
    QTest::newRow("literal block") << QByteArray("|-\n  first\n  second") << Disclaimer::Line
                                   << QStringLiteral("first\nsecond");
    // The kind of this value is still text, as scalar_kinds_data shows, yet an empty text yields
    // no line, just as null does.
    QTest::newRow("empty quoted text") << QByteArray("\"\"") << Disclaimer::None << QString();
    QTest::newRow("null") << QByteArray("null") << Disclaimer::None << QString();
    QTest::newRow("tilde") << QByteArray("~") << Disclaimer::None << QString();
    // The document then has nothing after the key, which YAML reads as null.
    QTest::newRow("empty value") << QByteArray() << Disclaimer::None << QString();
    QTest::newRow("a list") << QByteArray("[one, two]") << Disclaimer::Refused << QString();
    QTest::newRow("a map") << QByteArray("{text: hello}") << Disclaimer::Refused << QString();
    QTest::newRow("a whole number") << QByteArray("42") << Disclaimer::Refused << QString();
    QTest::newRow("a fraction") << QByteArray("4.5") << Disclaimer::Refused << QString();
}

void TestRemoteSettings::disclaimer() {
    QFETCH(QByteArray, value);
    QFETCH(Disclaimer, outcome);
    QFETCH(QString, line);

    // Reading the document succeeds whatever the disclaimer holds; only its use as a line can fail.
    const RemoteSettings settings = parse_remote_settings("server_delay_new: 0\ndisclaimer: " + value + "\n");
    switch (outcome) {
    case Disclaimer::None: {
        const auto shown = disclaimer_line(settings);
        // The message argument must cope with an empty optional, which is the expected case here;
        // if a line does appear, the message shows it.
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
        // Parsing has already succeeded above, so the exception can come only from
        // disclaimer_line.
        QVERIFY_THROWS_EXCEPTION(DocumentError, disclaimer_line(settings));
        break;
    }
}

void TestRemoteSettings::scalar_kinds_data() {
    QTest::addColumn<QByteArray>("value");
    // The kind the reader gives the value, or an empty text when it refuses the document.
    QTest::addColumn<QString>("kind");

    // These texts must equal the reader's own wording. The last one, refused, stays an empty
    // string, which scalar_kinds takes as the sign that parsing must throw.
    const QString empty = QStringLiteral("an empty value"), boolean = QStringLiteral("a true/false value"),
                  whole = QStringLiteral("a whole number"), number = QStringLiteral("a number"),
                  text = QStringLiteral("text"), refused;
    struct Row {
        const char* value;
        QString kind;
    };
    // As in YAML 1.1, yes and on are booleans and a leading zero means octal; 12:30, however,
    // stays text instead of a base-60 number. Accepted spellings stand beside near misses, so a
    // loosened or tightened pattern changes some row's kind.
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
    // The value goes through a %s format and is not used as the format itself; the empty value
    // gets a readable row name.
    for (const Row& row : rows)
        QTest::addRow("%s", *row.value ? row.value : "(empty)") << QByteArray(row.value) << row.kind;
}

// The value is put on the disclaimer and not on the delay, because parsing accepts a disclaimer of
// any kind and reports that kind in disclaimer_kind.
void TestRemoteSettings::scalar_kinds() {
    QFETCH(QByteArray, value);
    QFETCH(QString, kind);

    const QByteArray body = "server_delay_new: 0\ndisclaimer: " + value + "\n";
    // An empty kind marks a refused document; the spelling of an empty value has the kind "an
    // empty value" instead.
    if (kind.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        return;
    }
    const RemoteSettings settings = parse_remote_settings(body);
    QCOMPARE(QString::fromStdString(settings.disclaimer_kind), kind);
}

// Where scalar_kinds_data asks which kind a spelling has, these rows ask which number it gives. A
// value can have a numeric kind and still be refused as a delay.
void TestRemoteSettings::delay_forms_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("delay");

    QTest::newRow("plus sign") << QByteArray("+7") << true << 7.0;
    QTest::newRow("underscores") << QByteArray("1_000") << true << 1000.0;
    // 1 * 16 + 15 = 31.
    QTest::newRow("hexadecimal") << QByteArray("0x1F") << true << 31.0;
    QTest::newRow("negative hexadecimal") << QByteArray("-0x10") << true << -16.0;
    // The leading zero selects base 8: 1 * 8 + 7 = 15, not 17.
    QTest::newRow("octal") << QByteArray("017") << true << 15.0;
    QTest::newRow("binary") << QByteArray("0b101") << true << 5.0;
    QTest::newRow("zero and underscore") << QByteArray("0_") << true << 0.0;
    // Underscores are dropped on both sides of the dot, leaving 10.5.
    QTest::newRow("fraction with underscores") << QByteArray("1_0.5_") << true << 10.5;
    QTest::newRow("leading dot") << QByteArray(".5") << true << 0.5;
    QTest::newRow("exponent") << QByteArray("1.5e+2") << true << 150.0;
    // No digit is needed after the dot: -25 times 10 to the power -1 is -2.5.
    QTest::newRow("negative exponent") << QByteArray("-25.e-1") << true << -2.5;
    // The upper limit itself is allowed; the next row, one higher, is refused.
    QTest::newRow("largest delay") << QByteArray("1000000000") << true << 1e9;
    QTest::newRow("beyond the largest delay") << QByteArray("1000000001") << false << 0.0;
    // The spelling matches the pattern of a whole number, as -0x_ does in the kind table, but once
    // the underscore is gone no digit is left to convert.
    QTest::newRow("hexadecimal without digits") << QByteArray("0x_") << false << 0.0;
    QTest::newRow("binary without digits") << QByteArray("0b_") << false << 0.0;
    QTest::newRow("dot and underscore") << QByteArray("._") << false << 0.0;
    // A one and 16 hexadecimal zeros is 2 to the power 64, one more than 64 bits can hold. Cut to
    // 64 bits it would be 0, an acceptable delay, so the overflow must be noticed.
    QTest::newRow("hexadecimal beyond 64 bits") << QByteArray("0x1" + QByteArray(16, '0')) << false << 0.0;
    // A one and 22 octal zeros is 2 to the power 66, which would also become 0 if cut to 64 bits.
    QTest::newRow("octal beyond 64 bits") << QByteArray("01" + QByteArray(22, '0')) << false << 0.0;
}

void TestRemoteSettings::delay_forms() {
    QFETCH(QByteArray, value);
    QFETCH(bool, valid);
    QFETCH(double, delay);

    // The disclaimer line is there because a document without one is refused whatever its delay.
    const QByteArray body = "server_delay_new: " + value + "\ndisclaimer: x\n";
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(DocumentError, parse_remote_settings(body));
        return;
    }
    QCOMPARE(parse_remote_settings(body).server_delay, delay);
}

void TestRemoteSettings::delay_under_comma_locale() {
    // The program runs under the user's locale, where the decimal mark may be a comma.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    // The French locale is tried only if the German one cannot be set. A failed setlocale changes
    // nothing, so skipping here leaves no locale to restore.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        QSKIP("neither a German nor a French locale is generated on this machine");
    // A failing QCOMPARE returns early, so the guard does the restoring. It uses a copy of the old
    // name, because a later setlocale call may overwrite the returned string.
    const auto restore = qScopeGuard([&] { std::setlocale(LC_NUMERIC, saved.c_str()); });
    // A conversion that obeys the locale would stop at the dot and give 2.
    QCOMPARE(parse_remote_settings("server_delay_new: 2.5\ndisclaimer: x\n").server_delay, 2.5);
    // Underscore, fraction and exponent together: -12.25 times 10 is -122.5.
    QCOMPARE(parse_remote_settings("server_delay_new: -1_2.25e+1\ndisclaimer: x\n").server_delay, -122.5);
}

QTEST_APPLESS_MAIN(TestRemoteSettings)
#include "test_remote_settings.moc"
