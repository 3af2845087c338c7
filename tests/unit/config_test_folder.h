// What the settings-file tests share: the created file item by item and variations of it, reading and
// writing "config.txt" in the working directory, the applied values as text, and a base for test classes
// whose tests each run in their own empty folder and record the activity and the output lines they report.
#pragma once

#include "core/config_manager.h"
#include "support/recorded_lines.h"
#include "support/shared_state.h"
#include "unit/config_test_events.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace tavrel::test {

inline const QString config_name = QStringLiteral("config.txt");

// The created file, item by item, in the default table's order.
inline const QList<QByteArray> default_items{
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

inline QByteArray object_of(const QList<QByteArray>& items) { return '{' + items.join(", ") + '}'; }

inline QByteArray item_key(const QByteArray& key) { return '"' + key + "\": "; }

// The default items without those of the given keys.
inline QList<QByteArray> defaults_without(const QList<QByteArray>& keys) {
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
inline QByteArray defaults_with(const QByteArray& key, const QByteArray& value) {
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

inline QByteArray read_file(const QString& path = config_name) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("<unreadable>");
    return file.readAll();
}

inline void write_file(const QByteArray& bytes) {
    QFile file(config_name);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The value applied for `key`, as text: flags as true/false, the volume unrounded, the geometry spelt out.
inline QString applied(const StoredSettings& settings, const QString& key) {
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

// Each test in its own empty folder: call enter_folder() from the test class's init() and leave_folder() from
// its cleanup().
class ConfigFolderTest {
protected:
    void enter_folder() {
        shared_ = std::make_unique<SharedStateGuard>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        QVERIFY(QDir::setCurrent(dir_->path()));
        activity_.clear();
        output_.lines.clear();
    }

    void leave_folder() {
        QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        shared_.reset(); // back to the folder the test began in
        dir_.reset();
    }

    // Reports into activity_ and output_.
    ConfigReports recorder() {
        return {output_, [this](const QString& text, double adjust, const QString& color) {
                    QCOMPARE(adjust, 0.0);
                    activity_ << color + QStringLiteral(": ") + text;
                }};
    }
    // How messages name the file: the folder as the system reports it, then the file name.
    QString message_path() const { return QFileInfo(dir_->path()).canonicalFilePath() + QStringLiteral("/config.txt"); }

    std::unique_ptr<SharedStateGuard> shared_;
    std::unique_ptr<QTemporaryDir> dir_;
    QStringList activity_;
    RecordedLines output_;
};

} // namespace tavrel::test
