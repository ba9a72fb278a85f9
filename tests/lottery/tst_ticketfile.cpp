/*
 * Checks the path of an uploaded ticket file: bytes go through a parser into a table of codes, and
 * a formatter turns the table into readable ticket lines. A mapping text such as 3=胜,1=平,0=负
 * drives both ends, telling the parser which characters are codes and the formatter which title
 * each code gets. Loading from disk adds a size limit, progress reports and cancelling. The
 * remaining tests cover the per-game code layouts, the check of user-defined codes and the pass
 * mode names.
 */
#include "Game.h"
#include "Games.h"
#include "KivoException.h"
#include "TextCodec.h"
#include "TicketFile.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Pairs the default codes of a game with its option titles by position, so both lists need the
// same order and length. The layouts test compares their lengths.
QString defaultMapping(int game)
{
    return buildCodeMapping(uploadCodeLayout(game).defaultCodes, gameById(game)->titleList());
}

// Rows as "line:code,code|line:code".
QString describe(const TicketTable& table)
{
    QStringList rows;
    for (int r = 0; r < table.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table.cellCount(r); ++c)
            cells << table.cell(r, c);
        // The line number is the one in the file, counted from 1, not the row index. Lines without
        // codes have no row, so the numbers can have gaps.
        rows << QStringLiteral("%1:%2").arg(table.lineNumber(r)).arg(cells.join(u','));
    }
    return rows.join(u'|');
}

// With a pieceSize the content is fed in slices of that many bytes, otherwise in one go. The
// result must not depend on which way was used.
TicketTable parse(const QString& mapping, int codeLength, const QByteArray& content, int pieceSize = 0)
{
    TicketParser parser(TicketCodes::fromMapping(mapping, codeLength));
    if (pieceSize <= 0) {
        parser.feed(content);
    } else {
        // The last slice may be shorter: 5 bytes in pieces of 2 are fed as 2, 2 and 1. Without the
        // minimum the parser would read past the end of the array.
        for (qsizetype i = 0; i < content.size(); i += pieceSize)
            parser.feed(content.constData() + i, std::min<qsizetype>(pieceSize, content.size() - i));
    }
    // A last line without a line end is complete only once the parser knows that no more bytes
    // follow, so finish must come after the last feed.
    return parser.finish();
}

} // namespace

class TestTicketFile final : public QObject
{
    Q_OBJECT

private slots:
    void parsing_data();
    void parsing();
    void fileSizeLimit_data();
    void fileSizeLimit();
    void unreadableFile();
    void cancelledLoad();
    void formatting_data();
    void formatting();
    void layouts();
    void checkCodes_data();
    void checkCodes();
    void passMode();
};

// Rows use the text form of describe. The columns value is the number of enabled columns, which
// can be smaller than the number of codes in a row.
void TestTicketFile::parsing_data()
{
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<int>("codeLength");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<int>("columns");

    const QString spf = defaultMapping(GameIdHandicapResult);
    const QString bf = defaultMapping(GameIdCorrectScore);
    QTest::newRow("blanks between codes") << spf << 1 << QByteArray("3 1 0") << "1:3,1,0" << 3;
    QTest::newRow("letters vanish") << spf << 1 << QByteArray("31x0") << "1:3,1,0" << 3;
    // The 7 leaves no empty cell behind, so the 0 moves up into the second column.
    QTest::newRow("non-code digit vanishes") << spf << 1 << QByteArray("3,7,0") << "1:3,0" << 2;
    QTest::newRow("dashes, one-char codes") << spf << 1 << QByteArray("3-1-0") << "1:3,1,0" << 3;
    QTest::newRow("two-char trailing digit dropped") << bf << 2 << QByteArray("10-21-00-5") << "1:10,21,00" << 3;
    // The digits are taken in pairs, 10 and 21. The single 0 left over is not a code in this
    // mapping and is dropped.
    QTest::newRow("two-char short group not a code") << bf << 2 << QByteArray("10210") << "1:10,21" << 2;
    // Here 5 is a mapped code although it is shorter than the code length. It stays in the row as
    // the fourth code, but only the three columns before it are enabled.
    QTest::newRow("short code kept, its column and later disabled")
        << QStringLiteral("10=1:0,21=2:1,00=0:0,5=胜其他") << 2 << QByteArray("10-21-00-5") << "1:10,21,00,5" << 3;
    QTest::newRow("short code in second column")
        << QStringLiteral("10=1:0,5=胜其他") << 2 << QByteArray("10 5") << "1:10,5" << 1;
    QTest::newRow("fewest codes decide, line numbers keep gaps")
        << spf << 1 << QByteArray("3 1 0\n\n3 1\nxyz\n1 0 3 3\n") << "1:3,1,0|3:3,1|5:1,0,3,3" << 2;
    QTest::newRow("no code characters") << spf << 1 << QByteArray("abc\n  \n\t\n") << "" << 0;
    QTest::newRow("empty file") << spf << 1 << QByteArray() << "" << 0;
    // The lines have 20 and 16 codes, and both are cut to 15 instead of being refused.
    QTest::newRow("at most fifteen columns") << spf << 1 << QByteArray("33333333333333333333\n1111111111111111")
                                             << "1:3,3,3,3,3,3,3,3,3,3,3,3,3,3,3|2:1,1,1,1,1,1,1,1,1,1,1,1,1,1,1" << 15;
    QTest::newRow("CR, LF and CR LF end lines") << spf << 1 << QByteArray("3\r\n1\r0\n\r\n1") << "1:3|2:1|3:0|5:1" << 1;
    QTest::newRow("LF CR is two line ends") << spf << 1 << QByteArray("3\n\r1") << "1:3|3:1" << 1;
    // Neither two-byte GBK characters nor multi-byte UTF-8 characters contain a byte in the range
    // of the ASCII digits. Digits can therefore be picked out byte by byte, without knowing the
    // encoding of the file.
    QTest::newRow("GBK text around codes")
        << spf << 1 << kivo::toGbk(QStringLiteral("胜3负0平1\r\n比赛:0")) << "1:3,0,1|2:0" << 1;
    QTest::newRow("UTF-8 text around codes")
        << spf << 1 << QStringLiteral("胜3负0平1\n比赛:0").toUtf8() << "1:3,0,1|2:0" << 1;
    QTest::newRow("half-time codes") << defaultMapping(GameIdHalfFullTime) << 2 << QByteArray("33 31\n00,13\n")
                                     << "1:33,31|2:00,13" << 2;
    // 99 is not in this mapping, so the second ticket keeps two codes and limits the enabled
    // columns to 2.
    QTest::newRow("score codes with other outcomes")
        << bf << 2 << QByteArray("50 55 05\n99 10 01") << "1:50,55,05|2:10,01" << 2;
    // An octal escape takes at most three digits, so the bytes are 3, NUL, 1, NUL, 0. The length 5
    // must be given, because otherwise the array would end at the first NUL.
    QTest::newRow("NUL is just another non-code byte") << spf << 1 << QByteArray("3\0001\0000", 5) << "1:3,1,0" << 3;
}

void TestTicketFile::parsing()
{
    QFETCH(QString, mapping);
    QFETCH(int, codeLength);
    QFETCH(QByteArray, content);
    QFETCH(QString, rows);
    QFETCH(int, columns);

    const TicketTable whole = parse(mapping, codeLength, content);
    QCOMPARE(describe(whole), rows);
    QCOMPARE(whole.enabledColumns(), columns);
    // Pieces of any size give the same table (a CR LF or a code group may straddle two pieces).
    for (int piece : {1, 2, 3}) {
        const TicketTable pieces = parse(mapping, codeLength, content, piece);
        QCOMPARE(describe(pieces), rows);
        QCOMPARE(pieces.enabledColumns(), columns);
    }
}

// The limit itself is still allowed; the first size refused is one byte above it.
void TestTicketFile::fileSizeLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("exactly 10 MiB") << MaxTicketFileBytes << true;
    QTest::newRow("one byte more") << MaxTicketFileBytes + 1 << false;
}

void TestTicketFile::fileSizeLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, loaded);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("t.txt"));
    {
        // The inner scope destroys f before the load, which closes the file and writes out
        // buffered data.
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray line("3 1 0\r\n");
        QByteArray content;
        content.reserve(size);
        // Fills up with whole 7-byte lines, then pads with blanks, which give no ticket. The row
        // count is thus size / 7 rounded down: 10485760 bytes would hold 1497965 tickets and 5
        // blanks.
        while (content.size() + line.size() <= size)
            content += line;
        content += QByteArray(size - content.size(), ' ');
        QCOMPARE(f.write(content), size);
    }
    // Starts at a value that is no percentage, so a callback that is never called cannot pass for
    // a finished load.
    int lastPercent = -1;
    const TicketLoadResult result = loadTicketFile(
        name, TicketCodes::fromMapping(defaultMapping(GameIdHandicapResult), 1), [&](int p) { lastPercent = p; });
    QCOMPARE(result.status, loaded ? TicketLoadStatus::Loaded : TicketLoadStatus::TooLarge);
    if (loaded) {
        QCOMPARE(result.table.rowCount(), static_cast<int>(size / 7));
        QCOMPARE(result.table.enabledColumns(), 3);
        QCOMPARE(lastPercent, 100);
        // Compact: 14 bytes a three-code ticket.
        QCOMPARE(result.table.memoryBytes(), 14 * qint64(result.table.rowCount()) + 4);
    } else {
        // A refused file must not leave part of its tickets in the result.
        QCOMPARE(result.table.rowCount(), 0);
    }
}

// Failures come back as a status with an error text, not as an exception. For a folder the test
// asks only that it is not loaded and leaves the exact status open.
void TestTicketFile::unreadableFile()
{
    QTemporaryDir dir;
    const TicketLoadResult missing = loadTicketFile(dir.filePath(QStringLiteral("missing.txt")),
                                                    TicketCodes::fromMapping(defaultMapping(GameIdHandicapResult), 1));
    QCOMPARE(missing.status, TicketLoadStatus::Unreadable);
    QVERIFY(!missing.error.isEmpty());
    const TicketLoadResult folder
        = loadTicketFile(dir.path(), TicketCodes::fromMapping(defaultMapping(GameIdHandicapResult), 1));
    QVERIFY(folder.status != TicketLoadStatus::Loaded);
}

void TestTicketFile::cancelledLoad()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("t.txt"));
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3 << 20, '3'));
    // f stays in scope until the test ends, so it must be closed by hand for the data to be on
    // disk before loading.
    f.close();
    std::atomic_bool cancel {false};
    int calls = 0;
    // The callback raises the flag during the first progress report. The load has to notice it
    // before reporting again, which is why exactly one call is expected.
    const TicketLoadResult result = loadTicketFile(
        name, TicketCodes::fromMapping(defaultMapping(GameIdHandicapResult), 1),
        [&](int) {
            ++calls;
            cancel = true;
        },
        &cancel);
    QCOMPARE(result.status, TicketLoadStatus::Cancelled);
    QCOMPARE(calls, 1);
}

// The columnGameNos text pairs a ticket column, counted from 1, with a match number: 1=5,2=12
// prints the first code under match 5 and the second under match 12.
void TestTicketFile::formatting_data()
{
    QTest::addColumn<QString>("mapping");
    QTest::addColumn<int>("codeLength");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("columnGameNos");
    QTest::addColumn<QStringList>("lines");

    const QString spf = defaultMapping(GameIdHandicapResult);
    QTest::newRow("game 44") << spf << 1 << QByteArray("3 0\n1 1\n") << "1=5,2=12"
                             << QStringList {QStringLiteral("5:[胜]/12:[负]"), QStringLiteral("5:[平]/12:[平]")};
    QTest::newRow("game 47") << defaultMapping(GameIdCorrectScore) << 2 << QByteArray("10 00") << "1=3,2=8"
                             << QStringList {QStringLiteral("3:[1:0]/8:[0:0]")};
    // Column 2 is not listed, so its code 1 does not appear. The output follows the order of the
    // pairs and is not sorted by match number, so 7 comes before 2.
    QTest::newRow("columns in box order, not every column")
        << spf << 1 << QByteArray("3 1 0") << "1=7,3=2" << QStringList {QStringLiteral("7:[胜]/2:[负]")};
    QTest::newRow("half-time") << defaultMapping(GameIdHalfFullTime) << 2 << QByteArray("33 01") << "1=1,2=60"
                               << QStringList {QStringLiteral("1:[胜-胜]/60:[负-平]")};
}

void TestTicketFile::formatting()
{
    QFETCH(QString, mapping);
    QFETCH(int, codeLength);
    QFETCH(QByteArray, content);
    QFETCH(QString, columnGameNos);
    QFETCH(QStringList, lines);

    const TicketTable table = parse(mapping, codeLength, content);
    // The formatter takes its input from these fields, so they must be set before formatTickets.
    // Grid is a pointer to the table, which has to outlive the call.
    TicketFormatter formater;
    formater.ColumnGameNos = columnGameNos;
    formater.CodeMapping = mapping;
    formater.Grid = &table;
    formater.formatTickets();
    QCOMPARE(formater.tickets(), lines);
    QCOMPARE(formater.lineCount(), lines.size());
    // The stream is the same lines in GBK, with CR LF after each one, the last included.
    QCOMPARE(formater.stream(), kivo::toGbk(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

void TestTicketFile::layouts()
{
    const UploadCodeLayout& bf = uploadCodeLayout(GameIdCorrectScore);
    QCOMPARE(bf.codeLength, 2);
    QCOMPARE(bf.rowGroups, 3);
    // Holds only when codeColumns is 10, since 10 x 45 + 93 = 543.
    QCOMPARE(bf.codeColumns * 45 + 93, 543);
    QCOMPARE(bf.defaultCodes.size(), gameById(GameIdCorrectScore)->optionCount());
    // The rows list gives the row of each code. Rows 0, 2 and 4 hold 10 + 5 + 10 = 25 codes, which
    // fits the three row groups.
    QCOMPARE(bf.rows.count(0), 10);
    QCOMPARE(bf.rows.count(2), 5);
    QCOMPARE(bf.rows.count(4), 10);
    // Runs through the ids by counting up, so it relies on the game ids between these two being
    // consecutive. The default codes must also pass the check applied to user-defined ones.
    for (int game = GameIdHandicapResult; game <= GameIdHalfFullTime; ++game) {
        const UploadCodeLayout& layout = uploadCodeLayout(game);
        QCOMPARE(layout.defaultCodes.size(), gameById(game)->optionCount());
        QCOMPARE(checkUploadCodes(layout.defaultCodes), QString());
    }
    QCOMPARE(defaultMapping(GameIdHandicapResult), QStringLiteral("3=胜,1=平,0=负"));
    QCOMPARE(maxUploadMatches(GameIdCorrectScore), 3);
    QCOMPARE(maxUploadMatches(GameIdHandicapResult), 15);
    QVERIFY_THROWS_EXCEPTION(KivoException, uploadCodeLayout(43));
}

// An empty message means that the codes are accepted.
void TestTicketFile::checkCodes_data()
{
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("message");
    QTest::newRow("defaults") << QStringList {QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("0")}
                              << QString();
    // This list has an empty code and also a repeated 3. The message about the empty code is
    // expected, so that check has to come first.
    QTest::newRow("empty code") << QStringList {QStringLiteral("3"), QString(), QStringLiteral("3")}
                                << QStringLiteral("上传字符格式有错误,字符格式不能为空!");
    QTest::newRow("two options with code 1")
        << QStringList {QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("0")}
        << QStringLiteral("上传字符格式有错误,有重复的字符格式!");
}

void TestTicketFile::checkCodes()
{
    QFETCH(QStringList, codes);
    QFETCH(QString, message);
    QCOMPARE(checkUploadCodes(codes), message);
}

// The argument is the number of matches. 0 and 1 have names of their own, while the larger values
// tested put the number in front of 串1.
void TestTicketFile::passMode()
{
    QCOMPARE(uploadPassMode(0), QStringLiteral("无"));
    QCOMPARE(uploadPassMode(1), QStringLiteral("单关"));
    QCOMPARE(uploadPassMode(2), QStringLiteral("2串1"));
    QCOMPARE(uploadPassMode(15), QStringLiteral("15串1"));
}

QTEST_APPLESS_MAIN(TestTicketFile)
#include "tst_ticketfile.moc"
