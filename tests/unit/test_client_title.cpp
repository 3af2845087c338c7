// The game client's title: which titles match, and the legacy X11 title encodings decoded.
#include "core/client_title.h"
#include "support/build_version.h"

#include <QTest>

#include <string>

using namespace tavrel;

// Checks which window titles is_client_title accepts and how latin1_to_utf8 and
// compound_text_to_utf8 turn title bytes into UTF-8. QtTest runs matcher and decoders once for
// each row that the _data slot of the same name adds, so a new case needs only a new row. The rows
// for refused titles mostly keep the length at twelve, so that the kind of character alone
// decides. The decoder rows fix how many U+FFFD stand in for bytes that cannot be read. No state
// is shared between the slots, so their order does not matter.
class TestClientTitle final : public QObject {
    Q_OBJECT

private slots:
    void matcher_data();
    void matcher();
    void decoders_data();
    void decoders();
    void decoders_bound_their_input();
};

void TestClientTitle::matcher_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("matches");

    // Streams the values in the order of the addColumn calls; QtTest matches them to the columns
    // by position and type.
    const auto row = [](const char* name, const QString& title, bool matches) {
        QTest::newRow(name) << title << matches;
    };
    row("twelve letters A to L", QStringLiteral("ABCDEFGHIJKL"), true);
    row("lower and upper case, underscore, digit", QStringLiteral("Game_Client1"), true);
    row("accented letters", QStringLiteral("Überprüfung1"), true);
    row("twelve underscores", QStringLiteral("____________"), true);
    row("Arabic-Indic digits", QStringLiteral("Client٠١٢٣٤٥"), true);
    row("Devanagari digits", QStringLiteral("Spiel_०१२३४५"), true);
    // Numeric characters that are not decimal digits count too: six letters, the superscript, the
    // numeral and "_abc" make twelve.
    row("other numeric: superscript two and Roman numeral", QStringLiteral("Client²Ⅻ_abc"), true);
    row("twelve CJK ideographs", QStringLiteral("游戏客户端窗口标题测试一"), true);
    row("Cyrillic", QStringLiteral("Игровой_клие"), true);
    // U+1D400 MATHEMATICAL BOLD CAPITAL A: a letter outside the BMP counts once, as a surrogate pair.
    row("non-BMP letters", QStringLiteral("Client_") + QString::fromUcs4(U"\U0001D400\U0001D401\U0001D402", 3) +
                               QStringLiteral("12"),
        true);
    // QString::size() is 24 here, so the row passes only when surrogate pairs are counted as
    // single characters.
    row("twelve non-BMP letters (24 UTF-16 units)", QString::fromUcs4(U"\U00020000", 1).repeated(12), true);
    row("thirteen non-BMP letters", QString::fromUcs4(U"\U00020000", 1).repeated(13), false);
    // Eleven characters and one emoji make twelve, so the refusal comes from the emoji not being
    // alphanumeric, not from the length.
    row("non-BMP emoji", QStringLiteral("Game_Client") + QString::fromUcs4(U"\U0001F600", 1), false);
    // A combining mark is a character of its own and not alphanumeric: "é" written as e + U+0301 rules it out.
    row("combining mark", QStringLiteral("Game_Clie") + QStringLiteral("e\u0301") + QStringLiteral("1"), false);
    // The same visible text as the row above, also twelve characters long, but with é as a single
    // letter.
    row("precomposed é instead", QStringLiteral("Game_Clien") + QStringLiteral("\u00e9") + QStringLiteral("1"), true);
    row("eleven letters", QStringLiteral("ABCDEFGHIJK"), false);
    row("thirteen letters", QStringLiteral("ABCDEFGHIJKLM"), false);
    row("eleven letters and an exclamation mark", QStringLiteral("ABCDEFGHIJK!"), false);
    row("blank inside", QStringLiteral("Game Client1"), false);
    // With its blank this title is twelve characters long, so the blank is what rules it out.
    row("leading blank", QStringLiteral(" GameClient1"), false);
    row("trailing blank", QStringLiteral("GameClient1 "), false);
    row("no-break space", QStringLiteral("Game\u00a0Client1"), false);
    row("tab", QStringLiteral("Game\tClient1"), false);
    row("hyphen", QStringLiteral("Game-Client1"), false);
    row("dot", QStringLiteral("Game.Client1"), false);
    row("empty", QString(), false);
    row("program's own title", tavrel::test::main_title(), false);
    // Eleven valid characters and half a pair: the unpaired surrogate brings the length to twelve
    // but is no letter.
    row("lone high surrogate", QStringLiteral("Game_Client") + QChar(0xD800), false);
    row("lone low surrogate", QStringLiteral("Game_Client") + QChar(0xDC00), false);
    row("swapped surrogate pair", QStringLiteral("Game_Clien") + QChar(0xDC00) + QChar(0xD800), false);
    // The decoders below write U+FFFD for bytes they cannot read, so a title that was only partly
    // decoded does not match.
    row("replacement character", QStringLiteral("Game_Client\ufffd"), false);
    row("NUL", QStringLiteral("Game_Client") + QChar(0), false);
    row("a megabyte of letters", QStringLiteral("A").repeated(1 << 20), false);
}

void TestClientTitle::matcher() {
    QFETCH(QString, title);
    QFETCH(bool, matches);
    QCOMPARE(is_client_title(title), matches);
}

void TestClientTitle::decoders_data() {
    QTest::addColumn<bool>("compound");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    const QString fffd(QChar(0xFFFD));
    QTest::newRow("STRING: ASCII") << false << QByteArray("Game_Client1") << QStringLiteral("Game_Client1");
    // The literal is split because a hex escape takes every hex digit after it: "\xdcbe" would be
    // read as one escape.
    QTest::newRow("STRING: Latin-1 letters") << false << QByteArray("\xdc" "berpr\xfc" "fung1")
                                             << QStringLiteral("Überprüfung1");
    // Bytes 0x80 to 0x9f become the control characters of the same number here, while the compound
    // text decoder replaces such a byte, as the 0x9b row below shows.
    QTest::newRow("STRING: every high byte is a Latin-1 character") << false << QByteArray("\x80\xff")
                                                                    << QStringLiteral("\u0080\u00ff");
    QTest::newRow("CT: Latin-1 as the bytes") << true << QByteArray("\xdc" "berpr\xfc" "fung1")
                                              << QStringLiteral("Überprüfung1");
    // ESC ( B puts ASCII in the left half and ESC - A puts Latin-1 in the right half; the
    // sequences themselves leave nothing in the text.
    QTest::newRow("CT: designations of ASCII and Latin-1 change nothing")
        << true << QByteArray("\x1b(BGame_\x1b-A\xe9l\xe8ve12") << QStringLiteral("Game_élève12");
    // ISO 8859-5 in the right half (what a Cyrillic title is written as): its bytes are not Latin-1.
    QTest::newRow("CT: another right half") << true << QByteArray("ab\x1b-L\xb8\xb3\x1b-A\xe9")
                                            << QString(QStringLiteral("ab") + fffd + fffd + QStringLiteral("é"));
    // The two bytes of the one character give one U+FFFD each, although both are printable ASCII
    // values; ESC ( B ends the set, so "z" is read again.
    QTest::newRow("CT: a two-byte set on the left") << true << QByteArray("a\x1b$(B\x30\x21\x1b(Bz")
                                                    << QString(QStringLiteral("a") + fffd + fffd + QStringLiteral("z"));
    // Every byte from the ESC on is replaced, one for one: 4 for the sequence, 2 length bytes, 5
    // for "utf-8", 1 for 0x02 and 3 for "xyz" make 15.
    QTest::newRow("CT: extended segment spoils the rest")
        << true << QByteArray("ok\x1b%/1\x80\x85utf-8\x02xyz") << QString(QStringLiteral("ok") + fffd.repeated(15));
    QTest::newRow("CT: sequence cut off at the end") << true << QByteArray("ok\x1b(") << QString(QStringLiteral("ok") + fffd.repeated(2));
    QTest::newRow("CT: controls other than tab and newline")
        << true << QByteArray("a\tb\nc\x01\x7f\x9b" "d") << QString(QStringLiteral("a\tb\nc") + fffd.repeated(3) + QStringLiteral("d"));
    // ESC and the "c" after it go together into a single U+FFFD, and decoding resumes at "b".
    QTest::newRow("CT: unknown escape") << true << QByteArray("a\x1b" "cb") << QString(QStringLiteral("a") + fffd + QStringLiteral("b"));
    QTest::newRow("CT: empty") << true << QByteArray() << QString();
}

void TestClientTitle::decoders() {
    QFETCH(bool, compound);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The length is passed along so that the view does not depend on a terminating NUL; it borrows
    // from bytes, which outlives it.
    const std::string_view input(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    const std::string decoded = compound ? compound_text_to_utf8(input) : latin1_to_utf8(input);
    QCOMPARE(QString::fromStdString(decoded), text);
}

void TestClientTitle::decoders_bound_their_input() {
    const std::string huge(1 << 20, '\xe9');
    // The limit counts input bytes, not output bytes: each 0xe9 becomes one é, which takes two
    // bytes in UTF-8, so the result is twice max_title_bytes long.
    QCOMPARE(QString::fromStdString(latin1_to_utf8(huge)), QStringLiteral("é").repeated(max_title_bytes));
    QCOMPARE(QString::fromStdString(compound_text_to_utf8(huge)), QStringLiteral("é").repeated(max_title_bytes));
}

QTEST_APPLESS_MAIN(TestClientTitle)
#include "test_client_title.moc"
