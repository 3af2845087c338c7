// The values start-up applies from the settings file, each checked: tick states, the voice, the announcement
// seconds, the alert volume and the window geometry, and the values that cannot be applied (the load then
// fails with the file as it was); and the record read from a file and written back as a save writes it. Each
// test runs in its own empty folder.
#include "core/config_manager.h"
#include "unit/config_test_folder.h"

#include <QTest>

#include <set>

using namespace tavrel;
using namespace tavrel::test;

// Checks which stored forms of each setting are accepted, what they turn into and which make the
// load fail. Qt Test calls init() and cleanup() around every data row, so files and recorded
// output do not need to be shared between rows. stored_values() writes a settings file with one
// key changed and loads it through the recorder. round_trip() works on texts in memory instead: it
// parses one, reads the record, turns it back into a map and compares the text written from that
// map.
class TestSettingsValues final : public QObject, public ConfigFolderTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stored_values_data();
    void stored_values();
    void round_trip_data();
    void round_trip();
};

namespace {

// A saved file: the seven values' items in the save order, then every event of the table, unticked but those
// named.
QByteArray saved_file(const QList<QByteArray>& values, const std::set<std::string>& ticked = {}) {
    QList<QByteArray> items = values;
    // The order follows all_event_names(), so the result can be compared byte for byte. A ticked
    // name that is not among them has no effect.
    for (const std::string& name : all_event_names())
        items << item_key(QByteArray::fromStdString(name)) + (ticked.count(name) > 0 ? "true" : "false");
    return object_of(items);
}

} // namespace

void TestSettingsValues::init() { enter_folder(); }

// Qt Test calls this even when a check in the row has failed, so the folder is left in either
// case.
void TestSettingsValues::cleanup() { leave_folder(); }

// When applies is false the load must throw ConfigError and expected is not looked at. Otherwise
// expected is the text that applied() gives for the key, whatever type the setting has.
void TestSettingsValues::stored_values_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // as written in the file; null: the key is absent
    QTest::addColumn<bool>("applies");
    QTest::addColumn<QString>("expected");

    // Rows that must fail leave out the last argument, as there is no applied value to compare.
    const auto row = [](const char* name, const char* key, const QByteArray& value, bool applies,
                        const QString& expected = {}) {
        QTest::newRow(name) << QString::fromUtf8(key) << value << applies << expected;
    };
    const QString t = QStringLiteral("true"), f = QStringLiteral("false");

    row("flag true", "Sound Alerts", "true", true, t);
    row("flag false", "Sound Alerts", "false", true, f);
    row("flag 0", "Sound Alerts", "0", true, f);
    row("flag 1", "Sound Alerts", "1", true, t);
    // Whole numbers count as ticked unless they are zero, including negative ones and
    // 18446744073709551615, the largest unsigned 64-bit value.
    row("flag negative whole number", "Sound Alerts", "-3", true, t);
    row("flag huge whole number", "Sound Alerts", "18446744073709551615", true, t);
    // The written form matters: 1 is accepted as a flag, but 1.0 and 1e2 are refused although
    // their values are whole.
    row("flag 1.0", "Sound Alerts", "1.0", false);
    row("flag 0.5", "Sound Alerts", "0.5", false);
    row("flag 1e2", "Sound Alerts", "1e2", false);
    row("flag null", "Sound Alerts", "null", false);
    // Flag texts match in any mix of capitals shown here, but are not trimmed: "True" applies,
    // "true " with a blank does not.
    row("flag text true", "Sound Alerts", "\"True\"", true, t);
    row("flag text off", "Sound Alerts", "\"OFF\"", true, f);
    row("flag text yes", "Announce Start", "\"yes\"", true, t);
    row("flag text 0", "Announce Pre", "\"0\"", true, f);
    row("flag text other", "Sound Alerts", "\"maybe\"", false);
    row("flag text empty", "Sound Alerts", "\"\"", false);
    row("flag text with blank", "Sound Alerts", "\"true \"", false);
    row("flag list", "Sound Alerts", "[]", false);
    row("flag object", "Sound Alerts", "{}", false);
    row("announce start null", "Announce Start", "null", false);
    row("announce pre fraction", "Announce Pre", "2.5", false);
    row("event ticked", "Ghost Hunt", "true", true, t);
    row("event whole number", "Ghost Hunt", "7", true, t);
    row("event null", "Ghost Hunt", "null", false);
    row("event fraction", "Daily Reset", "1.5", false);
    // The null byte array makes stored_values() write the default items untouched; the event then
    // reads as unticked instead of failing the load.
    row("event absent from the table", "Roc", QByteArray(), true, f);
    row("event added to the table", "Medusa", "true", true, t);
    row("event added as null", "Medusa", "null", false);
    // A null is refused for flags and events, but under a key that is no setting it must not stop
    // the load.
    row("other key holding null", "Zeta", "null", true, QStringLiteral("not applied"));

    row("voice text", "Voice Name", "\"Microsoft Zira Desktop\"", true, QStringLiteral("Microsoft Zira Desktop"));
    row("voice escaped", "Voice Name", R"("Stimme \u00c4 \ud83d\ude00")", true,
        QStringLiteral("Stimme \u00c4 ") + QString::fromUcs4(U"\U0001F600"));
    row("voice empty", "Voice Name", "\"\"", true, QString());
    // For the voice a null means an empty name, unlike the flags, where it fails the load.
    row("voice null", "Voice Name", "null", true, QString());
    row("voice number", "Voice Name", "5", true, QStringLiteral("5"));
    // Values that are not text are turned into text rather than refused, and written anew: 2.50
    // becomes 2.5, and the list gains a blank after its comma.
    row("voice fraction", "Voice Name", "2.50", true, QStringLiteral("2.5"));
    row("voice true", "Voice Name", "true", true, t);
    row("voice list", "Voice Name", "[1,\"a\"]", true, QStringLiteral("[1, \"a\"]"));

    row("seconds number", "Announce Pre Time", "60", true, QStringLiteral("60"));
    row("seconds zero", "Announce Pre Time", "0", true, QStringLiteral("0"));
    // The seconds are kept as text, so leading zeros survive and a number too large for common
    // integer types is no problem.
    row("seconds digits", "Announce Pre Time", "\"007\"", true, QStringLiteral("007"));
    row("seconds empty", "Announce Pre Time", "\"\"", true, QString());
    row("seconds huge", "Announce Pre Time", "18446744073709551615", true, QStringLiteral("18446744073709551615"));
    // Values that are not plain ASCII digits become an empty text and the load still succeeds. Of
    // the seconds rows, only null fails it.
    row("seconds fraction", "Announce Pre Time", "60.0", true, QString());
    row("seconds negative", "Announce Pre Time", "-5", true, QString());
    row("seconds negative text", "Announce Pre Time", "\"-5\"", true, QString());
    row("seconds letters", "Announce Pre Time", "\"12a\"", true, QString());
    row("seconds blank", "Announce Pre Time", "\" 12\"", true, QString());
    row("seconds other digits", "Announce Pre Time", R"("\u0661\u0662")", true, QString());
    row("seconds true", "Announce Pre Time", "true", true, QString());
    row("seconds list", "Announce Pre Time", "[60]", true, QString());
    row("seconds null", "Announce Pre Time", "null", false);

    row("volume whole", "Alert Volume", "50", true, QStringLiteral("50"));
    row("volume fraction", "Alert Volume", "33.333333333333336", true, QStringLiteral("33.333333333333336"));
    // Numbers outside 0 to 100 are moved to the nearer limit, not refused.
    row("volume above range", "Alert Volume", "150", true, QStringLiteral("100"));
    row("volume below range", "Alert Volume", "-1", true, QStringLiteral("0"));
    row("volume text", "Alert Volume", "\"75\"", true, QStringLiteral("75"));
    // The doubled backslash puts the JSON escape \n into the file, so the parsed text ends in a
    // line break. Blanks around a volume text are ignored, unlike around a flag text.
    row("volume text with blanks", "Alert Volume", "\" 12.5\\n\"", true, QStringLiteral("12.5"));
    row("volume text exponent", "Alert Volume", "\"1e1\"", true, QStringLiteral("10"));
    row("volume text plus sign", "Alert Volume", "\"+.5\"", true, QStringLiteral("0.5"));
    // 1e999 and 1e-999 lie outside the range of a double. They must still end at the right limit,
    // 100 and 0, instead of counting as unreadable.
    row("volume text too large", "Alert Volume", "\"1e999\"", true, QStringLiteral("100"));
    row("volume text too small", "Alert Volume", "\"1e-999\"", true, QStringLiteral("0"));
    // A one with 400 zeros overflows a double with no exponent in the text, and the next row
    // underflows the same way, so the direction cannot be read off an exponent alone.
    row("volume text too large, no exponent", "Alert Volume", "\"1" + QByteArray(400, '0') + "\"", true,
        QStringLiteral("100"));
    row("volume text too small, no exponent", "Alert Volume", "\"0." + QByteArray(400, '0') + "1\"", true,
        QStringLiteral("0"));
    // 123e-400 is 1.23e-398, still too small for a double despite its three leading digits, and so
    // gives 0.
    row("volume text large digits, small exponent", "Alert Volume", "\"123e-400\"", true, QStringLiteral("0"));
    row("volume text negative, too large", "Alert Volume", "\"-1e999\"", true, QStringLiteral("0"));
    row("volume true", "Alert Volume", "true", true, QStringLiteral("1"));
    row("volume false", "Alert Volume", "false", true, QStringLiteral("0"));
    row("volume letters", "Alert Volume", "\"loud\"", false);
    row("volume empty text", "Alert Volume", "\"\"", false);
    // Special values and hexadecimal are refused even though common number parsers take them; only
    // decimal notation with a point counts.
    row("volume text nan", "Alert Volume", "\"nan\"", false);
    row("volume text inf", "Alert Volume", "\"inf\"", false);
    row("volume text hexadecimal", "Alert Volume", "\"0x10\"", false);
    row("volume text comma", "Alert Volume", "\"12,5\"", false);
    row("volume text point only", "Alert Volume", "\".\"", false);
    row("volume text bare exponent", "Alert Volume", "\"1e\"", false);
    row("volume null", "Alert Volume", "null", false);
    row("volume list", "Alert Volume", "[50]", false);

    row("window size only", "Window Size", "\"500x500\"", true, QStringLiteral("500 by 500 unplaced"));
    row("window placed", "Window Size", "\"800x600+120+80\"", true, QStringLiteral("800 by 600 at 120,80"));
    // The plus sign introduces the offset and the minus belongs to the number, so "+-10" is
    // position -10. A bare "-10", as in the right-edge row below, is refused.
    row("window negative position", "Window Size", "\"800x600+-10+-20\"", true,
        QStringLiteral("800 by 600 at -10,-20"));
    row("window bad text", "Window Size", "\"big\"", false);
    row("window from right edge", "Window Size", "\"500x500-10-20\"", false);
    row("window number", "Window Size", "500", false);
    row("window null", "Window Size", "null", false);
}

void TestSettingsValues::stored_values() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, applies);
    QFETCH(QString, expected);
    // isNull() and not isEmpty() decides here: a null array stands for an absent key.
    const QByteArray input = value.isNull() ? object_of(default_items) : defaults_with(key.toUtf8(), value);
    write_file(input);

    // A failed load must leave the file byte for byte as it was and record neither activity nor
    // output. The early return is needed because the load below would throw again, this time
    // uncaught.
    if (!applies) {
        QVERIFY_THROWS_EXCEPTION(ConfigError, load_stored_settings(recorder(), all_event_names()));
        QCOMPARE(read_file(), input);
        QCOMPARE(activity_, QStringList());
        QCOMPARE(output_.lines, QStringList());
        return;
    }
    const StoredSettings settings = load_stored_settings(recorder(), all_event_names());
    QCOMPARE(applied(settings, key), expected);
    // There is one tick per known event even when the file lacks some of them, and a successful
    // load records exactly one activity.
    QCOMPARE(settings.ticks.size(), all_event_names().size());
    QCOMPARE(activity_.size(), 1);
}

void TestSettingsValues::round_trip_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("written"); // the map written from the record read, as the file holds it

    const QList<QByteArray> saved{R"("Sound Alerts": true)",         R"("Voice Name": "Voice \u00c4")",
                                  R"("Announce Start": false)",      R"("Announce Pre": true)",
                                  R"("Announce Pre Time": "90")",    R"("Alert Volume": 12.5)",
                                  R"("Window Size": "640x480+-5+7")"};
    QTest::newRow("saved file stays as it is") << saved_file(saved, {"Ghost Hunt", "Medusa"})
                                               << saved_file(saved, {"Ghost Hunt", "Medusa"});
    const QList<QByteArray> empty_seconds{R"("Sound Alerts": false)",    R"("Voice Name": "")",
                                          R"("Announce Start": true)",   R"("Announce Pre": false)",
                                          R"("Announce Pre Time": "")",  R"("Alert Volume": 100.0)",
                                          R"("Window Size": "500x500+0+0")"};
    QTest::newRow("saved file, no voice, empty seconds, loudest") << saved_file(empty_seconds, {"Daily Reset"})
                                                                    << saved_file(empty_seconds, {"Daily Reset"});
    // Seconds and volume as numbers become a text and a floating-point number, in the save's order of keys,
    // with the two events the table lacks.
    QTest::newRow("created file")
        << object_of(default_items)
        << saved_file({R"("Sound Alerts": false)", R"("Voice Name": "")", R"("Announce Start": false)",
                       R"("Announce Pre": false)", R"("Announce Pre Time": "60")", R"("Alert Volume": 50.0)",
                       R"("Window Size": "500x500")"});
    // Each value is brought to the save's form: "on" and "yes" become true, "150" becomes 100.0,
    // 60.0 seconds become an empty text, the null voice an empty name, and 0640x0480+-0+7 becomes
    // 640x480+0+7. Missing flags are written as false, and "Extra" is dropped.
    QTest::newRow("values in other forms written in the save's")
        << QByteArray(R"({"Medusa": "on", "Window Size": "0640x0480+-0+7", "Alert Volume": "150", )"
                      R"("Announce Pre Time": 60.0, "Voice Name": null, "Sound Alerts": "yes", "Extra": 1})")
        << saved_file({R"("Sound Alerts": true)", R"("Voice Name": "")", R"("Announce Start": false)",
                       R"("Announce Pre": false)", R"("Announce Pre Time": "")", R"("Alert Volume": 100.0)",
                       R"("Window Size": "640x480+0+7")"},
                      {"Medusa"});
}

void TestSettingsValues::round_trip() {
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, written);

    const StoredSettings settings = read_stored_settings(parse_config_text(file), all_event_names());
    const SettingsMap map = stored_settings_map(settings);
    // Comparing text rather than maps makes key order and number form count too, such as 50.0
    // against 50.
    QCOMPARE(config_text(map), written);
    // What a save writes reads back to the same record.
    QVERIFY(read_stored_settings(map, all_event_names()) == settings);
}

// Creates a core application without a GUI, so the tests need no display.
QTEST_GUILESS_MAIN(TestSettingsValues)
#include "test_settings_values.moc"
