// The settings file "config.txt" read and written: its exact bytes when created, completion and write-back,
// files that cannot be used, and saving (failed writes: test_config_write_failures.cpp). Each test runs in its own
// empty folder.
#include "core/config_manager.h"
#include "unit/config_test_events.h"
#include "unit/config_test_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cmath>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace tavrel;
using namespace tavrel::test;

// QObject has to stay the first base, as moc requires with multiple inheritance. The other base
// supplies the folder handling and the recorder; what load() and save() report through it is
// compared in `activity_` and `output_`.
class TestConfigManager final : public QObject, public ConfigFolderTest {
    Q_OBJECT

private slots:
    // QtTest calls init() and cleanup() around each row of a table, not just around each test
    // function, so no row sees the file or the recorded lines of the row before it.
    void init();
    void cleanup();

    void created_file();
    void write_back_data();
    void write_back();
    void unusable_file_data();
    void unusable_file();
    void not_a_regular_file();
    void save_data();
    void save();
    void save_refuses_what_it_cannot_write_data();
    void save_refuses_what_it_cannot_write();
};

void TestConfigManager::init() { enter_folder(); }

void TestConfigManager::cleanup() { leave_folder(); }

// With no file in the folder, load() writes the default table and returns it; the file, the
// returned map and both reports are checked against the same expectation.
void TestConfigManager::created_file() {
    const SettingsMap config = ConfigManager::load(recorder());

    const QByteArray expected = object_of(default_items);
    // The expected text is itself built from `default_items`, so the fixed byte count catches a
    // change to that shared table which the comparisons below would follow unnoticed.
    QCOMPARE(expected.size(), 626);
    QCOMPARE(read_file(), expected);
    QCOMPARE(config_text(config), expected);
    // The activity entry is recorded as colour and text, while the line for standard output
    // carries "[INFO]" in place of the colour.
    QCOMPARE(activity_, QStringList{QStringLiteral("black: Config created: '") + message_path() + QLatin1Char('\'')});
    QCOMPARE(output_.lines,
             QStringList{QStringLiteral("[INFO] Config created: '") + message_path() + QLatin1Char('\'')});

    // The map handed back is the map the file holds, and completing it again changes nothing.
    SettingsMap again = config;
    // Comparing addresses shows that the function completes the caller's map in place and returns
    // a reference to that same map, not to a copy.
    QCOMPARE(&ConfigManager::check_and_update_config(again), &again);
    QVERIFY(again == config);
}

// Each row pairs the bytes found on disk with the bytes that must stand there after one load. The
// rows cover what the write-back completes, what it normalises and what it leaves alone.
void TestConfigManager::write_back_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

    // These items are already in the written form and no key is missing, so load() has nothing to
    // complete and must reproduce the file byte for byte.
    const QList<QByteArray> saved_items{
        R"("Sound Alerts": true)",         R"("Voice Name": "Voice \u00c4")", R"("Announce Start": false)",
        R"("Announce Pre": true)",         R"("Announce Pre Time": "90")",    R"("Alert Volume": 12.5)",
        R"("Window Size": "640x480+-5+7")", R"("Tavrels Clash": false)",      R"("Unique Clash": false)",
        R"("Carnage Arena": false)",       R"("Ghost Hunt": true)",           R"("BA Random": false)",
        R"("BA Party": false)",            R"("BA Flag": false)",             R"("BA Job": false)",
        R"("BA Guild": false)",            R"("SA Solo": false)",             R"("SA Party": false)",
        R"("Clash of the Gods": false)",   R"("Special Trade": false)",       R"("Fence Trade": false)",
        R"("Capture the Flag": false)",    R"("Styria Clash": false)",        R"("Anubis & Isis": false)",
        R"("Selket & Neith": false)",      R"("Haroeris & Seth": false)",     R"("Roc": false)",
        R"("Medusa": true)",               R"("Fortress War": false)",        R"("Daily Reset": false)"};
    QTest::newRow("saved file stays as it is") << object_of(saved_items) << object_of(saved_items);
    QTest::newRow("empty object gets the default table") << QByteArray("{}") << object_of(default_items);
    // Keys already present keep their place and value, including the unknown "Zeta" and the volume
    // of 150. The defaults for the other keys follow behind them.
    QTest::newRow("missing keys appended at the end, in table order")
        << QByteArray(R"({"Zeta": [1, {"b": null}], "Ghost Hunt": true, "Alert Volume": 150})")
        << object_of(QList<QByteArray>{R"("Zeta": [1, {"b": null}])", R"("Ghost Hunt": true)", R"("Alert Volume": 150)"} +
                     defaults_without({"Ghost Hunt", "Alert Volume"}));
    // Layout is not preserved: blanks, tabs and CRLF outside texts disappear, while the unknown
    // "Extra" object survives with its content.
    QTest::newRow("indented, CRLF and tabs, rewritten on one line")
        << QByteArray("{\r\n\t\"Sound Alerts\" :\ttrue ,\r\n    \"Extra\": {\r\n        \"a\": [ ]\r\n    }\r\n}\r\n")
        << object_of(QList<QByteArray>{R"("Sound Alerts": true)", R"("Extra": {"a": []})"} +
                     defaults_without({"Sound Alerts"}));
    // Integers and floating-point numbers are kept apart: -0 becomes 0 but -0.0 keeps its sign,
    // and 50.0 keeps its fraction. 18446744073709551615 is the largest unsigned 64-bit value; one
    // more no longer fits and turns into a double. Exponents appear from 1e+16 upwards and at
    // 1e-05, whereas 1e15 and 0.0001 are written out in full.
    QTest::newRow("numbers in their shortest form")
        << QByteArray(R"({"a": 985660.6299, "b": 1E16, "c": 1e-5, "d": 0.0001, "e": 50.0, "f": -0.0, "g": 1e15, )"
                      R"("h": -0, "i": 18446744073709551615, "j": -9223372036854775808, "k": 18446744073709551616, )"
                      R"("l": 5e-324, "m": 33.333333333333336})")
        << object_of(QList<QByteArray>{R"("a": 985660.6299)", R"("b": 1e+16)", R"("c": 1e-05)", R"("d": 0.0001)",
                                       R"("e": 50.0)", R"("f": -0.0)", R"("g": 1000000000000000.0)", R"("h": 0)",
                                       R"("i": 18446744073709551615)", R"("j": -9223372036854775808)",
                                       R"("k": 1.8446744073709552e+19)", R"("l": 5e-324)",
                                       R"("m": 33.333333333333336)"} +
                     default_items);
    QTest::newRow("texts escaped to ASCII")
        << QByteArray("{\"t\": \"\xC3\xA4\xF0\x9F\x98\x80\\u00E4\\/\\\"\\\\\\b\\f\\n\\r\\t\\u0001\\u001F\", "
                      "\"u\": \"\x7F\xF4\x8F\xBF\xBF\", \"\xC3\xBC\": \"\\uD83D\\uDE00\"}")
        << object_of(QList<QByteArray>{R"("t": "\u00e4\ud83d\ude00\u00e4/\"\\\b\f\n\r\t\u0001\u001f")",
                                       R"("u": "\u007f\udbff\udfff")", R"("\u00fc": "\ud83d\ude00")"} +
                     default_items);
    // The second "Sound Alerts" overwrites the value of the first but does not move the key, so it
    // stays ahead of "x".
    QTest::newRow("duplicate key: last value in first place")
        << QByteArray(R"({"Sound Alerts": false, "x": 1, "Sound Alerts": true})")
        << object_of(QList<QByteArray>{R"("Sound Alerts": true)", R"("x": 1)"} + defaults_without({"Sound Alerts"}));
    // Input and output are the same: completion looks for missing keys only and does not replace a
    // null or a text that stands where another kind of value is usual.
    QTest::newRow("values of the wrong kind kept")
        << defaults_with("Voice Name", "null").replace("\"Sound Alerts\": false", "\"Sound Alerts\": \"maybe\"")
        << defaults_with("Voice Name", "null").replace("\"Sound Alerts\": false", "\"Sound Alerts\": \"maybe\"");
    // The enclosing object is the first level, so one list fewer than the limit reaches the limit
    // exactly. The refused row in unusable_file_data() has one list more.
    QTest::newRow("nesting at the depth limit")
        << QByteArray("{\"deep\": " + QByteArray(config_depth_limit - 1, '[') + QByteArray(config_depth_limit - 1, ']') + "}")
        << object_of(QList<QByteArray>{"\"deep\": " + QByteArray(config_depth_limit - 1, '[') +
                                       QByteArray(config_depth_limit - 1, ']')} +
                     default_items);
    // Two braces and the blanks add up to exactly the limit. The blanks are dropped on reading, so
    // the written form is just the default table.
    QTest::newRow("exactly the size limit")
        << QByteArray('{' + QByteArray(config_size_limit - 2, ' ') + '}') << object_of(default_items);
}

// Checks one load against the row, then loads again: the written form has to be a fixed point,
// otherwise the file would change at each start.
void TestConfigManager::write_back() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    write_file(input);

    const SettingsMap config = ConfigManager::load(recorder());
    QCOMPARE(read_file(), output);
    // The returned map is written out as text and compared too, because a correct file alone would
    // not show that the caller received the completed settings.
    QCOMPARE(config_text(config), output);
    const QString loaded = QStringLiteral("black: Config loaded: '") + message_path() + QLatin1Char('\'');
    QCOMPARE(activity_, QStringList{loaded});
    QCOMPARE(output_.lines, QStringList()); // no line for a load

    // The written form is read back to the same map and written again unchanged.
    QVERIFY(ConfigManager::load(recorder()) == config);
    QCOMPARE(read_file(), output);
}

// Each input here must make load() throw and must survive on disk unchanged. The rows cover the
// encoding, the JSON grammar, the kind of the top-level value, and the limits on depth and size.
void TestConfigManager::unusable_file_data() {
    QTest::addColumn<QByteArray>("input");

    const QByteArray valid = object_of(default_items);
    // What follows the mark is a valid settings file, so the three leading bytes are the only
    // ground for refusal.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + valid);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks only") << QByteArray(" \r\n\t");
    QTest::newRow("invalid byte in a text") << QByteArray("{\"Voice Name\": \"\xFF\"}");
    QTest::newRow("Latin-1 text") << QByteArray("{\"Voice Name\": \"Stimme \xC4\"}");
    // C0 AF spells "/" in two bytes, where UTF-8 permits only the shortest form of one byte.
    QTest::newRow("overlong slash") << QByteArray("{\"a\": \"\xC0\xAF\"}");
    // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 must not encode.
    QTest::newRow("encoded surrogate") << QByteArray("{\"a\": \"\xED\xA0\x80\"}");
    // F4 90 80 80 would decode to U+110000, one past the last code point.
    QTest::newRow("beyond U+10FFFF") << QByteArray("{\"a\": \"\xF4\x90\x80\x80\"}");
    // E2 announces three bytes and only two follow from it. The object before them is complete, so
    // the encoding has to be checked up to the end of the file.
    QTest::newRow("cut multi-byte character") << QByteArray("{\"a\": 1}\xE2\x82");
    // The length is given explicitly because the text contains NUL bytes; without it the array
    // would end before the first of them.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE{\0}\0", 6);
    // A high surrogate needs a low one after it; alone it stands for no character, even though the
    // escape itself is well formed.
    QTest::newRow("lone surrogate escape") << QByteArray(R"({"a": "\ud800"})");
    QTest::newRow("a list") << QByteArray("[{\"Sound Alerts\": true}]");
    QTest::newRow("a text") << QByteArray("\"config\"");
    QTest::newRow("a number") << QByteArray("42");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("cut short") << valid.left(valid.size() - 1);
    QTest::newRow("text after the object") << QByteArray(valid + " x");
    QTest::newRow("two objects") << QByteArray("{}{}");
    // The length of 3 takes the NUL into the array, which would otherwise be the two bytes of a
    // valid empty object.
    QTest::newRow("NUL after the object") << QByteArray("{}\0", 3);
    QTest::newRow("NaN") << QByteArray(R"({"Alert Volume": NaN})");
    QTest::newRow("Infinity") << QByteArray(R"({"Alert Volume": Infinity})");
    // The largest double is about 1.8e308, so this number would overflow to infinity, which JSON
    // cannot express.
    QTest::newRow("number beyond double range") << QByteArray(R"({"Alert Volume": 1e400})");
    QTest::newRow("single quotes") << QByteArray("{'Sound Alerts': true}");
    QTest::newRow("trailing comma") << QByteArray(R"({"Sound Alerts": true,})");
    QTest::newRow("comment") << QByteArray("{\"a\": 1 /* note */}");
    QTest::newRow("raw line break in a text") << QByteArray("{\"a\": \"x\ny\"}");
    // With the enclosing object this makes one level more than the limit, the counterpart of the
    // accepted row in write_back_data().
    QTest::newRow("nesting beyond the depth limit")
        << QByteArray("{\"deep\": " + QByteArray(config_depth_limit, '[') + QByteArray(config_depth_limit, ']') + "}");
    QTest::newRow("deep nesting, never closed") << QByteArray(100000, '[');
    // The two braces bring the total to the limit plus one. Apart from its size this is a valid
    // empty object.
    QTest::newRow("one byte beyond the size limit")
        << QByteArray('{' + QByteArray(config_size_limit - 1, ' ') + '}');
    // 12,000 two-byte characters take six bytes each once escaped: the write-back would exceed the limit.
    QTest::newRow("written form beyond the size limit")
        << QByteArray("{\"pad\": \"" + QString(12000, QChar(0xE9)).toUtf8() + "\"}");
}

// A refused file must neither be replaced by defaults nor reported as loaded: the user's text
// stays as it was, and the caller learns of the trouble through the exception alone.
void TestConfigManager::unusable_file() {
    QFETCH(QByteArray, input);
    write_file(input);

    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    QCOMPARE(read_file(), input);
    QCOMPARE(activity_, QStringList());
    QCOMPARE(output_.lines, QStringList());
    // Hidden files are listed as well, so a temporary file left beside the settings would show up
    // here.
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{config_name});
}

// Something other than a regular file under the settings name is refused and left in place, not
// removed or replaced by a new file.
void TestConfigManager::not_a_regular_file() {
    QVERIFY(QDir().mkdir(config_name));
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    QVERIFY(QFileInfo(config_name).isDir());
    // The folder has to go first, as mkfifo() fails when the name is already taken. That rmdir()
    // succeeds also shows that nothing was put inside.
    QVERIFY(QDir().rmdir(config_name));
#ifdef Q_OS_UNIX
    // A FIFO would block a reader until someone writes to it.
    QCOMPARE(::mkfifo("config.txt", 0600), 0);
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    // The pipe still holds the name, so load() did not put a default file in its place.
    QVERIFY(!QFileInfo(config_name).isFile());
#endif
    QCOMPARE(activity_, QStringList());
    QCOMPARE(output_.lines, QStringList());
}

// Only the voice name varies: "written" is the JSON text, quotes included, that save() has to
// produce for it.
void TestConfigManager::save_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("ASCII") << QStringLiteral("Microsoft Zira Desktop") << QByteArray(R"("Microsoft Zira Desktop")");
    QTest::newRow("umlaut") << QStringLiteral("Stimme \u00c4\u00f6") << QByteArray(R"("Stimme \u00c4\u00f6")");
    QTest::newRow("beyond U+FFFF") << QString::fromUcs4(U"\U0001F600 \U0010FFFF")
                                   << QByteArray(R"("\ud83d\ude00 \udbff\udfff")");
    QTest::newRow("quote, backslash, controls, DEL")
        << QStringLiteral("a\"b\\c\td\u0001\u007f") << QByteArray(R"("a\"b\\c\td\u0001\u007f")");
    // A null QString is written as an empty text, not as JSON null.
    QTest::newRow("none chosen") << QString() << QByteArray(R"("")");
}

// Saves over an existing file, compares each byte, then reads the result back the way a start
// does.
void TestConfigManager::save() {
    QFETCH(QString, voice);
    QFETCH(QByteArray, written);
    write_file(defaults_with("Zeta", "1")); // a key of the old file that the save drops

    // The ticks stand for the event choices, handed over in two parts, left and right. The two
    // events named here are the ones that appear as true in the expected file.
    const test::EventTicks ticks({"Ghost Hunt", "Medusa"});
    // The values around `voice` are sound alerts on, announce start off and announce pre on,
    // followed by the lead time, the volume and the window geometry. Neighbouring arguments of the
    // same type can be swapped without a compiler error; the expected text below tells them apart.
    ConfigManager::save(recorder(), ticks.left, ticks.right, true, voice, false, true, QStringLiteral("90"), 50.0,
                        QStringLiteral("640x480+-10+-20"));

    const QByteArray expected = object_of({
        R"("Sound Alerts": true)",      "\"Voice Name\": " + written,    R"("Announce Start": false)",
        R"("Announce Pre": true)",      R"("Announce Pre Time": "90")",  R"("Alert Volume": 50.0)",
        R"("Window Size": "640x480+-10+-20")", R"("Tavrels Clash": false)", R"("Unique Clash": false)",
        R"("Carnage Arena": false)",    R"("Ghost Hunt": true)",         R"("BA Random": false)",
        R"("BA Party": false)",         R"("BA Flag": false)",           R"("BA Job": false)",
        R"("BA Guild": false)",         R"("SA Solo": false)",           R"("SA Party": false)",
        R"("Clash of the Gods": false)", R"("Special Trade": false)",    R"("Fence Trade": false)",
        R"("Capture the Flag": false)", R"("Styria Clash": false)",      R"("Anubis & Isis": false)",
        R"("Selket & Neith": false)",   R"("Haroeris & Seth": false)",   R"("Roc": false)",
        R"("Medusa": true)",            R"("Fortress War": false)",      R"("Daily Reset": false)",
    });
    // "Zeta" is absent from the expected text, so save() builds the file from its arguments and
    // does not merge it with the old content.
    QCOMPARE(read_file(), expected);
    QCOMPARE(activity_, QStringList{QStringLiteral("black: Config saved: '") + message_path() + QLatin1Char('\'')});
    QCOMPARE(output_.lines, QStringList{QStringLiteral("[INFO] Config saved: '") + message_path() + QLatin1Char('\'')});

    // The next start reads back what was saved, and its write-back keeps the file as it is.
    const StoredSettings settings = load_stored_settings(recorder(), all_event_names());
    // In the "none chosen" row `voice` is a null string; QString's comparison treats null and
    // empty as equal, so the row holds either way.
    QCOMPARE(settings.voice_name, voice);
    QCOMPARE(settings.announce_pre_time, QStringLiteral("90"));
    QCOMPARE(settings.alert_volume, 50.0);
    // "+-10+-20" reads back as the negative offsets -10 and -20. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    QCOMPARE(settings.window_size, (WindowGeometry{640, 480, true, -10, -20}));
    QCOMPARE(applied(settings, QStringLiteral("Medusa")), QStringLiteral("true"));
    QCOMPARE(applied(settings, QStringLiteral("Roc")), QStringLiteral("false"));
    QCOMPARE(read_file(), expected);
    // Still just the one line from the save: the load in between wrote nothing to standard output.
    QCOMPARE(output_.lines.size(), 1);
}

// Each row spoils a single argument and names the start of the reason that must reach the activity
// list.
void TestConfigManager::save_refuses_what_it_cannot_write_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("geometry");
    QTest::addColumn<QString>("reason");

    const QString placed = QStringLiteral("500x500+0+0");
    QTest::newRow("volume not a number")
        << QString() << std::nan("") << placed << QStringLiteral("the number nan cannot be written");
    QTest::newRow("volume infinite") << QString() << HUGE_VAL << placed
                                     << QStringLiteral("the number inf cannot be written");
    // 12,000 characters at six bytes each, once escaped, make 72,000 bytes, above the 65,536 of
    // the limit. The size is therefore judged on the written form and not on the characters passed
    // in.
    QTest::newRow("beyond the size limit") << QString(12000, QChar(0xE9)) << 50.0 << placed
                                           << QStringLiteral("the settings would be larger than 64 KiB");
    // The next start would refuse it.
    QTest::newRow("geometry placed from the right edge")
        << QString() << 50.0 << QStringLiteral("500x500-10-20")
        << QStringLiteral("the window geometry \"500x500-10-20\" cannot be written to the settings file");
}

// Unlike load(), save() does not throw when it refuses: the failure arrives as a single red entry,
// and no line goes to standard output.
void TestConfigManager::save_refuses_what_it_cannot_write() {
    QFETCH(QString, voice);
    QFETCH(double, volume);
    QFETCH(QString, geometry);
    QFETCH(QString, reason);
    const QByteArray old = defaults_with("Zeta", "1");
    write_file(old);

    const test::EventTicks ticks;
    ConfigManager::save(recorder(), ticks.left, ticks.right, false, voice, false, false, QString(), volume, geometry);
    // The old content, with its extra "Zeta" key, must remain complete; a refused save may not
    // truncate or partly replace it.
    QCOMPARE(read_file(), old);
    QCOMPARE(output_.lines, QStringList());
    QCOMPARE(activity_.size(), 1);
    const QString prefix = QStringLiteral("red: Could not save the settings to ") + message_path() + QStringLiteral(": ");
    // Only the beginning is compared, so the message may go on after the reason. The full entry is
    // printed if the check fails.
    QVERIFY2(activity_.first().startsWith(prefix + reason), qPrintable(activity_.first()));
}

QTEST_GUILESS_MAIN(TestConfigManager)
#include "test_config_manager.moc"
