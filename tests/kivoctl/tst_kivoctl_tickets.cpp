/*
 * Feeds ticket files to kivoctl tickets and checks the JSON summary it prints or the error it
 * gives. Each test writes its file through writeFile() into one temporary directory, passes the
 * path as the last argument and then looks at exit code, stdout and stderr. The cases cover
 * separators, default and own codes, the mapping of columns to matches, the size limit and refused
 * options.
 */
#include "KivoctlRun.h"
#include "TextCodec.h"
#include "TicketFile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

class TestKivoctlTickets : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Gives back an empty path if the file cannot be opened or is not written in full. An existing
    // file of that name is overwritten, so data rows can share one. The file is closed on return,
    // before kivoctl reads it.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            return {};
        return path;
    }

private slots:
    void loadsAndFormats_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("json");

        // The empty line is no row, and 7 is no code of this game, so the rows hold 3 and 2 codes;
        // columns is the smaller count, 2. Two rows at 2 yuan give 4. Without --columns there is
        // no pass mode and no lines entry.
        QTest::newRow("game 44 default codes, no columns")
            << QStringList {QStringLiteral("--game"), QStringLiteral("44")} << QByteArray("3 1 0\n\n3,7,0\n")
            << R"({"rows":2,"columns":2,"pass_mode":"无","money_per_multiple":4})";
        // The heading in GBK, the spaces, the hyphen and the CR LF are passed over as non-codes.
        // Column 1 goes to match 5 and column 2 to match 12, so "3 0" becomes 5:[胜]/12:[负].
        QTest::newRow("game 44 two matches")
            << QStringList {QStringLiteral("--game=44"), QStringLiteral("--columns"), QStringLiteral("1=5,2=12")}
            << kivo::toGbk(QStringLiteral("胜负: 3 0\r\n1-1\r\n"))
            << R"({"rows":2,"columns":2,"pass_mode":"2串1","money_per_multiple":4,"lines":["5:[胜]/12:[负]","5:[平]/12:[平]"]})";
        // Codes have two digits here. Only column 2 is mapped, so 10 and 21 drop out, while 00
        // gives 0:0 and 55 gives 平其他. The match number 08 is read as 8.
        QTest::newRow("game 47 one match")
            << QStringList {QStringLiteral("--game"), QStringLiteral("47"), QStringLiteral("--columns"),
                            QStringLiteral("2=08")}
            << QByteArray("10 00\n21 55\n")
            << R"({"rows":2,"columns":2,"pass_mode":"单关","money_per_multiple":4,"lines":["8:[0:0]","8:[平其他]"]})";
        // Own codes replace the defaults: in the second row 3, 1 and 0 no longer count, which
        // leaves 9 9 9.
        QTest::newRow("own codes")
            << QStringList {QStringLiteral("--game"),    QStringLiteral("44"),
                            QStringLiteral("--codes"),   QStringLiteral("9=胜,8=平,7=负"),
                            QStringLiteral("--columns"), QStringLiteral("1=1,2=2,3=3")}
            << QByteArray("987\n3 1 0 9 9 9\n")
            << R"({"rows":2,"columns":3,"pass_mode":"3串1","money_per_multiple":4,"lines":["1:[胜]/2:[平]/3:[负]","1:[胜]/2:[胜]/3:[胜]"]})";
    }

    void loadsAndFormats()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, content);
        QFETCH(QString, json);
        const QString file = writeFile(QStringLiteral("t.txt"), content);
        QVERIFY(!file.isEmpty());
        const KivoctlResult r = kivoctl(QStringList {QStringLiteral("tickets")} + options + QStringList {file});
        QCOMPARE(QString::fromUtf8(r.err), QString());
        QCOMPARE(r.code, 0);
        // Compared as objects, so key order and spacing do not matter, but an extra or missing
        // entry does.
        QCOMPARE(QJsonDocument::fromJson(r.out).object(), QJsonDocument::fromJson(json.toUtf8()).object());
    }

    // The limit is inclusive: a file of exactly MaxTicketFileBytes loads, and one byte more is
    // refused.
    void sizeLimit()
    {
        const QString exact = writeFile(QStringLiteral("exact.txt"), QByteArray(MaxTicketFileBytes, '3'));
        KivoctlResult r = kivoctl({QStringLiteral("tickets"), QStringLiteral("--game"), QStringLiteral("44"), exact});
        QCOMPARE(r.code, 0);
        // The file is a single row of millions of codes, yet only 15 columns are reported.
        QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("columns")).toInt(), 15);

        const QString over = writeFile(QStringLiteral("over.txt"), QByteArray(MaxTicketFileBytes + 1, '3'));
        r = kivoctl({QStringLiteral("tickets"), QStringLiteral("--game"), QStringLiteral("44"), over});
        QCOMPARE(r.code, 1);
        QVERIFY(r.out.isEmpty());
        QVERIFY(QString::fromUtf8(r.err).contains(QStringLiteral("打开文件不能大于10M!")));
    }

    // Contradictory codes or columns end with code 1, an unknown game or option with code 2.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("duplicate code") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                        QStringLiteral("--codes"), QStringLiteral("1=胜,1=平,0=负")}
                                        << 1 << QStringLiteral("上传字符格式有错误,有重复的字符格式!");
        QTest::newRow("empty code") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                    QStringLiteral("--codes"), QStringLiteral("3=胜,=平,0=负")}
                                    << 1 << QStringLiteral("上传字符格式有错误,字符格式不能为空!");
        // 5 and 05 are the same match, so numbers are compared, not their spelling.
        QTest::newRow("repeated match") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                        QStringLiteral("--columns"), QStringLiteral("1=5,2=05")}
                                        << 1 << QStringLiteral("输入的场次有重复!");
        QTest::newRow("unknown game") << QStringList {QStringLiteral("--game"), QStringLiteral("43")} << 2
                                      << QStringLiteral("unknown game");
        // refusals() appends a file here too, so it is the unknown option that gets refused.
        QTest::newRow("missing file") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                      QStringLiteral("--file-is-positional")}
                                      << 2 << QStringLiteral("unknown option");
    }

    void refusals()
    {
        QFETCH(QStringList, options);
        QFETCH(int, code);
        QFETCH(QString, message);
        // The content is valid for game 44, so the refusal must come from the options.
        const QString file = writeFile(QStringLiteral("r.txt"), "3 1 0\n");
        const KivoctlResult r = kivoctl(QStringList {QStringLiteral("tickets")} + options + QStringList {file});
        QCOMPARE(r.code, code);
        QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    }

    // The error has to contain the full path, so that the user can see which file was meant.
    void unreadableFileIsNamed()
    {
        const QString missing = m_dir.filePath(QStringLiteral("nothing-here.txt"));
        const KivoctlResult r
            = kivoctl({QStringLiteral("tickets"), QStringLiteral("--game"), QStringLiteral("44"), missing});
        QCOMPARE(r.code, 1);
        QVERIFY(QString::fromUtf8(r.err).contains(missing));
    }
};

QTEST_GUILESS_MAIN(TestKivoctlTickets)
#include "tst_kivoctl_tickets.moc"
