// The settings file "config.txt": its exact bytes, completion and write-back, the checked values applied at
// start-up, saving, failed writes, and saves interrupted by a kill. Each test runs in its own empty folder.
#include "core/config_manager.h"
#include "core/number_format.h"
#include "support/program_copy.h"
#include "unit/config_test_events.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <charconv>
#include <cmath>
#include <limits>
#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace tavrel;

namespace {

const QString config_name = QStringLiteral("config.txt");

// The created file, item by item, in the default table's order.
const QList<QByteArray> default_items{
    R"("Tavrels Clash": false)",    R"("Unique Clash": false)",     R"("Styria Clash": false)",
    R"("Carnage Arena": false)",    R"("Ghost Hunt": false)",       R"("BA Random": false)",
    R"("BA Party": false)",         R"("BA Guild": false)",         R"("BA Flag": false)",
    R"("BA Job": false)",           R"("Special Trade": false)",    R"("Fence Trade": false)",
    R"("Capture the Flag": false)", R"("SA Solo": false)",          R"("SA Party": false)",
    R"("Anubis & Isis": false)",    R"("Selket & Neith": false)",   R"("Haroeris & Seth": false)",
    R"("Fortress War": false)",     R"("Daily Reset": false)",      R"("Clash of the Gods": false)",
    R"("Sound Alerts": false)",     R"("Voice Name": "")",          R"("Announce Start": false)",
    R"("Announce Pre": false)",     R"("Announce Pre Time": 60)",   R"("Alert Volume": 50)",
    R"("Window Size": "500x500")",
};

QByteArray object_of(const QList<QByteArray>& items) { return '{' + items.join(", ") + '}'; }

QByteArray item_key(const QByteArray& key) { return '"' + key + "\": "; }

// The default items without those of the given keys.
QList<QByteArray> defaults_without(const QList<QByteArray>& keys) {
    QList<QByteArray> items;
    for (const QByteArray& item : default_items) {
        bool dropped = false;
        for (const QByteArray& key : keys)
            dropped = dropped || item.startsWith(item_key(key));
        if (!dropped)
            items << item;
    }
    return items;
}

// The created file with one key's value replaced (or appended when the table lacks the key).
QByteArray defaults_with(const QByteArray& key, const QByteArray& value) {
    QList<QByteArray> items = default_items;
    bool replaced = false;
    for (QByteArray& item : items)
        if (item.startsWith(item_key(key))) {
            item = item_key(key) + value;
            replaced = true;
        }
    if (!replaced)
        items << item_key(key) + value;
    return object_of(items);
}

QByteArray read_file(const QString& path = config_name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

void write_file(const QByteArray& bytes) {
    QFile file(config_name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

std::vector<std::string> all_event_names() {
    std::vector<std::string> names = test::left_event_names;
    names.insert(names.end(), test::right_event_names.begin(), test::right_event_names.end());
    return names;
}

// The value applied for `key`, as text: flags as true/false, the volume unrounded, the geometry spelt out.
QString applied(const StoredSettings& settings, const QString& key) {
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    if (key == QLatin1String("Sound Alerts"))
        return flag(settings.sound_alerts);
    if (key == QLatin1String("Voice Name"))
        return settings.voice_name;
    if (key == QLatin1String("Announce Start"))
        return flag(settings.announce_start);
    if (key == QLatin1String("Announce Pre"))
        return flag(settings.announce_pre);
    if (key == QLatin1String("Announce Pre Time"))
        return settings.announce_pre_time;
    if (key == QLatin1String("Alert Volume"))
        return QString::number(settings.alert_volume, 'g', 17);
    if (key == QLatin1String("Window Size")) {
        const WindowGeometry& g = settings.window_size;
        QString text = QStringLiteral("%1 by %2").arg(g.width).arg(g.height);
        return g.has_position ? text + QStringLiteral(" at %1,%2").arg(g.x).arg(g.y) : text + QStringLiteral(" unplaced");
    }
    for (const auto& [name, ticked] : settings.ticks)
        if (QString::fromStdString(name) == key)
            return flag(ticked);
    return QStringLiteral("not applied");
}

#ifdef Q_OS_UNIX
// Runs the helper program in `folder`; as root it runs as the user nobody, so folder permissions hold.
struct HelperRun {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

HelperRun run_helper(const QString& program, const QString& folder, const QString& mode) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setChildProcessModifier([] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(111);
    });
    process.start(program, {mode});
    HelperRun run;
    if (!process.waitForStarted()) {
        run.err = "the helper did not start: " + process.errorString().toUtf8();
        return run;
    }
    if (!process.waitForFinished(60000)) {
        run.err = "the helper did not finish within 60 s";
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
#endif

} // namespace

class TestConfigManager final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void created_file();
    void write_back_data();
    void write_back();
    void unusable_file_data();
    void unusable_file();
    void not_a_regular_file();
    void stored_values_data();
    void stored_values();
    void geometry_text_data();
    void geometry_text();
    void float_text_data();
    void float_text();
    void save_data();
    void save();
    void save_refuses_what_it_cannot_write_data();
    void save_refuses_what_it_cannot_write();
    void failed_write_keeps_file_data();
    void failed_write_keeps_file();
    void read_only_folder_data();
    void read_only_folder();
    void standard_output();
    void killed_while_saving();

private:
    ActivityFunction recorder() {
        return [this](const QString& text, double adjust, const QString& color) {
            QCOMPARE(adjust, 0.0);
            activity_ << color + QStringLiteral(": ") + text;
        };
    }
    // Lets the helper, which may run as another user, write in the test's folder.
    bool open_folder_to_helper() const {
        return QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }
    // How messages name the file: the folder as the system reports it, then the file name.
    QString message_path() const { return QFileInfo(dir_->path()).canonicalFilePath() + QStringLiteral("/config.txt"); }

    // The helper program, copied where the user nobody can run it.
    std::unique_ptr<test::ProgramCopy> helper_;
    QString original_dir_;
    std::unique_ptr<QTemporaryDir> dir_;
    QStringList activity_;
};

void TestConfigManager::initTestCase() {
    helper_ = std::make_unique<test::ProgramCopy>(QStringLiteral(CONFIG_FILE_HELPER));
    QVERIFY2(!helper_->path().isEmpty(), qPrintable(helper_->error()));
}

void TestConfigManager::init() {
    original_dir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    QVERIFY(QDir::setCurrent(dir_->path()));
    activity_.clear();
}

void TestConfigManager::cleanup() {
    QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir::setCurrent(original_dir_);
    dir_.reset();
}

void TestConfigManager::created_file() {
    const SettingsMap config = ConfigManager::load(recorder());

    const QByteArray expected = object_of(default_items);
    QCOMPARE(expected.size(), 626);
    QCOMPARE(read_file(), expected);
    QCOMPARE(config_text(config), expected);
    QCOMPARE(activity_, QStringList{QStringLiteral("black: Config created: '") + message_path() + QLatin1Char('\'')});

    // The map handed back is the map the file holds, and completing it again changes nothing.
    SettingsMap again = config;
    QCOMPARE(&ConfigManager::check_and_update_config(again), &again);
    QVERIFY(again == config);
}

void TestConfigManager::write_back_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("output");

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
    QTest::newRow("missing keys appended at the end, in table order")
        << QByteArray(R"({"Zeta": [1, {"b": null}], "Ghost Hunt": true, "Alert Volume": 150})")
        << object_of(QList<QByteArray>{R"("Zeta": [1, {"b": null}])", R"("Ghost Hunt": true)", R"("Alert Volume": 150)"} +
                     defaults_without({"Ghost Hunt", "Alert Volume"}));
    QTest::newRow("indented, CRLF and tabs, rewritten on one line")
        << QByteArray("{\r\n\t\"Sound Alerts\" :\ttrue ,\r\n    \"Extra\": {\r\n        \"a\": [ ]\r\n    }\r\n}\r\n")
        << object_of(QList<QByteArray>{R"("Sound Alerts": true)", R"("Extra": {"a": []})"} +
                     defaults_without({"Sound Alerts"}));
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
    QTest::newRow("duplicate key: last value in first place")
        << QByteArray(R"({"Sound Alerts": false, "x": 1, "Sound Alerts": true})")
        << object_of(QList<QByteArray>{R"("Sound Alerts": true)", R"("x": 1)"} + defaults_without({"Sound Alerts"}));
    QTest::newRow("values of the wrong kind kept")
        << defaults_with("Voice Name", "null").replace("\"Sound Alerts\": false", "\"Sound Alerts\": \"maybe\"")
        << defaults_with("Voice Name", "null").replace("\"Sound Alerts\": false", "\"Sound Alerts\": \"maybe\"");
    QTest::newRow("nesting at the depth limit")
        << QByteArray("{\"deep\": " + QByteArray(config_depth_limit - 1, '[') + QByteArray(config_depth_limit - 1, ']') + "}")
        << object_of(QList<QByteArray>{"\"deep\": " + QByteArray(config_depth_limit - 1, '[') +
                                       QByteArray(config_depth_limit - 1, ']')} +
                     default_items);
    QTest::newRow("exactly the size limit")
        << QByteArray('{' + QByteArray(config_size_limit - 2, ' ') + '}') << object_of(default_items);
}

void TestConfigManager::write_back() {
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, output);
    write_file(input);

    const SettingsMap config = ConfigManager::load(recorder());
    QCOMPARE(read_file(), output);
    QCOMPARE(config_text(config), output);
    const QString loaded = QStringLiteral("black: Config loaded: '") + message_path() + QLatin1Char('\'');
    QCOMPARE(activity_, QStringList{loaded});

    // The written form is read back to the same map and written again unchanged.
    QVERIFY(ConfigManager::load(recorder()) == config);
    QCOMPARE(read_file(), output);
}

void TestConfigManager::unusable_file_data() {
    QTest::addColumn<QByteArray>("input");

    const QByteArray valid = object_of(default_items);
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF" + valid);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("blanks only") << QByteArray(" \r\n\t");
    QTest::newRow("invalid byte in a text") << QByteArray("{\"Voice Name\": \"\xFF\"}");
    QTest::newRow("Latin-1 text") << QByteArray("{\"Voice Name\": \"Stimme \xC4\"}");
    QTest::newRow("overlong slash") << QByteArray("{\"a\": \"\xC0\xAF\"}");
    QTest::newRow("encoded surrogate") << QByteArray("{\"a\": \"\xED\xA0\x80\"}");
    QTest::newRow("beyond U+10FFFF") << QByteArray("{\"a\": \"\xF4\x90\x80\x80\"}");
    QTest::newRow("cut multi-byte character") << QByteArray("{\"a\": 1}\xE2\x82");
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE{\0}\0", 6);
    QTest::newRow("lone surrogate escape") << QByteArray(R"({"a": "\ud800"})");
    QTest::newRow("a list") << QByteArray("[{\"Sound Alerts\": true}]");
    QTest::newRow("a text") << QByteArray("\"config\"");
    QTest::newRow("a number") << QByteArray("42");
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("true") << QByteArray("true");
    QTest::newRow("cut short") << valid.left(valid.size() - 1);
    QTest::newRow("text after the object") << QByteArray(valid + " x");
    QTest::newRow("two objects") << QByteArray("{}{}");
    QTest::newRow("NUL after the object") << QByteArray("{}\0", 3);
    QTest::newRow("NaN") << QByteArray(R"({"Alert Volume": NaN})");
    QTest::newRow("Infinity") << QByteArray(R"({"Alert Volume": Infinity})");
    QTest::newRow("number beyond double range") << QByteArray(R"({"Alert Volume": 1e400})");
    QTest::newRow("single quotes") << QByteArray("{'Sound Alerts': true}");
    QTest::newRow("trailing comma") << QByteArray(R"({"Sound Alerts": true,})");
    QTest::newRow("comment") << QByteArray("{\"a\": 1 /* note */}");
    QTest::newRow("raw line break in a text") << QByteArray("{\"a\": \"x\ny\"}");
    QTest::newRow("nesting beyond the depth limit")
        << QByteArray("{\"deep\": " + QByteArray(config_depth_limit, '[') + QByteArray(config_depth_limit, ']') + "}");
    QTest::newRow("deep nesting, never closed") << QByteArray(100000, '[');
    QTest::newRow("one byte beyond the size limit")
        << QByteArray('{' + QByteArray(config_size_limit - 1, ' ') + '}');
    // 12,000 two-byte characters take six bytes each once escaped: the write-back would exceed the limit.
    QTest::newRow("written form beyond the size limit")
        << QByteArray("{\"pad\": \"" + QString(12000, QChar(0xE9)).toUtf8() + "\"}");
}

void TestConfigManager::unusable_file() {
    QFETCH(QByteArray, input);
    write_file(input);

    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    QCOMPARE(read_file(), input);
    QCOMPARE(activity_, QStringList());
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden), QStringList{config_name});
}

void TestConfigManager::not_a_regular_file() {
    QVERIFY(QDir().mkdir(config_name));
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    QVERIFY(QFileInfo(config_name).isDir());
    QVERIFY(QDir().rmdir(config_name));
#ifdef Q_OS_UNIX
    // A FIFO would block a reader until someone writes to it.
    QCOMPARE(::mkfifo("config.txt", 0600), 0);
    QVERIFY_THROWS_EXCEPTION(ConfigError, ConfigManager::load(recorder()));
    QVERIFY(!QFileInfo(config_name).isFile());
#endif
    QCOMPARE(activity_, QStringList());
}

void TestConfigManager::stored_values_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QByteArray>("value"); // as written in the file; null: the key is absent
    QTest::addColumn<bool>("applies");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char* name, const char* key, const QByteArray& value, bool applies,
                        const QString& expected = {}) {
        QTest::newRow(name) << QString::fromUtf8(key) << value << applies << expected;
    };
    const QString t = QStringLiteral("true"), f = QStringLiteral("false");

    row("flag true", "Sound Alerts", "true", true, t);
    row("flag false", "Sound Alerts", "false", true, f);
    row("flag 0", "Sound Alerts", "0", true, f);
    row("flag 1", "Sound Alerts", "1", true, t);
    row("flag negative whole number", "Sound Alerts", "-3", true, t);
    row("flag huge whole number", "Sound Alerts", "18446744073709551615", true, t);
    row("flag 1.0", "Sound Alerts", "1.0", false);
    row("flag 0.5", "Sound Alerts", "0.5", false);
    row("flag 1e2", "Sound Alerts", "1e2", false);
    row("flag null", "Sound Alerts", "null", false);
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
    row("event absent from the table", "Roc", QByteArray(), true, f);
    row("event added to the table", "Medusa", "true", true, t);
    row("event added as null", "Medusa", "null", false);
    row("other key holding null", "Zeta", "null", true, QStringLiteral("not applied"));

    row("voice text", "Voice Name", "\"Microsoft Zira Desktop\"", true, QStringLiteral("Microsoft Zira Desktop"));
    row("voice escaped", "Voice Name", R"("Stimme \u00c4 \ud83d\ude00")", true,
        QStringLiteral("Stimme \u00c4 ") + QString::fromUcs4(U"\U0001F600"));
    row("voice empty", "Voice Name", "\"\"", true, QString());
    row("voice null", "Voice Name", "null", true, QString());
    row("voice number", "Voice Name", "5", true, QStringLiteral("5"));
    row("voice fraction", "Voice Name", "2.50", true, QStringLiteral("2.5"));
    row("voice true", "Voice Name", "true", true, t);
    row("voice list", "Voice Name", "[1,\"a\"]", true, QStringLiteral("[1, \"a\"]"));

    row("seconds number", "Announce Pre Time", "60", true, QStringLiteral("60"));
    row("seconds zero", "Announce Pre Time", "0", true, QStringLiteral("0"));
    row("seconds digits", "Announce Pre Time", "\"007\"", true, QStringLiteral("007"));
    row("seconds empty", "Announce Pre Time", "\"\"", true, QString());
    row("seconds huge", "Announce Pre Time", "18446744073709551615", true, QStringLiteral("18446744073709551615"));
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
    row("volume above range", "Alert Volume", "150", true, QStringLiteral("100"));
    row("volume below range", "Alert Volume", "-1", true, QStringLiteral("0"));
    row("volume text", "Alert Volume", "\"75\"", true, QStringLiteral("75"));
    row("volume text with blanks", "Alert Volume", "\" 12.5\\n\"", true, QStringLiteral("12.5"));
    row("volume text exponent", "Alert Volume", "\"1e1\"", true, QStringLiteral("10"));
    row("volume text plus sign", "Alert Volume", "\"+.5\"", true, QStringLiteral("0.5"));
    row("volume text too large", "Alert Volume", "\"1e999\"", true, QStringLiteral("100"));
    row("volume text too small", "Alert Volume", "\"1e-999\"", true, QStringLiteral("0"));
    row("volume text too large, no exponent", "Alert Volume", "\"1" + QByteArray(400, '0') + "\"", true,
        QStringLiteral("100"));
    row("volume text too small, no exponent", "Alert Volume", "\"0." + QByteArray(400, '0') + "1\"", true,
        QStringLiteral("0"));
    row("volume text large digits, small exponent", "Alert Volume", "\"123e-400\"", true, QStringLiteral("0"));
    row("volume text negative, too large", "Alert Volume", "\"-1e999\"", true, QStringLiteral("0"));
    row("volume true", "Alert Volume", "true", true, QStringLiteral("1"));
    row("volume false", "Alert Volume", "false", true, QStringLiteral("0"));
    row("volume letters", "Alert Volume", "\"loud\"", false);
    row("volume empty text", "Alert Volume", "\"\"", false);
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
    row("window negative position", "Window Size", "\"800x600+-10+-20\"", true,
        QStringLiteral("800 by 600 at -10,-20"));
    row("window bad text", "Window Size", "\"big\"", false);
    row("window from right edge", "Window Size", "\"500x500-10-20\"", false);
    row("window number", "Window Size", "500", false);
    row("window null", "Window Size", "null", false);
}

void TestConfigManager::stored_values() {
    QFETCH(QString, key);
    QFETCH(QByteArray, value);
    QFETCH(bool, applies);
    QFETCH(QString, expected);
    const QByteArray input = value.isNull() ? object_of(default_items) : defaults_with(key.toUtf8(), value);
    write_file(input);

    if (!applies) {
        QVERIFY_THROWS_EXCEPTION(ConfigError, load_stored_settings(recorder(), all_event_names()));
        QCOMPARE(read_file(), input);
        QCOMPARE(activity_, QStringList());
        return;
    }
    const StoredSettings settings = load_stored_settings(recorder(), all_event_names());
    QCOMPARE(applied(settings, key), expected);
    QCOMPARE(settings.ticks.size(), all_event_names().size());
    QCOMPARE(activity_.size(), 1);
}

void TestConfigManager::geometry_text_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written"); // as format_geometry writes what was read; empty: not a geometry

    const auto row = [](const char* text, const char* written) {
        QTest::newRow(text) << QString::fromUtf8(text) << QString::fromUtf8(written);
    };
    row("500x500", "500x500");
    row("800x600+120+80", "800x600+120+80");
    row("800x600+-10+-20", "800x600+-10+-20");
    row("1x1+0+0", "1x1+0+0");
    row("0500x0500+007+-0", "500x500+7+0");
    row("16777215x16777215+-16777215+16777215", "16777215x16777215+-16777215+16777215");
    row("16777216x500", "");
    row("500x500+16777216+0", "");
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

void TestConfigManager::geometry_text() {
    QFETCH(QString, text);
    QFETCH(QString, written);
    const auto geometry = parse_geometry(text.toStdString());
    QCOMPARE(geometry ? format_geometry(*geometry) : QString(), written);
    if (geometry)
        QCOMPARE(parse_geometry(written.toStdString()), geometry);
}

void TestConfigManager::float_text_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("985660.6299") << 985660.6299 << QStringLiteral("985660.6299");
    QTest::newRow("-985660.6299") << -985660.6299 << QStringLiteral("-985660.6299");
    QTest::newRow("1e15") << 1e15 << QStringLiteral("1000000000000000.0");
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
    QTest::newRow("smallest subnormal") << std::numeric_limits<double>::denorm_min() << QStringLiteral("5e-324");
}

void TestConfigManager::float_text() {
    QFETCH(double, value);
    QFETCH(QString, text);
    const std::string written = format_float(value);
    QCOMPARE(QString::fromStdString(written), text);
    double read = 0;
    const auto [end, error] = std::from_chars(written.data(), written.data() + written.size(), read);
    QVERIFY(error == std::errc() && end == written.data() + written.size());
    QCOMPARE(read, value);
    QCOMPARE(std::signbit(read), std::signbit(value));
}

void TestConfigManager::save_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("ASCII") << QStringLiteral("Microsoft Zira Desktop") << QByteArray(R"("Microsoft Zira Desktop")");
    QTest::newRow("umlaut") << QStringLiteral("Stimme \u00c4\u00f6") << QByteArray(R"("Stimme \u00c4\u00f6")");
    QTest::newRow("beyond U+FFFF") << QString::fromUcs4(U"\U0001F600 \U0010FFFF")
                                   << QByteArray(R"("\ud83d\ude00 \udbff\udfff")");
    QTest::newRow("quote, backslash, controls, DEL")
        << QStringLiteral("a\"b\\c\td\u0001\u007f") << QByteArray(R"("a\"b\\c\td\u0001\u007f")");
    QTest::newRow("none chosen") << QString() << QByteArray(R"("")");
}

void TestConfigManager::save() {
    QFETCH(QString, voice);
    QFETCH(QByteArray, written);
    write_file(defaults_with("Zeta", "1")); // a key of the old file that the save drops

    const test::EventTicks ticks({"Ghost Hunt", "Medusa"});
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
    QCOMPARE(read_file(), expected);
    QCOMPARE(activity_, QStringList{QStringLiteral("black: Config saved: '") + message_path() + QLatin1Char('\'')});

    // The next start reads back what was saved, and its write-back keeps the file as it is.
    const StoredSettings settings = load_stored_settings(recorder(), all_event_names());
    QCOMPARE(settings.voice_name, voice);
    QCOMPARE(settings.announce_pre_time, QStringLiteral("90"));
    QCOMPARE(settings.alert_volume, 50.0);
    QCOMPARE(settings.window_size, (WindowGeometry{640, 480, true, -10, -20}));
    QCOMPARE(applied(settings, QStringLiteral("Medusa")), QStringLiteral("true"));
    QCOMPARE(applied(settings, QStringLiteral("Roc")), QStringLiteral("false"));
    QCOMPARE(read_file(), expected);
}

void TestConfigManager::save_refuses_what_it_cannot_write_data() {
    QTest::addColumn<QString>("voice");
    QTest::addColumn<double>("volume");
    QTest::addColumn<QString>("reason");

    QTest::newRow("volume not a number") << QString() << std::nan("") << QStringLiteral("the number nan cannot be written");
    QTest::newRow("volume infinite") << QString() << HUGE_VAL << QStringLiteral("the number inf cannot be written");
    QTest::newRow("beyond the size limit") << QString(12000, QChar(0xE9)) << 50.0
                                           << QStringLiteral("the settings would be larger than 64 KiB");
}

void TestConfigManager::save_refuses_what_it_cannot_write() {
    QFETCH(QString, voice);
    QFETCH(double, volume);
    QFETCH(QString, reason);
    const QByteArray old = defaults_with("Zeta", "1");
    write_file(old);

    const test::EventTicks ticks;
    ConfigManager::save(recorder(), ticks.left, ticks.right, false, voice, false, false, QString(), volume,
                        QStringLiteral("500x500+0+0"));
    QCOMPARE(read_file(), old);
    QCOMPARE(activity_.size(), 1);
    const QString prefix = QStringLiteral("red: Could not save the settings to ") + message_path() + QStringLiteral(": ");
    QVERIFY2(activity_.first().startsWith(prefix + reason), qPrintable(activity_.first()));
}

void TestConfigManager::failed_write_keeps_file_data() {
    QTest::addColumn<QByteArray>("old"); // null: no file
    QTest::addColumn<bool>("saving");

    QTest::newRow("save") << object_of(default_items) << true;
    QTest::newRow("write-back at load") << QByteArray("{}") << false;
    QTest::newRow("creation at load") << QByteArray() << false;
}

// A full disk, imitated by a limit on the size of files this process may write.
void TestConfigManager::failed_write_keeps_file() {
#ifndef Q_OS_UNIX
    QSKIP("needs a file size limit (RLIMIT_FSIZE)");
#else
    QFETCH(QByteArray, old);
    QFETCH(bool, saving);
    if (!old.isNull())
        write_file(old);

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{}, saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    limit.rlim_cur = 100;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    bool threw = false;
    if (saving) {
        const test::EventTicks ticks;
        ConfigManager::save(recorder(), ticks.left, ticks.right, false, QString(), false, false, QString(), 50.0,
                            QStringLiteral("500x500+0+0"));
    } else {
        try {
            ConfigManager::load(recorder());
        } catch (const ConfigError&) {
            threw = true;
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    if (old.isNull())
        QVERIFY(!QFileInfo::exists(config_name));
    else
        QCOMPARE(read_file(), old);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden).size(), old.isNull() ? 0 : 1); // no temporary left
    if (saving) {
        QCOMPARE(activity_.size(), 1);
        const QString prefix = QStringLiteral("red: Could not save the settings to ") + message_path() + QStringLiteral(": ");
        QVERIFY2(activity_.first().startsWith(prefix) && activity_.first().size() > prefix.size(),
                 qPrintable(activity_.first()));
    } else {
        QVERIFY(threw);
        QCOMPARE(activity_, QStringList());
    }
#endif
}

void TestConfigManager::read_only_folder_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("old"); // null: no file
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("activity"); // a prefix of the helper's activity output

    const QString red = QStringLiteral("red: Could not save the settings to %1: ");
    QTest::newRow("save") << QStringLiteral("save-a") << object_of(default_items) << 0 << red;
    QTest::newRow("load with a file") << QStringLiteral("load") << QByteArray("{}") << 2 << QStringLiteral("failed: ");
    QTest::newRow("load without a file") << QStringLiteral("load") << QByteArray() << 2 << QStringLiteral("failed: ");
}

void TestConfigManager::read_only_folder() {
#ifndef Q_OS_UNIX
    QSKIP("runs the helper under another user on Unix");
#else
    QFETCH(QString, mode);
    QFETCH(QByteArray, old);
    QFETCH(int, exit_code);
    QFETCH(QString, activity);
    // Only the folder is read-only: the file itself may be written by anyone.
    if (!old.isNull()) {
        write_file(old);
        QVERIFY(QFile::setPermissions(config_name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                       QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
    }
    const QFile::Permissions read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir_->path(), read_only));

    const HelperRun run = run_helper(helper_->path(), dir_->path(), mode);
    if (run.exit_code == 111)
        QSKIP("cannot run the helper as an unprivileged user");
    QCOMPARE(run.exit_code, exit_code);
    QCOMPARE(run.out, QByteArray()); // no "[INFO] Config ..." line
    const QString err = QString::fromUtf8(run.err);
    QVERIFY2(err.startsWith(QString(activity).replace(QStringLiteral("%1"), message_path())) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
    if (old.isNull())
        QVERIFY(!QFileInfo::exists(config_name));
    else
        QCOMPARE(read_file(), old);
#endif
}

void TestConfigManager::standard_output() {
#ifndef Q_OS_UNIX
    QSKIP("runs the helper program");
#else
    const QString quoted = QLatin1Char('\'') + message_path() + QLatin1Char('\'');
    const struct {
        const char* mode;
        QString out;
        QString err;
    } steps[] = {
        {"load", QStringLiteral("[INFO] Config created: ") + quoted + QLatin1Char('\n'),
         QStringLiteral("black: Config created: ") + quoted + QLatin1Char('\n')},
        {"load", QString(), QStringLiteral("black: Config loaded: ") + quoted + QLatin1Char('\n')},
        {"save-a", QStringLiteral("[INFO] Config saved: ") + quoted + QLatin1Char('\n'),
         QStringLiteral("black: Config saved: ") + quoted + QLatin1Char('\n')},
    };
    QVERIFY(open_folder_to_helper());
    for (const auto& step : steps) {
        const HelperRun run = run_helper(helper_->path(), dir_->path(), QString::fromUtf8(step.mode));
        if (run.exit_code == 111)
            QSKIP("cannot run the helper as an unprivileged user");
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(QString::fromUtf8(run.out), step.out);
        QCOMPARE(QString::fromUtf8(run.err), step.err);
    }
#endif
}

// A save killed at a random moment leaves either the previous file or the new one, each complete.
void TestConfigManager::killed_while_saving() {
#ifndef Q_OS_UNIX
    QSKIP("kills the helper with SIGKILL");
#else
    QVERIFY(open_folder_to_helper());
    QByteArray forms[2];
    const char* modes[2] = {"save-a", "save-b"};
    for (int i = 0; i < 2; ++i) {
        const HelperRun run = run_helper(helper_->path(), dir_->path(), QString::fromUtf8(modes[i]));
        if (run.exit_code == 111)
            QSKIP("cannot run the helper as an unprivileged user");
        QCOMPARE(run.exit_code, 0);
        forms[i] = read_file();
        QVERIFY(forms[i].size() > (i == 0 ? 600 : 18000));
    }

    constexpr int rounds = 100;
    int ended_on[2] = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        QProcess process;
        process.setWorkingDirectory(dir_->path());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(CONFIG_FILE_HELPER), {QStringLiteral("save-loop")});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        while (!err.contains("ready")) {
            QVERIFY2(process.waitForReadyRead(60000), "the helper never finished its first save");
            err += process.readAllStandardError();
        }
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        process.kill();
        QVERIFY(process.waitForFinished(60000));

        const QByteArray now = read_file();
        QVERIFY2(now == forms[0] || now == forms[1],
                 qPrintable(QStringLiteral("round %1: %2 bytes, neither complete form").arg(round).arg(now.size())));
        ++ended_on[now == forms[0] ? 0 : 1];
    }
    const int leftovers = static_cast<int>(QDir().entryList(QDir::Files | QDir::Hidden).size()) - 1;
    qInfo("%d kills: %d left the short form, %d the long one; %d temporary files left behind", rounds, ended_on[0],
          ended_on[1], leftovers);
#endif
}

QTEST_GUILESS_MAIN(TestConfigManager)
#include "test_config_manager.moc"
