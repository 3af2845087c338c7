// The settings file when it cannot be written: the disk fills up (a limit on the size of files this process may
// write, or a real full disk: a tiny tmpfs in a private mount namespace, as root), also part-way through the
// file, and the working folder is deleted while the program runs. The old file stays as it was, no temporary file
// is left, and the reason says what went wrong, about the file's real path. Each test runs in its own empty folder.
#include "core/config_manager.h"
#include "unit/config_test_events.h"
#include "unit/config_test_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTest>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace tavrel;
using namespace tavrel::test;

class TestConfigWriteFailures final : public QObject, public ConfigFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void failed_write_keeps_file_data();
    void failed_write_keeps_file();
    void deleted_working_folder();

private:
    // Why the test process cannot mount a tmpfs of its own, or empty when it can.
    QString no_mounts_;
};

void TestConfigWriteFailures::initTestCase() {
#ifdef Q_OS_LINUX
    // A mount namespace of this process's own, whose mounts reach no other process.
    if (::geteuid() != 0)
        no_mounts_ = QStringLiteral("mounting a tmpfs needs root");
    else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        no_mounts_ = QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
#else
    no_mounts_ = QStringLiteral("tmpfs mounts are Linux's");
#endif
}

void TestConfigWriteFailures::init() {
    enter_folder();
}

void TestConfigWriteFailures::cleanup() {
    leave_folder();
}

void TestConfigWriteFailures::failed_write_keeps_file_data() {
    QTest::addColumn<bool>("full_disk"); // else a file size limit
    QTest::addColumn<QByteArray>("old"); // null: no file
    QTest::addColumn<bool>("saving");
    QTest::addColumn<QString>("voice"); // saved
    QTest::addColumn<int>("filled");    // pages of the tmpfs's two taken by another file
    QTest::addColumn<QString>("reason");

    const QString too_large = QStringLiteral("File too large");
    const QString full = QStringLiteral("No space left on device");
    const QByteArray defaults = object_of(default_items);
    // About 18 KB: the one free page takes the first 4 KB, and the disk is full part-way through the file.
    const QString long_voice(3000, QChar(0xE9));
    QTest::newRow("save over the size limit") << false << defaults << true << QString() << 0 << too_large;
    QTest::newRow("write-back at load over the size limit")
        << false << QByteArray("{}") << false << QString() << 0 << too_large;
    QTest::newRow("creation at load over the size limit")
        << false << QByteArray() << false << QString() << 0 << too_large;
    QTest::newRow("save part-way on a full disk") << true << defaults << true << long_voice << 0 << full;
    QTest::newRow("write-back at load on a full disk") << true << QByteArray("{}") << false << QString() << 1 << full;
    QTest::newRow("creation at load on a full disk") << true << QByteArray() << false << QString() << 2 << full;
}

void TestConfigWriteFailures::failed_write_keeps_file() {
#ifndef Q_OS_LINUX
    QSKIP("needs a file size limit (RLIMIT_FSIZE) and tmpfs");
#else
    QFETCH(bool, full_disk);
    QFETCH(QByteArray, old);
    QFETCH(bool, saving);
    QFETCH(QString, voice);
    QFETCH(int, filled);
    QFETCH(QString, reason);
    const QString path = message_path();

    const QByteArray folder = QFile::encodeName(dir_->path());
    auto unmount = qScopeGuard([&] {
        if (full_disk) {
            QDir::setCurrent(QDir::rootPath()); // out of the folder, so that it can be unmounted
            ::umount2(folder.constData(), MNT_DETACH);
        }
    });
    if (full_disk) {
        if (!no_mounts_.isEmpty())
            QSKIP(qPrintable(no_mounts_));
        QCOMPARE(::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=8k,mode=0700"), 0);
        QVERIFY(QDir::setCurrent(dir_->path())); // into the tmpfs, which covers the folder
        if (filled > 0) {
            // Kept in a folder of its own, out of the count of files below.
            QVERIFY(QDir().mkdir(QStringLiteral("filler")));
            QFile filler(QStringLiteral("filler/pages"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            QCOMPARE(filler.write(QByteArray(filled * 4096, 'x')), qint64(filled * 4096));
        }
    }
    if (!old.isNull())
        write_file(old);

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    QCOMPARE(::sigaction(SIGXFSZ, &ignore, &previous), 0);
    rlimit limit{}, saved{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    limit = saved;
    if (!full_disk)
        limit.rlim_cur = 100;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);

    QString thrown;
    if (saving) {
        const test::EventTicks ticks;
        ConfigManager::save(recorder(), ticks.left, ticks.right, false, voice, false, false, QString(), 50.0,
                            QStringLiteral("500x500+0+0"));
    } else {
        try {
            ConfigManager::load(recorder());
        } catch (const ConfigError& error) {
            thrown = QString::fromUtf8(error.what());
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    if (old.isNull())
        QVERIFY(!QFileInfo::exists(config_name));
    else
        QCOMPARE(read_file(), old);
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden).size(), old.isNull() ? 0 : 1); // no temporary left
    QCOMPARE(output_.lines, QStringList());
    if (saving) {
        QCOMPARE(activity_, QStringList{QStringLiteral("red: Could not save the settings to ") + path +
                                        QStringLiteral(": ") + reason});
    } else {
        QCOMPARE(thrown, QStringLiteral("config.txt cannot be written: ") + reason);
        QCOMPARE(activity_, QStringList());
    }
#endif
}

// The working folder deleted after start-up: the save names the file where it was, and says why it failed.
void TestConfigWriteFailures::deleted_working_folder() {
#ifndef Q_OS_UNIX
    QSKIP("a folder in use cannot be deleted");
#else
    const QString path = message_path();
    ConfigManager::load(recorder());
    activity_.clear();
    output_.lines.clear();
    QVERIFY(QDir(dir_->path()).removeRecursively());
    QVERIFY(!QFileInfo::exists(dir_->path()));

    const test::EventTicks ticks;
    ConfigManager::save(recorder(), ticks.left, ticks.right, false, QString(), false, false, QString(), 50.0,
                        QStringLiteral("500x500+0+0"));
    QCOMPARE(activity_, QStringList{QStringLiteral("red: Could not save the settings to ") + path +
                                    QStringLiteral(": the folder no longer exists")});
    QCOMPARE(output_.lines, QStringList());
    QCOMPARE(config_path_for_messages(), path);
    // Nothing was written anywhere else in its place.
    QVERIFY(!QFileInfo::exists(path));
#endif
}

QTEST_GUILESS_MAIN(TestConfigWriteFailures)
#include "test_config_write_failures.moc"
