// kivoctl sp-history: a client's SP recording as JSON, for support.

#include "Clock.h"
#include "KivoctlRun.h"
#include "MatchList.h"
#include "ScriptedSchedule.h"
#include "SpHistoryStore.h"

#include <QTemporaryDir>
#include <QTest>

// The recording is written once in initTestCase() and then only read: prints() passes m_file to
// kivoctl with different filters, while refuses() brings its own arguments.
class TestKivoctlSpHistory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void prints_data();
    void prints();
    void refuses_data();
    void refuses();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

// Records two schedules of game 44 and one of game 46 at times set by hand, so that the expected
// JSON can hold exact timestamps.
void TestKivoctlSpHistory::initTestCase()
{
    m_file = SpHistoryStore::fileNameIn(m_dir.path());
    // The clock is declared before the store, which gets its address, so it also outlives the
    // store. Both are local and gone before a test opens the file with kivoctl.
    ManualClock clock(QDateTime(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC));
    SpHistoryStore store(m_file, &clock);
    store.recordSchedule(
        44,
        *scriptedSchedule(QStringLiteral("26121"),
                          {{1, QStringLiteral("1.85,3.10,4.00")}, {2, QStringLiteral("2.50,3.00,2.70")}}));
    // 61500 ms is one minute and 1.5 seconds, so what follows is stamped 12:01:01.500.
    clock.advance(61500);
    // For match 1 the first and third values change, 1.85 to 1.80 and 4.00 to 4.15; the second one
    // and the whole of match 2 stay the same.
    store.recordSchedule(
        44,
        *scriptedSchedule(QStringLiteral("26121"),
                          {{1, QStringLiteral("1.80,3.10,4.15")}, {2, QStringLiteral("2.50,3.00,2.70")}}));
    // Game 46 has four options. Its only recording comes after the clock moved, so its values
    // carry the later time.
    store.recordSchedule(46, *scriptedSchedule(QStringLiteral("26122"), {{1, QStringLiteral("3.90,3.60,5.20,4.10")}}));
}

void TestKivoctlSpHistory::prints_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QString>("expected");
    // 胜 and 负 list two values, but 平 only one, because a value that did not change is not recorded
    // again. Numbers print without trailing zeros: 1.80 becomes 1.8 and 4.00 becomes 4.
    const QString match1 = QStringLiteral(
        "    {\"game\": 44, \"issue\": \"26121\", \"match\": 1, \"options\": [\n"
        "      {\"option\": 0, \"title\": \"胜\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": 1.85}, "
        "{\"time\": \"2026-12-15T12:01:01.500Z\", \"sp\": 1.8}]},\n"
        "      {\"option\": 1, \"title\": \"平\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": "
        "3.1}]},\n"
        "      {\"option\": 2, \"title\": \"负\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": 4}, "
        "{\"time\": \"2026-12-15T12:01:01.500Z\", \"sp\": 4.15}]}\n"
        "    ]}");
    // Recorded twice with equal values, so each option keeps only the first time.
    const QString match2 = QStringLiteral(
        "    {\"game\": 44, \"issue\": \"26121\", \"match\": 2, \"options\": [\n"
        "      {\"option\": 0, \"title\": \"胜\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": "
        "2.5}]},\n"
        "      {\"option\": 1, \"title\": \"平\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": 3}]},\n"
        "      {\"option\": 2, \"title\": \"负\", \"values\": [{\"time\": \"2026-12-15T12:00:00.000Z\", \"sp\": "
        "2.7}]}\n"
        "    ]}");
    const QString game46 = QStringLiteral("    {\"game\": 46, \"issue\": \"26122\", \"match\": 1, \"options\": [\n"
                                          "      {\"option\": 0, \"title\": \"上+单\", \"values\": [{\"time\": "
                                          "\"2026-12-15T12:01:01.500Z\", \"sp\": 3.9}]},\n"
                                          "      {\"option\": 1, \"title\": \"上+双\", \"values\": [{\"time\": "
                                          "\"2026-12-15T12:01:01.500Z\", \"sp\": 3.6}]},\n"
                                          "      {\"option\": 2, \"title\": \"下+单\", \"values\": [{\"time\": "
                                          "\"2026-12-15T12:01:01.500Z\", \"sp\": 5.2}]},\n"
                                          "      {\"option\": 3, \"title\": \"下+双\", \"values\": [{\"time\": "
                                          "\"2026-12-15T12:01:01.500Z\", \"sp\": 4.1}]}\n"
                                          "    ]}");
    // Wraps the blocks in the outer object, with a comma and a line break between them. An empty
    // result prints as [] on one line, so its row below spells out the text itself.
    const auto doc = [](const QStringList& matches) {
        return QStringLiteral("{\n  \"matches\": [\n") + matches.join(QStringLiteral(",\n"))
            + QStringLiteral("\n  ]\n}\n");
    };
    // The order is part of the expectation: game 44 with matches 1 and 2, then game 46.
    QTest::newRow("everything") << QStringList() << doc({match1, match2, game46});
    QTest::newRow("one issue") << QStringList {QStringLiteral("--issue"), QStringLiteral("26121")}
                               << doc({match1, match2});
    // --match alone filters across games and issues, so match 1 of both games appears.
    QTest::newRow("one match") << QStringList {QStringLiteral("--match"), QStringLiteral("1")} << doc({match1, game46});
    QTest::newRow("issue and match") << QStringList {QStringLiteral("--issue"), QStringLiteral("26121"),
                                                     QStringLiteral("--match"), QStringLiteral("2")}
                                     << doc({match2});
    // An issue that was never recorded is not an error: the list is empty and the exit code stays
    // 0.
    QTest::newRow("nothing recorded") << QStringList {QStringLiteral("--issue"), QStringLiteral("99999")}
                                      << QStringLiteral("{\n  \"matches\": []\n}\n");
}

// Compares the text, not parsed JSON, so that indentation, key order and number format are checked
// as well.
void TestKivoctlSpHistory::prints()
{
    QFETCH(QStringList, filter);
    QFETCH(QString, expected);
    const KivoctlResult r
        = kivoctl(QStringList {QStringLiteral("sp-history"), QStringLiteral("--db"), m_file} + filter);
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromUtf8(r.out), expected);
    QVERIFY(r.err.isEmpty());
}

// Code 2 stands for wrong arguments, code 1 for arguments that are fine but name a file that is
// not there.
void TestKivoctlSpHistory::refuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList() << 2 << QStringLiteral("--db is required");
    // The wording of the number is refused as a usage error, whatever --db names.
    QTest::newRow("bad match") << QStringList {QStringLiteral("--db"), QStringLiteral("x"), QStringLiteral("--match"),
                                               QStringLiteral("one")}
                               << 2 << QStringLiteral("--match needs a match number");
    QTest::newRow("missing file") << QStringList {QStringLiteral("--db"), QStringLiteral("/nonexistent/sp.sqlite")} << 1
                                  << QStringLiteral("no such file: /nonexistent/sp.sqlite");
}

void TestKivoctlSpHistory::refuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    const KivoctlResult r = kivoctl(QStringList {QStringLiteral("sp-history")} + args);
    QCOMPARE(r.code, code);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // Nothing may reach stdout on a refusal, so a script reading the JSON never gets half a
    // document.
    QVERIFY(r.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestKivoctlSpHistory)
#include "tst_kivoctl_sphistory.moc"
