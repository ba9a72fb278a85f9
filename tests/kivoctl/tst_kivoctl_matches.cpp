/*
 * Tests the matches command of kivoctl, which turns a binary match list into JSON and back. One
 * fixture is built in memory and saved with the list classes, then decoded and compared with the
 * full expected text. The demo schedule is kept both as a stream and as JSON, and each must
 * convert into the other byte for byte. A table of bad calls and damaged files covers the exit
 * codes, with its input files written anew for every row.
 */
#include "KivoctlRun.h"
#include "ListStream.h"
#include "MatchList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

using Result = KivoctlResult;

// Demo data is read from the source tree through a path fixed at build time, so the tests do not
// depend on the working directory.
QString demoFile(const QString& name)
{
    return QDir(QStringLiteral(KIVO_SOURCE_DIR)).absoluteFilePath(QStringLiteral("data/demo/") + name);
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A failed QVERIFY returns only from this helper: the test is marked as failed, but its caller
// carries on. The file is closed, and so flushed, on return, before kivoctl reads it.
void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestKivoctlMatches : public QObject
{
    Q_OBJECT
private slots:
    void decodesAFixture()
    {
        QTemporaryDir dir;
        MatchList list;
        list.m_issue = QStringLiteral("26121");
        list.m_wareID = 44;
        // Times are days since 1899-12-30 with the time of day as the fraction: 0.375 x 24 is 9
        // hours.
        list.m_beginTime = 46006.375; // 2025-12-15 09:00:00
        list.m_endTime = 46007.0 + 0.5 / 24; // 2025-12-16 00:30:00
        list.m_state = 1;
        auto* item = new MatchRow;
        item->FID = 3;
        item->m_leagueName = QStringLiteral("西甲");
        item->m_hostTeam = QStringLiteral("皇家马德里");
        // The quotes in the name must come out escaped in the JSON.
        item->m_visitTeam = QStringLiteral("塞维利亚 \"B\"");
        item->m_infoUrl = QStringLiteral("http://info.example/3.html");
        // A null string has to be printed as an empty one, not as null.
        item->m_memo = QString();
        // Given with two decimals, the odds are expected back with three: 3.05 becomes 3.050.
        item->setBetStr(QStringLiteral("3.05,3.45,2.15"));
        item->m_state = 2;
        // The value lies above 32767, so it would not survive a signed 16-bit field.
        item->FCC = 40000;
        item->m_playTime = 46007.0 + 2.0 / 24;
        // This is 0.4 seconds past 01:50:00; the decoded text must show whole seconds and not move
        // on to the next one.
        item->m_endSellTime = 46007.0 + 1.0 / 24 + 50.0 / 1440 + 0.4 / 86400;
        list.add(item);
        const QString path = dir.filePath(QStringLiteral("fixture.bin"));
        ListStream(&list).saveToFile(path);

        const Result r = kivoctl({QStringLiteral("matches"), QStringLiteral("decode"), path});
        QCOMPARE(r.code, 0);
        // Comparing with an empty array, rather than testing for emptiness, makes a failure print
        // the error text.
        QCOMPARE(r.err, QByteArray());
        // moc cannot read raw string literals, hence the lines.
        const QByteArray expected = QByteArrayList {"{",
                                                    "  \"Issue\": \"26121\",",
                                                    "  \"WareID\": 44,",
                                                    "  \"BeginTime\": \"2025-12-15 09:00:00\",",
                                                    "  \"EndTime\": \"2025-12-16 00:30:00\",",
                                                    "  \"State\": 1,",
                                                    "  \"matches\": [",
                                                    "    {",
                                                    "      \"ID\": 3,",
                                                    "      \"RobinName\": \"西甲\",",
                                                    "      \"HostTeam\": \"皇家马德里\",",
                                                    "      \"VisitTeam\": \"塞维利亚 \\\"B\\\"\",",
                                                    "      \"InfoUrl\": \"http://info.example/3.html\",",
                                                    "      \"Memo\": \"\",",
                                                    "      \"BetStr\": \"3.050,3.450,2.150\",",
                                                    "      \"PerStr\": \"\",",
                                                    "      \"State\": 2,",
                                                    "      \"CC\": 40000,",
                                                    "      \"PlayTime\": \"2025-12-16 02:00:00\",",
                                                    "      \"EndSellTime\": \"2025-12-16 01:50:00\"",
                                                    "    }",
                                                    "  ]",
                                                    "}",
                                                    ""}
                                        .join('\n');
        // The empty last element of the joined lines stands for the newline that must end the
        // output. Both sides are compared as whole text, so key order, indentation and spacing
        // count too.
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(expected));
    }

    void demoScheduleMatchesItsJson()
    {
        const Result r = kivoctl(
            {QStringLiteral("matches"), QStringLiteral("decode"), demoFile(QStringLiteral("schedule-44.bin"))});
        QCOMPARE(r.code, 0);
        QCOMPARE(QString::fromUtf8(r.out), QString::fromUtf8(readAll(demoFile(QStringLiteral("schedule-44.json")))));
    }

    void encodeDecodeRoundTrip()
    {
        QTemporaryDir dir;
        const QString bin = dir.filePath(QStringLiteral("out.bin"));
        const QString json = demoFile(QStringLiteral("schedule-44.json"));
        Result r = kivoctl({QStringLiteral("matches"), QStringLiteral("encode"), json, bin});
        QCOMPARE(r.code, 0);
        // The encoded stream is compared with the stored one before it is decoded again. An error
        // made the same way in both directions would cancel out in a pure round trip, but shows
        // here.
        QCOMPARE(readAll(bin), readAll(demoFile(QStringLiteral("schedule-44.bin"))));
        r = kivoctl({QStringLiteral("matches"), QStringLiteral("decode"), bin});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, readAll(json));

        MatchList list;
        // The stream is also loaded in this process, with MatchRow as the class of the items, to
        // show that the list classes read what the command wrote.
        loadMatchList(readAll(bin), &list, kivo::classRef<MatchRow>());
        QCOMPARE(list.count(), 12);
        QCOMPARE(list.items(1)->getBetStr(), QStringLiteral("2.150,3.200,2.900"));
    }

    void exitCodes_data()
    {
        // An argument that starts with @ names a file in the temporary directory of the run, which
        // does not exist yet while the rows are built. Code 2 stands for wrong usage, 1 for a file
        // or content that cannot be handled.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QString m = QStringLiteral("matches");
        const QString d = QStringLiteral("decode");
        const QString e = QStringLiteral("encode");
        QTest::newRow("no sub-command") << QStringList {m} << 2 << QStringLiteral("usage");
        QTest::newRow("unknown sub-command") << QStringList {m, QStringLiteral("frob")} << 2 << QStringLiteral("usage");
        QTest::newRow("decode without file") << QStringList {m, d} << 2 << QStringLiteral("usage");
        QTest::newRow("decode two files")
            << QStringList {m, d, QStringLiteral("a"), QStringLiteral("b")} << 2 << QStringLiteral("usage");
        QTest::newRow("encode one file") << QStringList {m, e, QStringLiteral("a")} << 2 << QStringLiteral("usage");
        // No file of this name is ever written, so opening it has to fail.
        QTest::newRow("missing file") << QStringList {m, d, QStringLiteral("@missing.bin")} << 1
                                      << QStringLiteral("cannot open");
        QTest::newRow("wrong mark") << QStringList {m, d, QStringLiteral("@mark.bin")} << 1
                                    << QStringLiteral("文件标志错误!");
        // Only the command's own prefix is expected here, so the row does not depend on where in
        // the stream the reading stops.
        QTest::newRow("truncated") << QStringList {m, d, QStringLiteral("@short.bin")} << 1
                                   << QStringLiteral("kivoctl matches: ");
        QTest::newRow("bad json") << QStringList {m, e, QStringLiteral("@bad.json"), QStringLiteral("@out.bin")} << 1
                                  << QStringLiteral("invalid JSON");
        QTest::newRow("incomplete json") << QStringList {m, e, QStringLiteral("@partial.json"),
                                                         QStringLiteral("@out.bin")}
                                         << 1 << QStringLiteral("WareID: missing");
        // The input is valid, and the failure comes from the target directory, which is never
        // created.
        QTest::newRow("unwritable output")
            << QStringList {m, e, demoFile(QStringLiteral("schedule-44.json")), QStringLiteral("@no/such/dir/out.bin")}
            << 1 << QStringLiteral("Cannot create file");
    }
    void exitCodes()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir dir;
        writeAll(dir.filePath(QStringLiteral("mark.bin")), QByteArray::fromHex("060123"));
        // The first 300 bytes of a good stream keep its beginning intact, so reading fails later
        // than with the wrong mark above.
        writeAll(dir.filePath(QStringLiteral("short.bin")),
                 readAll(demoFile(QStringLiteral("schedule-44.bin"))).left(300));
        writeAll(dir.filePath(QStringLiteral("bad.json")), "{\"Issue\": ");
        // This is well-formed JSON with the issue alone, so the error must come from the missing
        // WareID and not from the parser.
        writeAll(dir.filePath(QStringLiteral("partial.json")), "{\"Issue\": \"1\"}");
        // QFETCH made a local copy of the row's list, so rewriting the arguments leaves the table
        // as it is.
        for (QString& a : args) {
            if (a.startsWith(u'@'))
                a = dir.filePath(a.mid(1));
        }
        const Result r = kivoctl(args);
        QCOMPARE(r.code, code);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
        QCOMPARE(r.out, QByteArray());
        // A failed encode must not leave an output file behind, not even an empty one. This
        // matters for the two rows with bad JSON, which name this path as their target.
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.bin"))));
    }
};

QTEST_APPLESS_MAIN(TestKivoctlMatches)
#include "tst_kivoctl_matches.moc"
