/*
 * Tests the prize figures that the bets command adds when it gets a schedule with SP values. Each
 * test writes a small schedule stream into a temporary directory, passes its path to kivoctl and
 * checks the lowest and highest prize, overall and by number of hits. A small slip is checked
 * against figures worked out by hand, and a slip with 60 matches against its own bet count. The
 * error rows cover a bad rate and schedules that are missing or too short.
 */
#include "KivoctlRun.h"
#include "MatchList.h"
#include "PrizeRule.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A game-44 schedule stream: match i gets the SP texts sp[i - 1] for 胜, 平, 负.
QString writeSchedule(const QTemporaryDir& dir, const QList<QStringList>& sp)
{
    // Every call writes the same file name, so a new schedule replaces the one before. An empty
    // path means that the file could not be written.
    MatchList list;
    list.m_issue = QStringLiteral("26001");
    list.m_wareID = 44;
    for (qsizetype i = 0; i < sp.size(); ++i) {
        auto* match = new MatchRow();
        // Match numbers start at 1 while the list index starts at 0, so the SP texts at index 0
        // belong to match 1 of the bet content.
        match->FID = static_cast<int>(i) + 1;
        match->m_state = 1;
        match->setBetStr(sp.at(i).join(u','));
        list.add(match);
    }
    const QString path = dir.filePath(QStringLiteral("schedule.bin"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(saveMatchList(list)) < 0)
        return {};
    return path;
}

// The options that the example slip does not pick all have SP 1.00, so the expected prizes come
// only from 2.10, 3.20, 1.85, 1.50 and 4.00.
const QList<QStringList> exampleSp = {{QStringLiteral("2.10"), QStringLiteral("3.20"), QStringLiteral("1.00")},
                                      {QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("1.85")},
                                      {QStringLiteral("1.50"), QStringLiteral("1.00"), QStringLiteral("4.00")}};
const QString exampleContent = QStringLiteral("1:[胜,平]/2:[负]/3:[胜,负]");

} // namespace

class TestKivoctlPrize : public QObject
{
    Q_OBJECT

private slots:
    void range_data();
    void range();
    void sixtyMatchesEveryMode();
    void errors_data();
    void errors();

private:
    // The directory lives as long as the test object and is removed with it, so schedule paths
    // stay valid through a whole test.
    QTemporaryDir m_dir;
};

void TestKivoctlPrize::range_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("modes");
    // The type is QJsonValue because a prize is a text such as "3.60" or, without bets, JSON null.
    QTest::addColumn<QJsonValue>("min");
    QTest::addColumn<QJsonValue>("max");
    QTest::addColumn<QByteArray>("byHits");
    // With these two modes at least two lines must hit to win anything, so the rows by hits start
    // at 2. The highest prize comes from 3.20, 1.85 and 4.00: 5.92 + 12.8 + 7.4 + 23.68 = 49.8.
    // Amounts are cut to the fen, not rounded, and only after adding up: 15.6375 x 1.3 = 20.32875
    // gives 20.32, while cutting each of the four bets first would give 20.31.
    const QStringList both {QStringLiteral("2串1"), QStringLiteral("3串1")};
    // 2 x 0.65 x 1.5 x 1.85 = 3.6075 and 2 x 0.65 x 49.8 = 64.74 (the architecture notes' example). Two hits:
    // at most 3.20 x 4.00 = 12.8, so 16.64; three hits: at least 9.81 + 5.8275 = 15.6375, so 20.32.
    QTest::newRow("default rate") << QStringList {} << both << QJsonValue(QStringLiteral("3.60"))
                                  << QJsonValue(QStringLiteral("64.74"))
                                  << QByteArray(R"([{"hits":2,"max":"16.64","min":"3.60"},)"
                                                R"({"hits":3,"max":"64.74","min":"20.32"}])");
    // 6 x 0.69 = 4.14 times 2.775, 12.8, 15.6375 and 49.8.
    QTest::newRow("rate and multiple") << QStringList {QStringLiteral("--return-rate"), QStringLiteral("0.69"),
                                                       QStringLiteral("--multiple"), QStringLiteral("3")}
                                       << both << QJsonValue(QStringLiteral("11.48"))
                                       << QJsonValue(QStringLiteral("206.17"))
                                       << QByteArray(R"([{"hits":2,"max":"52.99","min":"11.48"},)"
                                                     R"({"hits":3,"max":"206.17","min":"64.73"}])");
    // Without a mode there is nothing to win: the prizes are null rather than zero, and the list
    // by hits is empty.
    QTest::newRow("no bets") << QStringList {} << QStringList {} << QJsonValue(QJsonValue::Null)
                             << QJsonValue(QJsonValue::Null) << QByteArray("[]");
}

void TestKivoctlPrize::range()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, modes);
    QFETCH(QJsonValue, min);
    QFETCH(QJsonValue, max);
    QFETCH(QByteArray, byHits);
    const QString schedule = writeSchedule(m_dir, exampleSp);
    QVERIFY(!schedule.isEmpty());
    const KivoctlResult r = kivoctl(QStringList {QStringLiteral("bets"), QStringLiteral("--game"), QStringLiteral("44"),
                                                 QStringLiteral("--schedule"), schedule}
                                    + options + QStringList {exampleContent} + modes);
    QCOMPARE(r.code, 0);
    const QJsonObject got = QJsonDocument::fromJson(r.out).object();
    QCOMPARE(got.value(QStringLiteral("prize_min")), min);
    QCOMPARE(got.value(QStringLiteral("prize_max")), max);
    // Rebuilding the array from the parsed value sorts the keys of each object, which is why the
    // expected bytes have "max" before "min" although the command prints "min" first.
    QCOMPARE(QJsonDocument(got.value(QStringLiteral("prize_by_hits")).toArray()).toJson(QJsonDocument::Compact),
             byHits);
    // The new keys come last, after the count's (the object above lists its keys sorted).
    QVERIFY(r.out.indexOf("\"check\"") < r.out.indexOf("\"prize_min\""));
    QVERIFY(r.out.indexOf("\"prize_max\"") < r.out.indexOf("\"prize_by_hits\""));
}

void TestKivoctlPrize::sixtyMatchesEveryMode()
{
    // Every option of 60 matches at SP 1: every outcome hits every line, and the winning bets are exactly the
    // bets of the slip with one option per line, each paying 2 x 0.65. So both figures are 1.30 yuan times the
    // count of that slip (the count tells the two roads apart if either is wrong).
    const QString schedule = writeSchedule(
        m_dir, QList<QStringList>(60, {QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("1.00")}));
    QVERIFY(!schedule.isEmpty());
    QStringList every;
    QStringList single;
    for (int i = 1; i <= 60; ++i) {
        every << QStringLiteral("%1:[胜,平,负]").arg(i);
        // Which option is picked makes no difference, as all have SP 1.00; only having one per
        // line matters.
        single << QStringLiteral("%1:[平]").arg(i);
    }
    QStringList modes {
        QStringLiteral("单关"),  QStringLiteral("2串3"),  QStringLiteral("3串4"),  QStringLiteral("3串7"),
        QStringLiteral("4串5"),  QStringLiteral("4串11"), QStringLiteral("4串15"), QStringLiteral("5串6"),
        QStringLiteral("5串16"), QStringLiteral("5串26"), QStringLiteral("5串31"), QStringLiteral("6串7"),
        QStringLiteral("6串22"), QStringLiteral("6串42"), QStringLiteral("6串57"), QStringLiteral("6串63")};
    for (int m = 2; m <= 15; ++m)
        modes << QStringLiteral("%1串1").arg(m);
    const QStringList game {QStringLiteral("bets"), QStringLiteral("--game"), QStringLiteral("44")};
    // This first run has no schedule and serves only to get the count of bets that the prize is
    // derived from.
    const KivoctlResult count = kivoctl(game + QStringList {single.join(u'/')} + modes);
    QCOMPARE(count.code, 0);
    // The 9 is the length of the searched text, quotes, colon and space included, so the number
    // starts there and runs to the next comma. It is cut from the text because a JSON reader would
    // round it.
    const qsizetype at = count.out.indexOf("\"chips\": ") + 9;
    const QByteArray chipsText = count.out.mid(at, count.out.indexOf(',', at) - at);
    // A failed search would leave some short or odd piece of text; the length check stops the test
    // before that is turned into a number.
    QVERIFY(chipsText.size() > 10);
    // Each bet pays 130 fen, so the product stays a whole number and no rounding enters the
    // expected text.
    const QString expected = kivo::fenToDecimalText(kivo::BigInt(chipsText.toStdString()) * 130);

    const KivoctlResult r
        = kivoctl(game + QStringList {QStringLiteral("--schedule"), schedule, every.join(u'/')} + modes);
    QCOMPARE(r.code, 0);
    // The count is the same as in the slip test with multiple 99: neither the multiple nor the
    // schedule changes the chips.
    QVERIFY(r.out.contains("\"chips\": 855288729953095373334,"));
    QVERIFY(r.out.contains(QStringLiteral("\"prize_min\": \"%1\"").arg(expected).toUtf8()));
    QVERIFY(r.out.contains(QStringLiteral("\"prize_max\": \"%1\"").arg(expected).toUtf8()));
    // No line can miss: one row, all 60 hit.
    QVERIFY(r.out.contains(QStringLiteral("\"prize_by_hits\": [{\"hits\": 60, \"min\": \"%1\", \"max\": \"%1\"}]")
                               .arg(expected)
                               .toUtf8()));
}

void TestKivoctlPrize::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // A rate without a schedule is wrong usage and gives 2; the rows below have a proper command
    // line but bad content, and give 1.
    QTest::newRow("rate without schedule") << QStringList {QStringLiteral("--return-rate"), QStringLiteral("0.65")} << 2
                                           << QStringLiteral("--return-rate needs --schedule");
    QTest::newRow("bad rate") << QStringList {QStringLiteral("--schedule"), QStringLiteral("@"),
                                              QStringLiteral("--return-rate"), QStringLiteral("65%")}
                              << 1 << QStringLiteral("plain decimal");
    QTest::newRow("missing file") << QStringList {QStringLiteral("--schedule"), QStringLiteral("/nonexistent/x.bin")}
                                  << 1 << QStringLiteral("cannot open /nonexistent/x.bin");
    // The slip bets on match 3, while the short schedule ends with match 2. The run must fail even
    // though 2串1 could be formed from the first two matches alone.
    QTest::newRow("match not in schedule")
        << QStringList {QStringLiteral("--schedule"), QStringLiteral("@short")} << 1 << QStringLiteral("lacks a match");
}

void TestKivoctlPrize::errors()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    // "@" names the example schedule, "@short" one without match 3.
    for (QString& arg : args) {
        // The placeholders are replaced here, for the current row only. Both schedules go to the
        // same file, so writing them while the table is built would leave just the last one for
        // all rows.
        if (arg == QStringLiteral("@"))
            arg = writeSchedule(m_dir, exampleSp);
        else if (arg == QStringLiteral("@short"))
            arg = writeSchedule(m_dir, exampleSp.mid(0, 2));
    }
    const KivoctlResult r = kivoctl(QStringList {QStringLiteral("bets"), QStringLiteral("--game"), QStringLiteral("44")}
                                    + args + QStringList {exampleContent, QStringLiteral("2串1")});
    QCOMPARE(r.code, code);
    // The slip itself is valid, but its count must not be printed when the prize part fails.
    QVERIFY(r.out.isEmpty());
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
}

QTEST_APPLESS_MAIN(TestKivoctlPrize)
#include "tst_kivoctl_prize.moc"
