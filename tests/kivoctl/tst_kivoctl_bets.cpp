/*
 * Runs the kivoctl program's bets command as a child process and checks the slip summary it prints
 * as JSON, and the exit code and error text when it refuses its input. The two table-driven tests
 * take their rows from a data function that Qt Test calls first, then run once per row. Each run
 * prefixes the row's arguments with the command name. A further test drives the counts past 64
 * bits and therefore looks at the raw text instead of parsed numbers.
 */
#include "KivoctlRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

using Result = KivoctlResult;

// A value that is not an array gives an empty list, and an element that is not a string gives an
// empty string, so a wrong shape shows up as a list mismatch in the caller.
QStringList strings(const QJsonValue& value)
{
    QStringList out;
    for (const QJsonValue& v : value.toArray())
        out << v.toString();
    return out;
}

// Every mode game 44 offers for 15 or more lines, in set order.
QStringList allHandicapResultModes()
{
    QStringList modes
        = {QStringLiteral("单关"),  QStringLiteral("2串3"),  QStringLiteral("3串4"),  QStringLiteral("3串7"),
           QStringLiteral("4串5"),  QStringLiteral("4串11"), QStringLiteral("4串15"), QStringLiteral("5串6"),
           QStringLiteral("5串16"), QStringLiteral("5串26"), QStringLiteral("5串31"), QStringLiteral("6串7"),
           QStringLiteral("6串22"), QStringLiteral("6串42"), QStringLiteral("6串57"), QStringLiteral("6串63")};
    // The plain m串1 modes come after the combined ones, as in the offered list of the first row
    // below: 单关, 2串3, 2串1. The comparison with "offered" depends on this order.
    for (int m = 2; m <= 15; ++m)
        modes << QStringLiteral("%1串1").arg(m);
    return modes;
}

} // namespace

class TestKivoctlBets : public QObject
{
    Q_OBJECT

private slots:
    void slips_data();
    void slips();
    void sixtyMatchesEveryMode();
    void errors_data();
    void errors();
};

void TestKivoctlBets::slips_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("json");

    // The lines are given as 2 then 1, and the bet text must come back sorted by match number. One
    // option times two options is 2 chips, and 2 chips x 2 yuan x multiple 3 is 12. The multiple
    // raises the money but not the chips.
    QTest::newRow("worked example x3")
        << QStringList {QStringLiteral("--game"),           QStringLiteral("44"),
                        QStringLiteral("--multiple"),       QStringLiteral("3"),
                        QStringLiteral("2:[负]/1:[胜,平]"), QStringLiteral("2串1")}
        << QStringLiteral(R"({"lines": 2, "bankers": 0, "options": 3, "offered": ["单关", "2串3", "2串1"],
            "modes": ["2串1"], "chips": 2, "money": 12, "tickets": 1, "pre_end_minutes": 15,
            "bet_text": "\"1:[胜,平]/2:[负]；2串1\",1,15", "check": "ok"})");
    // The @ marks match 5 as a banker, which has to be in every combination. 3串1 gives 2 x 1 x 1 =
    // 2 chips on one ticket; 2串1 gives only 1+5 (2 chips) and 5+7 (1 chip) on two tickets. That
    // makes 5 chips and 3 tickets, the pair 1+7 being left out. With the banker, 单关 and the
    // combined modes are no longer offered.
    QTest::newRow("banker") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                            QStringLiteral("1:[胜,平]/@5:[负]/7:[平]"), QStringLiteral("3串1"),
                                            QStringLiteral("2串1")}
                            << QStringLiteral(R"({"lines": 3, "bankers": 1, "options": 4, "offered": ["2串1", "3串1"],
            "modes": ["3串1", "2串1"], "chips": 5, "money": 10, "tickets": 3, "pre_end_minutes": 15,
            "bet_text": "\"1:[胜,平]/@5:[负]/7:[平]；3串1\",\"1:[胜,平]/@5:[负]/7:[平]；2串1\",3,15",
            "check": "ok"})");
    // With three lines and no banker, 2串1 is reported as 二关 and counts as a single ticket, though
    // it covers three pairs: 2 x 1 + 2 x 1 + 1 x 1 = 5 chips. The bet text carries the translated
    // name too.
    QTest::newRow("translated") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                QStringLiteral("1:[胜,平]/2:[负]/3:[胜]"), QStringLiteral("2串1")}
                                << QStringLiteral(R"({"lines": 3, "bankers": 0, "options": 4,
            "offered": ["单关", "2串3", "3串4", "3串7", "2串1", "3串1"], "modes": ["二关"], "chips": 5, "money": 10,
            "tickets": 1, "pre_end_minutes": 15, "bet_text": "\"1:[胜,平]/2:[负]/3:[胜]；二关\",1,15",
            "check": "ok"})");
    // A slip without a mode is still a successful run: the exit code stays 0, the counts are zero
    // and the reason stands in "check". The option 3:1 also shows that a colon inside the brackets
    // does not end the match number.
    QTest::newRow("game 47, no mode")
        << QStringList {QStringLiteral("--game"), QStringLiteral("47"), QStringLiteral("7:[3:1,胜其他]/9:[0:0]")}
        << QStringLiteral(R"({"lines": 2, "bankers": 0, "options": 3, "offered": ["单关", "2串3", "2串1"],
            "modes": [], "chips": 0, "money": 0, "tickets": 0, "pre_end_minutes": 0, "bet_text": "0,0",
            "check": "没有选择过关方式,请选择过关方式!"})");
}

void TestKivoctlBets::slips()
{
    QFETCH(QStringList, args);
    QFETCH(QString, json);
    const Result r = kivoctl(QStringList {QStringLiteral("bets")} + args);
    // A hang or crash leaves the code at -1, so this check also covers those.
    QCOMPARE(r.code, 0);
    QVERIFY(r.err.isEmpty());
    QJsonParseError error;
    const QJsonObject got = QJsonDocument::fromJson(r.out, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject want = QJsonDocument::fromJson(json.toUtf8()).object();
    // A typing error in a row's expected JSON would parse to an empty object; this stops the test
    // there instead of comparing against nothing.
    QVERIFY(!want.isEmpty());
    // Comparing the key lists first catches a field that is missing or extra; the loop then names
    // the key whose value differs.
    QCOMPARE(got.keys(), want.keys());
    for (const QString& key : want.keys())
        QVERIFY2(got.value(key) == want.value(key), qPrintable(key));
    // Keys come in a fixed order.
    QVERIFY(r.out.indexOf("\"lines\"") < r.out.indexOf("\"check\""));
}

void TestKivoctlBets::sixtyMatchesEveryMode()
{
    QStringList lines;
    for (int i = 1; i <= 60; ++i)
        lines << QStringLiteral("%1:[胜,平,负]").arg(i);
    const Result r = kivoctl(QStringList {QStringLiteral("bets"), QStringLiteral("--game"), QStringLiteral("44"),
                                          QStringLiteral("--multiple"), QStringLiteral("99"), lines.join(u'/')}
                             + allHandicapResultModes());
    // The slip breaks the stake limit, yet the command succeeds, because the limit is reported
    // through "check" and not through the exit code.
    QCOMPARE(r.code, 0);
    // Exact integers beyond 64 bits (a JSON reader would round them, so the text is compared).
    QVERIFY(r.out.contains("\"chips\": 855288729953095373334,"));
    // This is chips x 2 yuan x 99. The comma in each searched text ends the number, so a longer
    // number with the same leading digits would not match.
    QVERIFY(r.out.contains("\"money\": 169347168530712883920132,"));
    QVERIFY(r.out.contains("\"tickets\": 77542361985906,"));
    const QJsonObject got = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(strings(got.value(QStringLiteral("offered"))), allHandicapResultModes());
    QCOMPARE(got.value(QStringLiteral("check")).toString(), QStringLiteral("单注投注不能超过2万元!"));
    QCOMPARE(got.value(QStringLiteral("options")).toInt(), 180);
}

void TestKivoctlBets::errors_data()
{
    // Exit code 1 goes with a bad value and 2 with a missing --game. The message column holds only
    // a part of the expected error text.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");

    QTest::newRow("unknown title") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                   QStringLiteral("1:[赢]")}
                                   << 1 << QStringLiteral("unknown option title '赢'");
    // Together with the next row this probes both ends of the range 1..60, one step outside each.
    QTest::newRow("match 0") << QStringList {QStringLiteral("--game"), QStringLiteral("44"), QStringLiteral("0:[胜]")}
                             << 1 << QStringLiteral("match number 0 outside 1..60");
    QTest::newRow("match 61") << QStringList {QStringLiteral("--game"), QStringLiteral("45"), QStringLiteral("61:[0]")}
                              << 1 << QStringLiteral("match number 61 outside 1..60");
    QTest::newRow("unknown game") << QStringList {QStringLiteral("--game"), QStringLiteral("43"),
                                                  QStringLiteral("1:[胜]")}
                                  << 1 << QStringLiteral("not support Lottoid");
    // The slip has a banker on match 2, and 单关 is not among the modes offered then, as the
    // "banker" row above also shows.
    QTest::newRow("mode not offered") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                      QStringLiteral("1:[胜]/@2:[负]"), QStringLiteral("单关")}
                                      << 1 << QStringLiteral("not offered");
    QTest::newRow("mode without digits") << QStringList {QStringLiteral("--game"), QStringLiteral("47"),
                                                         QStringLiteral("1:[0:0]"), QStringLiteral("单场比分")}
                                         << 1 << QStringLiteral("not offered");
    QTest::newRow("bad multiple") << QStringList {QStringLiteral("--game"), QStringLiteral("44"),
                                                  QStringLiteral("--multiple"), QStringLiteral("0"),
                                                  QStringLiteral("1:[胜]")}
                                  << 1 << QStringLiteral("multiple");
    QTest::newRow("bad line") << QStringList {QStringLiteral("--game"), QStringLiteral("44"), QStringLiteral("1-[胜]")}
                              << 1 << QStringLiteral("bad bet line");
    QTest::newRow("no game") << QStringList {QStringLiteral("1:[胜]")} << 2 << QStringLiteral("--game");
}

void TestKivoctlBets::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const Result r = kivoctl(QStringList {QStringLiteral("bets")} + args);
    QCOMPARE(r.code, code);
    // Standard output must stay empty on failure, so that a caller never gets half a result.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

// No application object is created. The tests only wait for child processes with blocking calls,
// which need no event loop. The .moc file is included because the Q_OBJECT class is defined in
// this source file.
QTEST_APPLESS_MAIN(TestKivoctlBets)
#include "tst_kivoctl_bets.moc"
