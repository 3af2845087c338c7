// The settings file in another process, the helper program: what standard output shows, a folder it may not
// write in, and saves killed at a random moment. Each test runs in its own empty folder.
#include "core/config_manager.h"
#include "support/program_copy.h"
#include "unit/config_test_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

using namespace tavrel;
using namespace tavrel::test;

namespace {

#ifdef Q_OS_UNIX
// Runs the helper program in `folder`; as root it runs as the user nobody, so folder permissions hold.
struct HelperRun {
    // Stays -1 when the helper did not start, did not finish in time or was ended by a signal, so
    // it never equals an expected exit code.
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the helper to its end and collects both outputs. Failures to start or finish are put into
// `err` in place of the helper's own text, with the exit code left at -1.
HelperRun run_helper(const QString& program, const QString& folder, const QString& mode) {
    QProcess process;
    process.setWorkingDirectory(folder);
    // This runs in the child between fork and exec. The groups are dropped before the user, since
    // a process that has given up root may no longer change them. Exit code 111 reports that
    // dropping failed, and callers skip the test on it; _exit() ends the child without running the
    // exit handlers copied from the test program.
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
    // On a timeout the function returns with the helper still running; the destructor of QProcess
    // then kills it.
    if (!process.waitForFinished(60000)) {
        run.err = "the helper did not finish within 60 s";
        return run;
    }
    // exitCode() is meaningful only after a normal exit, so a crash or a signal is mapped to -1.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}
#endif

} // namespace

// The helper copy is made once for all tests, while the folder is new for each row. Tests that go
// through run_helper() may run the helper as another user, so they set the folder's permissions
// before they start it.
class TestConfigProcesses final : public QObject, public ConfigFolderTest {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void read_only_folder_data();
    void read_only_folder();
    void standard_output();
    void line_written_at_once();
    void killed_while_saving();

private:
    // Lets the helper, which may run as another user, write in the test's folder.
    bool open_folder_to_helper() const {
        // setPermissions() replaces the whole set, so the owner's rights are listed again beside
        // those for others; without them the test could lose access to its own folder. The result
        // is returned for the caller to verify.
        return QFile::setPermissions(dir_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther);
    }

    // The helper program, copied where the user nobody can run it.
    std::unique_ptr<test::ProgramCopy> helper_;
};

// Runs once before the first test. If the copy fails here, QtTest runs none of the test functions.
void TestConfigProcesses::initTestCase() {
    helper_ = std::make_unique<test::ProgramCopy>(QStringLiteral(CONFIG_FILE_HELPER));
    QVERIFY2(!helper_->path().isEmpty(), qPrintable(helper_->error()));
}

void TestConfigProcesses::init() { enter_folder(); }

void TestConfigProcesses::cleanup() { leave_folder(); }

// The two modes fail differently: a save reports a red entry and the helper still exits with 0,
// whereas a load ends it with 2.
void TestConfigProcesses::read_only_folder_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QByteArray>("old"); // null: no file
    QTest::addColumn<int>("exit_code");
    QTest::addColumn<QString>("activity"); // a prefix of the helper's activity output

    // %1 is left open because QtTest calls this function before init() has entered the row's
    // folder; read_only_folder() puts the path in.
    const QString red = QStringLiteral("red: Could not save the settings to %1: ");
    QTest::newRow("save") << QStringLiteral("save-a") << object_of(default_items) << 0 << red;
    QTest::newRow("load with a file") << QStringLiteral("load") << QByteArray("{}") << 2 << QStringLiteral("failed: ");
    QTest::newRow("load without a file") << QStringLiteral("load") << QByteArray() << 2 << QStringLiteral("failed: ");
}

void TestConfigProcesses::read_only_folder() {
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
    // Reading and entering stay allowed, but without the write right no file can be created,
    // renamed or removed in the folder.
    const QFile::Permissions read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir_->path(), read_only));

    const HelperRun run = run_helper(helper_->path(), dir_->path(), mode);
    if (run.exit_code == 111)
        QSKIP("cannot run the helper as an unprivileged user");
    QCOMPARE(run.exit_code, exit_code);
    QCOMPARE(run.out, QByteArray()); // no "[INFO] Config ..." line
    const QString err = QString::fromUtf8(run.err);
    // The replacement works on a copy of the fetched text. Counting the line breaks makes sure
    // that the expected entry is the only line on standard error.
    QVERIFY2(err.startsWith(QString(activity).replace(QStringLiteral("%1"), message_path())) && err.count(QLatin1Char('\n')) == 1, qPrintable(err));
    // Without an old file none may appear. With one, "{}" lacks all the default keys and a working
    // load would have completed it, so the unchanged bytes show that nothing was written halfway.
    if (old.isNull())
        QVERIFY(!QFileInfo::exists(config_name));
    else
        QCOMPARE(read_file(), old);
#endif
}

void TestConfigProcesses::standard_output() {
#ifndef Q_OS_UNIX
    QSKIP("runs the helper program");
#else
    const QString quoted = QLatin1Char('\'') + message_path() + QLatin1Char('\'');
    // The steps depend on their order: the first load finds no file and creates it, the second
    // finds it and stays silent on standard output, and the save then writes over it.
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

// A line for standard output reaches a reader at once, while the program goes on: nothing waits in a buffer for
// the process to end or for more lines.
void TestConfigProcesses::line_written_at_once() {
    // This uses the helper where it was built, as the test's own user, since it needs no special
    // folder rights.
    QProcess process;
    process.start(QStringLiteral(CONFIG_FILE_HELPER), {QStringLiteral("line")});
    QVERIFY2(process.waitForStarted(60000), qPrintable(process.errorString()));
    QVERIFY(process.waitForReadyRead(60000));
    // The first bytes may arrive without their line break, so the check is repeated until a whole
    // line can be read.
    QTRY_VERIFY_WITH_TIMEOUT(process.canReadLine(), 60000);
    QCOMPARE(process.readLine(), QByteArray("Minimized Game_Client1 window\n"));
    // The helper must still be alive here; otherwise the line could have been flushed merely
    // because the process ended.
    QCOMPARE(process.state(), QProcess::Running);
    // Closing its standard input lets the helper end by itself, with exit code 0.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
}

// A save killed at a random moment leaves either the previous file or the new one, each complete.
void TestConfigProcesses::killed_while_saving() {
#ifndef Q_OS_UNIX
    QSKIP("kills the helper with SIGKILL");
#else
    QVERIFY(open_folder_to_helper());
    // The two complete forms are recorded first, as the reference for each later round. Their
    // sizes lie far apart, over 600 and over 18,000 bytes, so a mixture or a cut file would match
    // neither.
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
        // The line printed for each save is discarded, and only standard error is read, where the
        // helper announces "ready".
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(CONFIG_FILE_HELPER), {QStringLiteral("save-loop")});
        QVERIFY(process.waitForStarted());
        QByteArray err;
        // The word may arrive split over several reads, so the output is gathered until it is
        // complete. Waiting for it ensures that the kill falls into the running loop and not into
        // the program's start.
        while (!err.contains("ready")) {
            QVERIFY2(process.waitForReadyRead(60000), "the helper never finished its first save");
            err += process.readAllStandardError();
        }
        // Waits from 0 to 29,999 microseconds, so the kills of the 100 rounds land at different
        // points of a save.
        QThread::usleep(QRandomGenerator::global()->bounded(30000));
        // On Unix this sends SIGKILL, which a process cannot catch, so the helper has no chance to
        // finish or tidy up.
        process.kill();
        // The file is read only once the process is gone; before that, a save could still be
        // changing it.
        QVERIFY(process.waitForFinished(60000));

        const QByteArray now = read_file();
        QVERIFY2(now == forms[0] || now == forms[1],
                 qPrintable(QStringLiteral("round %1: %2 bytes, neither complete form").arg(round).arg(now.size())));
        ++ended_on[now == forms[0] ? 0 : 1];
    }
    // One is taken off for the settings file itself. The folder is not emptied between rounds, so
    // this is the sum over all kills; it is only reported and does not decide the test.
    const int leftovers = static_cast<int>(QDir().entryList(QDir::Files | QDir::Hidden).size()) - 1;
    qInfo("%d kills: %d left the short form, %d the long one; %d temporary files left behind", rounds, ended_on[0],
          ended_on[1], leftovers);
#endif
}

QTEST_GUILESS_MAIN(TestConfigProcesses)
#include "test_config_processes.moc"
