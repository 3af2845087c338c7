// The lines between the program and its speech host: any text survives the trip whole (blanks, line breaks, "%",
// non-ASCII, nothing at all), and a line that is not one of the protocol's is refused rather than half read.
#include "core/speech_protocol.h"

#include <QtTest>

using namespace Qt::StringLiterals;
namespace protocol = tavrel::speech_protocol;

// Checks the line format in both directions. Texts are encoded into one line, stripped of the line
// end and decoded again, and must come back equal in word and fields. Malformed lines go straight
// to decode(), which must return nothing for them.
class TestSpeechProtocol : public QObject {
    Q_OBJECT
private slots:
    void texts_survive_the_trip_data();
    void texts_survive_the_trip();
    void lines_that_are_refused_data();
    void lines_that_are_refused();
};

void TestSpeechProtocol::texts_survive_the_trip_data() {
    QTest::addColumn<QByteArray>("word");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("no field") << QByteArray("listed") << QStringList{};
    QTest::newRow("blanks and punctuation")
        << QByteArray("say") << QStringList{u"Event: Anubis & Isis will start in 1 minutes and 30 seconds."_s};
    QTest::newRow("line breaks, tabs and percent signs") << QByteArray("say") << QStringList{u"a\nb\r\tc %20 100%"_s};
    QTest::newRow("non-ASCII and a character beyond the BMP")
        << QByteArray("voice") << QStringList{u"Überprüfung ☃ 😀 — ä"_s};
    // An empty field at the end must not vanish: a message with an empty last field differs from
    // one with a field fewer.
    QTest::newRow("an empty voice name") << QByteArray("set") << QStringList{u"0.5"_s, QString()};
    QTest::newRow("empty fields between others") << QByteArray("set") << QStringList{QString(), QString(), u"x"_s};
}

void TestSpeechProtocol::texts_survive_the_trip() {
    QFETCH(QByteArray, word);
    QFETCH(QStringList, fields);
    const QByteArray line = protocol::encode(word, fields);
    QVERIFY(line.endsWith('\n'));
    // Line breaks inside a field must be escaped, since a raw one would split the message in two
    // for a reader that goes line by line.
    QCOMPARE(line.count('\n'), 1);
    // decode() is given the line without its line end.
    const std::optional<protocol::Message> read = protocol::decode(QByteArrayView(line).chopped(1));
    QVERIFY(read);
    QCOMPARE(read->word, word);
    QCOMPARE(read->fields, fields);
}

void TestSpeechProtocol::lines_that_are_refused_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a word in capitals") << QByteArray("SAY hello");
    QTest::newRow("no word, a field") << QByteArray(" hello");
    QTest::newRow("a stray percent sign") << QByteArray("say 100%");
    QTest::newRow("an escape cut short") << QByteArray("say %4");
    QTest::newRow("an escape that is no number") << QByteArray("say %zz");
    QTest::newRow("a control character") << QByteArray("say a\tb");
    QTest::newRow("raw non-ASCII") << QByteArray("say \xc3\xa4");
    // The escapes are valid hexadecimal, but the bytes they give are not UTF-8. In the next row E2
    // 82 is a three-byte character lacking its last byte.
    QTest::newRow("not UTF-8 once decoded") << QByteArray("say %FF%FE");
    QTest::newRow("UTF-8 cut short") << QByteArray("say %E2%82");
    // "say " takes 4 bytes, so the line is exactly longest_line long. It is refused, which makes
    // the limit exclusive.
    QTest::newRow("as long as the longest line") << QByteArray("say ") + QByteArray(protocol::longest_line - 4, 'x');
}

void TestSpeechProtocol::lines_that_are_refused() {
    QFETCH(QByteArray, line);
    QVERIFY(!protocol::decode(line));
}

QTEST_GUILESS_MAIN(TestSpeechProtocol)
#include "test_speech_protocol.moc"
