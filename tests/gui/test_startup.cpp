// The version check and the schedule's download, driven through fake HTTP, box and browser facilities.
#include "app/prefetched_documents.h"
#include "app/startup.h"
#include "core/global_vars.h"
#include "platform/browser.h"
#include "platform/http.h"
#include "platform/message_box.h"
#include "platform/schedule_source.h"
#include "support/build_version.h"

#include <QTest>

#include <string>

using namespace tavrel;

namespace {

// What the fakes were asked, in order.
QStringList reported;

// The fakes share this one list, so a test can check the order of requests, boxes and page
// openings as well as their text. It lasts for the whole run, which is why each test that reads it
// clears it just before the call it examines.
void report(const QString& line) { reported << line; }

class FakeHttp final : public HttpClient {
public:
    // What get() hands back, whatever the address; a test fills it from its data row before the
    // call.
    HttpResponse response;
    QString failure; // thrown as a FetchError when set
    HttpResponse get(const QString& url) override {
        report(QStringLiteral("fetch ") + url);
        // The request is recorded before the throw, so a failed fetch still leaves its "fetch"
        // line, and the failure rows can expect that line followed by the box.
        if (!failure.isEmpty())
            throw FetchError(failure.toStdString());
        return response;
    }
};

class FakeBoxes final : public MessageBoxes {
public:
    void information(const QString& title, const QString& text) override {
        // Title and text are joined with a bar, so that one string comparison covers both.
        report(QStringLiteral("information box ") + title + QLatin1Char('|') + text);
    }
    void error(const QString& title, const QString& text) override {
        report(QStringLiteral("error box ") + title + QLatin1Char('|') + text);
    }
};

class FakeBrowser final : public Browser {
public:
    void open(const QString& address) override { report(QStringLiteral("browser ") + address); }
};

// The build's version (CMake's project version: numbers joined by dots).
const QByteArray version = tavrel::test::build_version().toLatin1();

// The build's version with its last number raised by one (step 1), or its last non-zero number lowered by one
// (step -1): 2.3 gives 2.4 and 2.2, 3.0 gives 3.1 and 2.0.
QByteArray stepped_version(int step) {
    QList<QByteArray> parts = version.split('.');
    qsizetype i = parts.size() - 1;
    // A trailing zero cannot be lowered without going negative, so the search moves left to a
    // number that can: for 3.0 it leaves index 1 for index 0 and yields 2.0. It stops at index 0
    // whatever stands there.
    if (step < 0)
        while (i > 0 && parts[i].toInt() == 0)
            --i;
    parts[i] = QByteArray::number(parts[i].toInt() + step);
    return parts.join('.');
}

// ASCII text as UTF-16, little-endian.
QByteArray utf16le(const QByteArray& ascii) {
    QByteArray bytes;
    // Each character is followed by a zero high byte, which holds only for ASCII: "2.3" becomes
    // the six bytes 32 00 2e 00 33 00.
    for (const char c : ascii)
        bytes.append(c).append('\0');
    return bytes;
}

// Without the last argument the reply declares no content type, as in all rows but the UTF-16 one.
HttpResponse response(int status, const QByteArray& body, const QByteArray& content_type = {}) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    r.content_type = content_type;
    return r;
}

} // namespace

// Puts the real PrefetchedDocuments between the fakes and the start-up functions, so that a test
// sees the whole path from a reply to the box or page it leads to. A slot ending in _data supplies
// the rows for the slot of the same name.
class TestStartup final : public QObject {
    Q_OBJECT

private slots:
    void version_check_data();
    void version_check();
    void schedule_fetch_data();
    void schedule_fetch();
    void long_description_is_cut();
};

// The rows fix the comparison as equality of text once the blanks around it are gone: a newer
// version fails just as an older one does, and the status code plays no part.
void TestStartup::version_check_data() {
    QTest::addColumn<HttpResponse>("reply");
    QTest::addColumn<bool>("passes");

    QTest::newRow("same version") << response(200, version) << true;
    QTest::newRow("line break after it") << response(200, version + "\n") << true;
    QTest::newRow("blanks and tabs around it") << response(200, " \t" + version + " \r\n") << true;
    QTest::newRow("error status, same text: status not examined") << response(404, version) << true;
    QTest::newRow("418, same text") << response(418, version) << true;
    // The body has a zero byte after each character, so it can match only if it is decoded by the
    // declared charset.
    QTest::newRow("declared UTF-16") << response(200, utf16le(version), "text/plain; charset=utf-16le") << true;
    QTest::newRow("older") << response(200, stepped_version(-1)) << false;
    // Guards against comparing only the beginning: with 2.3 the reply is 2.30, which starts with
    // the right text.
    QTest::newRow("longer") << response(200, version + "0") << false;
    QTest::newRow("newer") << response(200, stepped_version(1)) << false;
    QTest::newRow("empty body") << response(200, "") << false;
    QTest::newRow("error page") << response(418, "I'm a teapot") << false;
    QTest::newRow("version inside a line") << response(200, "v" + version) << false;
    // Blanks are dropped at the ends only, so "2. 3" must fail. The row needs a version with a
    // dot: without one indexOf gives -1 and the blank would land at the front, where it is
    // ignored. The copy is there because insert() changes the array it is called on.
    QTest::newRow("inner blank") << response(200, QByteArray(version).insert(version.indexOf('.') + 1, ' ')) << false;
}

void TestStartup::version_check() {
    QFETCH(HttpResponse, reply);
    QFETCH(bool, passes);

    FakeHttp http;
    http.response = reply;
    FakeBoxes boxes;
    FakeBrowser browser;
    PrefetchedDocuments documents(http);
    reported.clear();
    const bool up_to_date = check_for_updates(documents, boxes, browser);
    QCOMPARE(up_to_date, passes);
    const QString fetch = QStringLiteral("fetch ") + document_url(Document::version);
    // Comparing the whole list also proves that no box and no browser page was opened for an
    // up-to-date program.
    if (passes) {
        QCOMPARE(reported, QStringList{fetch});
        return;
    }
    // The notice, then the website; the program is to end.
    QCOMPARE(reported,
             (QStringList{fetch,
                          QStringLiteral("information box Update Available|There has been an update to the app.\n"
                                         "Please download the latest version.\n\n"
                                         "By clicking OK you will be redirected to my website.\n\n") +
                              Globals::website,
                          QStringLiteral("browser ") + Globals::website}));
}

void TestStartup::schedule_fetch_data() {
    QTest::addColumn<HttpResponse>("reply");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("box_last_line"); // empty: no box, the schedule is cached

    const QByteArray schedule = R"({"Roc": {"Monday": ["19:00"]}})";
    QTest::newRow("schedule") << response(200, schedule) << QString() << QString();
    // The body is a good schedule, so only the status can be the reason for the refusal; the 599
    // row does the same at the upper end of the error range.
    QTest::newRow("404") << response(404, schedule) << QString()
                         << QStringLiteral("the host answered with the error status 404");
    QTest::newRow("599") << response(599, schedule) << QString()
                         << QStringLiteral("the host answered with the error status 599");
    QTest::newRow("3xx left unfollowed is read") << response(304, schedule) << QString() << QString();
    // The empty reply is a placeholder: with a failure text set, the fake throws before it would
    // return it.
    QTest::newRow("no response") << HttpResponse{} << QStringLiteral("could not fetch: Connection refused")
                                 << QStringLiteral("could not fetch: Connection refused");
    QTest::newRow("not JSON") << response(200, "<html>") << QString() << QStringLiteral("not valid JSON");
    // A parser's message can quote a whole hostile token: the box shows a readable part of it.
    QTest::newRow("unterminated long string")
        << response(200, "{\"a\": \"" + QByteArray(512 * 1024, 'x')) << QString() << QStringLiteral("not valid JSON");
    // These 2,097,152 blanks are not valid JSON either, so expecting the size message shows that
    // the size decides before the parser's verdict does.
    QTest::newRow("larger than the limit") << response(200, QByteArray(2 << 20, ' ')) << QString()
                                           << QStringLiteral("larger than");
}

void TestStartup::schedule_fetch() {
    QFETCH(HttpResponse, reply);
    QFETCH(QString, failure);
    QFETCH(QString, box_last_line);

    FakeHttp http;
    http.response = reply;
    http.failure = failure;
    FakeBoxes boxes;
    PrefetchedDocuments documents(http);
    HttpScheduleSource source(documents, boxes);
    reported.clear();
    // The cache belongs to the whole process. A schedule left there by an earlier row would be
    // returned without a request, and the expected "fetch" line would be missing.
    EventsTZ::event_schedule_cache.reset();

    const auto schedule = EventsTZ::get_event_schedule(source);
    const QString fetch = QStringLiteral("fetch ") + document_url(Document::schedule);
    if (box_last_line.isEmpty()) {
        QVERIFY(schedule);
        QCOMPARE(EventsTZ::event_schedule_cache, schedule);
        QVERIFY(schedule->find("Roc"));
        // A second call sends no request and gives the same schedule.
        QCOMPARE(EventsTZ::get_event_schedule(source), schedule);
        // Still a single line after two calls: the second was answered from the cache.
        QCOMPARE(reported, QStringList{fetch});
    } else {
        // A failure returns nothing and caches nothing, and it is told to the user in exactly one
        // box after the one request.
        QVERIFY(!schedule);
        QVERIFY(!EventsTZ::event_schedule_cache);
        // A failed QCOMPARE leaves the function, so the entries read below are known to exist.
        QCOMPARE(reported.size(), 2);
        QCOMPARE(reported[0], fetch);
        const QString prefix = QStringLiteral("error box Request Error|Something went wrong. PM Pelmor on Discord!\n\n"
                                              "Could not fetch data from URL: ") +
                               document_url(Document::schedule) + QLatin1Char('\n');
        QVERIFY2(reported[1].startsWith(prefix), qPrintable(reported[1].left(300)));
        const QString last_line = reported[1].mid(prefix.size());
        QVERIFY2(!last_line.contains(QLatin1Char('\n')), qPrintable(last_line));
        QVERIFY2(last_line.contains(box_last_line), qPrintable(last_line));
        // A cut description is 300 characters plus the eight of " [… cut]", 308 in all, so 320
        // leaves a little room while still catching an uncut token.
        QVERIFY2(last_line.size() <= 320, qPrintable(QString::number(last_line.size())));
    }
    EventsTZ::event_schedule_cache.reset();
}

// Calls the text builder directly to pin the exact cut, which the fetch rows only bound.
void TestStartup::long_description_is_cut() {
    const std::string description(100'000, 'd');
    const QString text = request_error_text(QStringLiteral("https://host/events.json"), description);
    const QString last_line = text.section(QLatin1Char('\n'), -1);
    QCOMPARE(last_line, QString(300, QLatin1Char('d')) + QStringLiteral(" [… cut]"));
    // The boundary case: exactly 300 characters stay whole and get no marker.
    QCOMPARE(request_error_text(QStringLiteral("u"), std::string(300, 'd')).section(QLatin1Char('\n'), -1),
             QString(300, QLatin1Char('d')));
}

// The moc include after this line is needed because the Q_OBJECT class is declared in this source
// file, not in a header.
QTEST_MAIN(TestStartup)
#include "test_startup.moc"
