// Error-log records of failed start-ups, and locating the program's own data files.
#include "core/error_log.h"
#include "core/remote_documents.h"
#include "core/utility.h"
#include "platform/failure_description.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <ctime>
#include <functional>
#include <stdexcept>

using namespace tavrel;
using namespace std::chrono_literals;

namespace {

using tavrel::test::set_zone;
using tavrel::test::utc;

// Runs the calls nested in one another, outermost first, with the innermost throwing; returns the failure.
std::exception_ptr failure_in(QStringList calls, const std::function<void()>& innermost) {
    // The closure calls itself through in_call: each pass takes the first remaining name and
    // enters that call with run as its body, so {"a", "b"} becomes a holding b holding innermost.
    // It is a std::function because a plain lambda could not name itself here. The list is taken
    // by value, so using it up leaves the caller's list whole.
    const std::function<void()> run = [&] {
        if (calls.isEmpty())
            return innermost();
        const QString call = calls.takeFirst();
        in_call(call.toStdString(), run);
    };
    try {
        run();
    } catch (...) {
        // The exception_ptr keeps the exception alive after the handler ends, so it can be
        // described once all nested calls have unwound.
        return std::current_exception();
    }
    // Reached only when innermost returned without throwing; the caller has to check for null.
    return nullptr;
}

QByteArray read_all(const QString& path) {
    QFile file(path);
    // A marker instead of an empty array, so that a file that cannot be opened does not compare
    // equal to an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

} // namespace

class TestErrorLog final : public QObject {
    Q_OBJECT

private slots:

    // Qt Test runs the slot with the _data suffix first to fill a table, then runs the slot of the
    // same name once for each row.
    void record_format_data();
    void record_format();
    void description_data();
    void description();
    void appends_to_existing_file();
    void creates_missing_file();
    void unwritable_path_reports_failure();
    void record_cut_short_is_taken_back();
    void resource_path_data();
    void resource_path();

private:
    tavrel::test::LocalZone zone_restorer_; // puts the local zone back when the tests end
};

void TestErrorLog::record_format_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<Instant>("when");
    QTest::addColumn<QString>("stamp");

    // Berlin is two hours ahead of UTC in May, so 16:04:05 UTC is stamped 18:04:05.
    QTest::newRow("summer time in Berlin") << QByteArray("Europe/Berlin") << utc(2024, 5, 1, 16, 4, 5, 123'000us)
                                           << QStringLiteral("2024-05-01 18:04:05,123");
    QTest::newRow("milliseconds zero-padded") << QByteArray("UTC") << utc(2024, 5, 1, 18, 4, 5, 7'000us)
                                              << QStringLiteral("2024-05-01 18:04:05,007");
    QTest::newRow("whole second") << QByteArray("UTC") << utc(2024, 5, 1, 18, 4, 5)
                                  << QStringLiteral("2024-05-01 18:04:05,000");
    // 123,999 microseconds must give 123 and not 124: the stamp truncates and does not round.
    QTest::newRow("sub-millisecond part dropped") << QByteArray("UTC") << utc(2024, 5, 1, 18, 4, 5, 123'999us)
                                                  << QStringLiteral("2024-05-01 18:04:05,123");
    // New York is five hours behind UTC in January, so 03:04:05 on the 2nd falls on the evening of
    // the 1st; the date has to be converted along with the time.
    QTest::newRow("local date before the UTC date")
        << QByteArray("America/New_York") << utc(2024, 1, 2, 3, 4, 5, 900'000us)
        << QStringLiteral("2024-01-01 22:04:05,900");
    // Tokyo is nine hours ahead: 20:00 on 3 February becomes 05:00 on the 4th, with month, day and
    // hour padded to two digits.
    QTest::newRow("local date after the UTC date, single-digit parts")
        << QByteArray("Asia/Tokyo") << utc(2024, 2, 3, 20, 0, 0, 50'000us) << QStringLiteral("2024-02-04 05:00:00,050");
}

void TestErrorLog::record_format() {
    QFETCH(QByteArray, zone);
    QFETCH(Instant, when);
    QFETCH(QString, stamp);

    // The zone must be set before formatting, because format_error_record takes only an instant
    // and stamps it in the process's local time. Each row sets its own zone, so none depends on
    // the row before.
    set_zone(zone);
    // Several lines on purpose: the description must come through unchanged, line breaks and
    // indentation included, with a single newline closing the record.
    const std::string description = "Chain of calls:\n  main\nstd::runtime_error: no connection";
    const std::string record = format_error_record(when, "An error occurred:", description);
    QCOMPARE(QString::fromStdString(record),
             stamp + QStringLiteral(" ERROR main An error occurred:\n") + QString::fromStdString(description) +
                 QLatin1Char('\n'));
}

void TestErrorLog::description_data() {
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("document_error");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");

    QTest::newRow("no chain") << QStringList() << true << QStringLiteral("DocumentError")
                              << QStringLiteral("the remote settings document lacks the key \"disclaimer\"");
    QTest::newRow("one call") << QStringList{QStringLiteral("main")} << false
                              << QStringLiteral("std::runtime_error") << QStringLiteral("no connection");
    QTest::newRow("three calls") << QStringList{QStringLiteral("main"), QStringLiteral("create_event_frame"),
                                                QStringLiteral("fetch tooltips.yaml")}
                                 << true << QStringLiteral("DocumentError")
                                 << QStringLiteral("the tooltip document is not valid YAML");
}

void TestErrorLog::description() {
    QFETCH(QStringList, calls);
    QFETCH(bool, document_error);
    QFETCH(QString, kind);
    QFETCH(QString, message);

    const std::string what = message.toStdString();
    // The lambda throws inside the innermost call, so the names of the calls around it have to be
    // picked up while the exception passes out through them.
    const std::exception_ptr failure = failure_in(calls, [&] {
        if (document_error)
            throw DocumentError(what);
        throw std::runtime_error(what);
    });
    // A null pointer here would mean nothing was thrown; the test stops before trying to describe
    // it.
    QVERIFY(failure);
    const QString text = QString::fromStdString(describe_failure(failure));

    // The calls outermost first, then the innermost failure's kind and its message.
    qsizetype position = -1;
    for (const QString& call : calls) {
        // With position at -1 the first search starts at index 0, and a hit there counts. A
        // missing name gives -1, which is never greater than position, so one comparison catches
        // both absence and wrong order.
        const qsizetype found = text.indexOf(call, position + 1);
        QVERIFY2(found > position, qPrintable(call + QStringLiteral(" missing or out of order in:\n") + text));
        position = found;
    }
    const qsizetype kind_at = text.indexOf(kind, position + 1);
    QVERIFY2(kind_at > position, qPrintable(text));
    // The search starts at the kind, so a message that appears only before it fails. These are
    // substring checks, which leave the layout between the parts free.
    QVERIFY2(text.indexOf(message, kind_at) > kind_at, qPrintable(text));
}

void TestErrorLog::appends_to_existing_file() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("error.log"));
    const QByteArray earlier = "2024-04-30 09:00:00,000 ERROR main An error occurred:\nearlier failure\n";
    {
        // The block closes the file, so the earlier record is on disk before write_error_record
        // opens the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }

    const std::string first = "2024-05-01 18:04:05,123 ERROR main An error occurred:\nfirst\n";
    const std::string second = "2024-05-02 08:00:00,001 ERROR main An error occurred:\nsecond\n";
    QVERIFY(write_error_record(path.toStdString(), first));
    // Comparing the whole file after each write shows that the old content is kept and that
    // nothing is put between records.
    QCOMPARE(read_all(path), earlier + QByteArray::fromStdString(first));
    QVERIFY(write_error_record(path.toStdString(), second));
    QCOMPARE(read_all(path), earlier + QByteArray::fromStdString(first) + QByteArray::fromStdString(second));
}

void TestErrorLog::creates_missing_file() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("error.log"));
    QVERIFY(!QFile::exists(path));

    const std::string record = "2024-05-01 18:04:05,123 ERROR main An error occurred:\nonly\n";
    QVERIFY(write_error_record(path.toStdString(), record));
    QCOMPARE(read_all(path), QByteArray::fromStdString(record));
}

void TestErrorLog::unwritable_path_reports_failure() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The parent folder does not exist, and the write must fail without creating the file.
    const QString path = dir.filePath(QStringLiteral("no such folder/error.log"));
    QVERIFY(!write_error_record(path.toStdString(), "record\n"));
    QVERIFY(!QFile::exists(path));

    // "error.log" that is a folder, and a device that is always full.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("error.log")));
    QVERIFY(!write_error_record(dir.filePath(QStringLiteral("error.log")).toStdString(), "record\n"));
    // Opening /dev/full succeeds and only writing fails. A record this short can sit in a stream
    // buffer, so the error may surface only at the flush or close, and it still has to be
    // reported.
    QVERIFY(!write_error_record("/dev/full", "record\n"));
}

void TestErrorLog::record_cut_short_is_taken_back() {
    // A file size limit just past the existing records stands in for a full disk: the write stops part way.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("error.log")).toStdString();
    const std::string earlier = "2024-05-01 18:04:05,123 ERROR main An error occurred:\nearlier record\n";
    QVERIFY(write_error_record(path, earlier));

    // The size limit and the signal setting apply to a whole process, so a child takes them on and
    // the test program keeps its own.
    const pid_t child = ::fork();
    if (child == 0) {
        // By default SIGXFSZ kills the process; when it is ignored, the write past the limit fails
        // with an error that the code can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // The new record has 201 bytes and at most 10 of them fit behind the earlier one.
        const rlimit limit{static_cast<rlim_t>(earlier.size() + 10), static_cast<rlim_t>(earlier.size() + 10)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = write_error_record(path, std::string(200, 'x') + "\n");
        // _Exit runs no destructors, so the child's copy of dir does not delete the folder that
        // the parent still reads. Status 0 stands for the expected outcome, a reported failure.
        std::_Exit(written ? 1 : 0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the cut record was reported as written");
    QFile file(QString::fromStdString(path));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file must be exactly as before: any bytes that fitted under the limit have been removed
    // again.
    QCOMPARE(file.readAll().toStdString(), earlier);
}

void TestErrorLog::resource_path_data() {
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("tail");

    QTest::newRow("window icon") << QStringLiteral("images/clock.ico") << QStringLiteral("/images/clock.ico");
    QTest::newRow("backslashes") << QStringLiteral("images\\clock.ico") << QStringLiteral("/images/clock.ico");
    // The path is built whether or not the file exists.
    QTest::newRow("missing file") << QStringLiteral("images/no_such_picture.png")
                                  << QStringLiteral("/images/no_such_picture.png");
    QTest::newRow("file beside the program") << QStringLiteral("clock.ico") << QStringLiteral("/clock.ico");
}

void TestErrorLog::resource_path() {
    QFETCH(QString, relative);
    QFETCH(QString, tail);

    // The folder of this test program, read from the kernel rather than from Qt.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    QVERIFY(!program.isEmpty());
    const QString folder = QFileInfo(program).absolutePath();

    const QString path = get_resource_path(relative);
    // The folder has no trailing slash, so each tail begins with one. The result follows the
    // program's location and not the working directory.
    QCOMPARE(path, folder + tail);
    QVERIFY(QDir::isAbsolutePath(path));
    QVERIFY(!path.contains(QLatin1Char('\\')));
}

QTEST_GUILESS_MAIN(TestErrorLog)
#include "test_error_log.moc"
