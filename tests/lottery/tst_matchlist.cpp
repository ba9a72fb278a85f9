/*
 * Checks how match schedules move between objects, the binary stream and JSON text, and how
 * repeated refreshes turn SP changes into trends. The usual input is built by schedule(), which
 * fills a MatchList and writes it with saveMatchList(), so the writer also supplies the reader's
 * input; fixed identification bytes and stored seed files give a reference from outside. The
 * refresh tests hand such streams to a ScheduleRefresher in sequence: the first fills the
 * baseline, later ones are compared with it. A ScriptedPrompter records messages, which tells a
 * quiet success from a reported failure.
 */
#include "MatchJson.h"
#include "MatchList.h"
#include "Prompter.h"
#include "ScheduleRefresher.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Row
{
    int id;
    QString betStr;
};

// Turns the rows into the bytes of a complete stream. With no rows the result still has its
// header, unlike an empty QByteArray, which refresh() takes as nothing to do. Apart from ID, SP
// text and issue, the values are fixed or derived from the ID, so two calls differ just where a
// test wants them to.
QByteArray schedule(const QList<Row>& rows, const QString& issue = QStringLiteral("26001"))
{
    MatchList list;
    list.m_issue = issue;
    list.m_wareID = 44;
    list.m_state = 1;
    // Days with the time of day as the fraction: 0.375 x 24 = 9, so this is 09:00 on 2025-12-15,
    // the text jsonRoundTrip() looks for.
    list.m_beginTime = 46006.375;
    for (const Row& r : rows) {
        auto* item = new MatchRow;
        item->FID = r.id;
        item->m_state = 1;
        item->m_hostTeam = QStringLiteral("主队%1").arg(r.id);
        item->m_visitTeam = QStringLiteral("客队%1").arg(r.id);
        item->m_leagueName = QStringLiteral("英超");
        // 0.8 of a day is 69120 seconds, exactly 19:12:00, so the time can pass through JSON text,
        // which has whole seconds.
        item->m_endSellTime = 46006.8;
        item->setBetStr(r.betStr);
        list.add(item);
    }
    return saveMatchList(list);
}

// The caller varies the SP text of the last match alone. It sits at index 4, hence trend(4,
// option) in the refresh tests, while index 0 stands for a match that must show no change.
QList<Row> fiveMatches(const QString& fifth)
{
    return {{1, QStringLiteral("1.80,3.40,4.20")},
            {2, QStringLiteral("2.05,3.10,3.30")},
            {3, QStringLiteral("1.55,3.90,5.10")},
            {4, QStringLiteral("2.60,3.00,2.55")},
            {5, fifth}};
}

// Collects the names by index, so comparing the result checks their order as well as their
// presence.
QStringList propertyNames(RecordProperties& rtti)
{
    QStringList names;
    for (int i = 0; i < rtti.propertyCount(); ++i)
        names << rtti.propertyName(i);
    return names;
}

} // namespace

// Qt Test runs the private slots; one ending in _data fills the table for the slot of the same
// name, which then runs once per row. The class has no data members, so no test depends on another
// having run.
class TestMatchList : public QObject
{
    Q_OBJECT
private slots:
    void spToText_data()
    {
        QTest::addColumn<QList<float>>("values");
        QTest::addColumn<QString>("text");
        QTest::newRow("three") << QList<float> {1.5f, 2.0f, 3.25f} << QStringLiteral("1.500,2.000,3.250");
        QTest::newRow("two") << QList<float> {2.35f, 12.5f} << QStringLiteral("2.350,12.500");
        QTest::newRow("none") << QList<float> {} << QString();
        QTest::newRow("zero") << QList<float> {0.0f} << QStringLiteral("0.000");
        // Three decimals, rounded: 123.4567 gives 123.457, and 0.0005f, stored slightly above one
        // half of a thousandth, goes up to 0.001.
        QTest::newRow("rounded") << QList<float> {123.4567f, 0.0005f} << QStringLiteral("123.457,0.001");
        // No negative zero: what reads back as 0 is written as 0.
        QTest::newRow("tiny negative") << QList<float> {-0.0004f, -1e-30f} << QStringLiteral("0.000,0.000");
        QTest::newRow("negative zero") << QList<float> {-0.0f} << QStringLiteral("0.000");
        // -0.0006 rounds to -0.001, which is not zero, so here the sign has to stay.
        QTest::newRow("small negative") << QList<float> {-0.0006f, -2.5f} << QStringLiteral("-0.001,-2.500");
    }
    void spToText()
    {
        QFETCH(QList<float>, values);
        QFETCH(QString, text);
        // The :: is needed because the slot has the same name and would hide the function under
        // test.
        QCOMPARE(::spToText(values), text);
    }

    void textToSp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<float>>("values");
        QTest::newRow("three") << QStringLiteral("1.500,2.000,3.250") << QList<float> {1.5f, 2.0f, 3.25f};
        QTest::newRow("empty") << QString() << QList<float> {};
        // Blanks and tabs separate values as commas do, and those at either end must not produce
        // empty items.
        QTest::newRow("blanks split") << QStringLiteral(" 1.5 2\t3 ") << QList<float> {1.5f, 2.0f, 3.0f};
        QTest::newRow("comma and blank") << QStringLiteral("1.5, 2") << QList<float> {1.5f, 2.0f};
        QTest::newRow("quoted") << QStringLiteral("\"1.5\",2") << QList<float> {1.5f, 2.0f};
        QTest::newRow("exponent") << QStringLiteral("2.5e1") << QList<float> {25.0f};
    }
    void textToSp()
    {
        QFETCH(QString, text);
        QFETCH(QList<float>, values);
        QCOMPARE(textToSP(text), values);
    }

    void textToSpErrors_data()
    {
        QTest::addColumn<QString>("text");
        // Nothing between two commas is an error, whereas a wholly empty text is valid and gives
        // an empty list.
        QTest::newRow("empty item") << QStringLiteral("1.5,,2");
        QTest::newRow("trailing comma") << QStringLiteral("1.5,");
        QTest::newRow("word") << QStringLiteral("1.5,abc");
        // The quotes hold 1,5 together as one item, which then fails as a number instead of being
        // split into 1 and 5.
        QTest::newRow("decimal comma in quotes") << QStringLiteral("\"1,5\"");
        QTest::newRow("nan") << QStringLiteral("nan");
        // A float ends near 3.4e38, so this must throw instead of turning into infinity.
        QTest::newRow("too large") << QStringLiteral("1e40");
    }
    void textToSpErrors()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(KivoConvertError, textToSP(text));
    }

    // Setting BetStr by name parses the text into numbers, and reading it formats those numbers
    // again, so 3.2 comes back as 3.200. A text that does not parse throws out of setValue() as
    // well, shown here with PerStr.
    void betStrThroughProperty()
    {
        MatchRow item;
        item.setValue(QStringLiteral("BetStr"), QStringLiteral("2.15,3.2,2.9"));
        QCOMPARE(item.betSP().size(), 3);
        QCOMPARE(item.value(QStringLiteral("BetStr")).toString(), QStringLiteral("2.150,3.200,2.900"));
        QVERIFY_THROWS_EXCEPTION(KivoConvertError, item.setValue(QStringLiteral("PerStr"), QStringLiteral("x")));
    }

    // Setting BetStr, by name or directly, resets the states to one zero byte per SP value, so a
    // state cannot outlive the value it described.
    void spStateZeroedBySettingBetStr()
    {
        MatchTrendRow item;
        item.setValue(QStringLiteral("BetStr"), QStringLiteral("2.15,3.20,2.90"));
        QCOMPARE(item.spState(), QByteArray(3, '\0'));
        // A nonzero state is needed first; without it the check after setBetStr() would pass even
        // if nothing had been reset.
        item.setSpState(1, MatchTrendRow::Fell);
        QCOMPARE(item.spState(1), 2);
        item.setBetStr(QStringLiteral("1.1,1.2,1.3,1.4"));
        QCOMPARE(item.spState(), QByteArray(4, '\0'));
    }

    // Both sets of names come in alphabetical order, and they are not the C++ member names: FID,
    // for example, appears as ID.
    void propertyOrder()
    {
        MatchRow item;
        QCOMPARE(propertyNames(item.properties()),
                 QStringList({u"BetStr"_s, u"CC"_s, u"EndSellTime"_s, u"HostTeam"_s, u"ID"_s, u"InfoUrl"_s, u"Memo"_s,
                              u"PerStr"_s, u"PlayTime"_s, u"RobinName"_s, u"State"_s, u"VisitTeam"_s}));
        MatchTrendList list;
        QCOMPARE(propertyNames(list.properties()),
                 QStringList({u"BeginTime"_s, u"EndTime"_s, u"Issue"_s, u"State"_s, u"WareID"_s}));
    }

    void streamIdentification()
    {
        const QByteArray bytes = schedule({});
        const QByteArray ident = "TovComplexStream V1.0 By Orchidvale.TovMatchItem";
        // 36 characters up to the item class name and 12 for the name itself.
        // failuresShowOneMessage_data() relies on that offset.
        QCOMPARE(ident.size(), 48);
        // Four bytes precede the text; the last of them, 0x30, is 48, the length just checked.
        QCOMPARE(bytes.left(4 + 48), QByteArray("\x06\x01$\x30", 4) + ident);
    }

    void loadMatchList()
    {
        MatchList list;
        ::loadMatchList(schedule({{7, QStringLiteral("1.5,2,3")}}), &list, kivo::classRef<MatchRow>());
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.items(0)->FID, 7);
        QCOMPARE(list.items(0)->m_hostTeam, QStringLiteral("主队7"));
        QCOMPARE(list.items(0)->getBetStr(), QStringLiteral("1.500,2.000,3.000"));
        QCOMPARE(list.m_issue, QStringLiteral("26001"));
        QCOMPARE(list.m_beginTime, 46006.375);
        ::loadMatchList(schedule({}), nullptr, kivo::classRef<MatchRow>()); // no list: nothing happens
    }

    // Trends are addressed by row index and option index: 0 is unchanged, 1 rose, 2 fell. The
    // first refresh supplies the baseline, so it shows no trend.
    void refreshTrends()
    {
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90")))));
        QCOMPARE(refresher.baseline().count(), 5);
        QCOMPARE(refresher.current().count(), 5);
        QCOMPARE(refresher.trend(4, 1), 0);

        // Option 2 of match 5 fell, option 3 rose.
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,2.95,3.05")))));
        QCOMPARE(refresher.trend(4, 0), 0);
        QCOMPARE(refresher.trend(4, 1), 2);
        QCOMPARE(refresher.trend(4, 2), 1);
        QCOMPARE(refresher.trend(0, 1), 0);
        // Against the baseline, not the previous refresh.
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,2.95,3.05")))));
        QCOMPARE(refresher.trend(4, 1), 2);
        // Back at the baseline values the trends clear, although both options moved since the
        // refresh before. The baseline itself still holds the first texts.
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90")))));
        QCOMPARE(refresher.trend(4, 1), 0);
        QCOMPARE(refresher.trend(4, 2), 0);
        QCOMPARE(refresher.baseline().items(4)->getBetStr(), QStringLiteral("2.150,3.100,2.900"));
        QVERIFY(prompter.shown().isEmpty());
    }

    // IDs, not positions, pair a row with its baseline. By position, match 8 with 4,6,8 would be
    // compared with 2,3,4 of match 3 and show three rises.
    void refreshMatchesBaselineById()
    {
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(refresher.refresh(schedule({{3, QStringLiteral("2,3,4")}, {8, QStringLiteral("5,6,7")}})));
        // Rows reordered and a new option the baseline never had.
        QVERIFY(refresher.refresh(schedule({{8, QStringLiteral("4,6,8,9")}, {3, QStringLiteral("2,3,4")}})));
        QCOMPARE(refresher.current().items(0)->FID, 8);
        // Against 5,6,7 the values 4,6,8,9 give fell, same, rose, and 0 for the fourth, which has
        // no counterpart. The explicit length 4 is needed because the bytes contain zeros, where a
        // plain C string would end.
        QCOMPARE(refresher.current().stateItem(0)->spState(), QByteArray("\x02\x00\x01\x00", 4));
        QCOMPARE(refresher.current().stateItem(1)->spState(), QByteArray(3, '\0'));
        // A row index past the end answers 0 and does not fail.
        QCOMPARE(refresher.trend(9, 0), 0);
    }

    // An empty answer, passed as bytes or returned by a provider, counts as success. The rows and
    // trends of the last real refresh stay, and no message appears.
    void emptyStreamLeavesListsAlone()
    {
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90")))));
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,2.95,2.90")))));
        QVERIFY(refresher.refresh(QByteArray()));
        QVERIFY(refresher.refresh([] { return QByteArray(); }));
        QCOMPARE(refresher.current().count(), 5);
        QCOMPARE(refresher.trend(4, 1), 2);
        QVERIFY(prompter.shown().isEmpty());
    }

    void failuresShowOneMessage_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::newRow("garbage") << QByteArray("not a schedule");
        QByteArray wrongClass = schedule({});
        // Skips the 4 leading bytes and the 36 characters before the class name, so its first
        // letter changes and the rest of the header stays intact.
        wrongClass[4 + 36] = 'X'; // identification names another item class
        QTest::newRow("other item class") << wrongClass;
        // The identification is still whole; what must be noticed is the missing end of the data.
        QTest::newRow("truncated") << schedule(fiveMatches(QStringLiteral("1,2,3"))).chopped(3);
    }
    // A good refresh comes first, so that the failing one has a baseline it could damage. Whatever
    // the cause, the result is false, with one and the same message, and the five baseline rows
    // remain.
    void failuresShowOneMessage()
    {
        QFETCH(QByteArray, stream);
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90")))));
        QVERIFY(!refresher.refresh(stream));
        QCOMPARE(prompter.texts(), QStringList {QStringLiteral("更新赛程发生错误!")});
        QCOMPARE(prompter.shown().first().kind, QStringLiteral("info"));
        QCOMPARE(refresher.baseline().count(), 5);
    }

    // A match the first schedule lacked joins the baseline when it first appears, with no trend, and is
    // compared against that from then on.
    void laterMatchJoinsTheBaseline()
    {
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(refresher.refresh(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90")))));
        auto six = fiveMatches(QStringLiteral("2.15,3.10,2.90"));
        six.push_back({99, QStringLiteral("1.50,3.00,5.00")});
        QVERIFY(refresher.refresh(schedule(six)));
        QVERIFY(prompter.shown().isEmpty());
        QCOMPARE(refresher.current().count(), 6);
        QCOMPARE(refresher.baseline().count(), 6);
        QCOMPARE(refresher.current().items(5)->FID, 99);
        for (int option = 0; option < 3; ++option)
            QCOMPARE(refresher.trend(5, option), 0);
        // Compared with 1.50,3.00,5.00 from its first appearance, this gives rose, same, fell.
        six.back().betStr = QStringLiteral("1.60,3.00,4.50");
        QVERIFY(refresher.refresh(schedule(six)));
        QCOMPARE(refresher.trend(5, 0), 1);
        QCOMPARE(refresher.trend(5, 1), 0);
        QCOMPARE(refresher.trend(5, 2), 2);
        QCOMPARE(refresher.baseline().items(5)->getBetStr(), QStringLiteral("1.500,3.000,5.000"));
        QVERIFY(prompter.shown().isEmpty());
    }

    // An exception thrown by the provider stays inside refresh() and ends as false plus the
    // message. The same refresher must work normally on the next call.
    void providerFailureShowsMessage()
    {
        ScriptedPrompter prompter;
        ScheduleRefresher refresher(prompter);
        QVERIFY(!refresher.refresh([]() -> QByteArray { throw KivoException(QStringLiteral("offline")); }));
        QCOMPARE(prompter.lastText(), QStringLiteral("更新赛程发生错误!"));
        QVERIFY(refresher.refresh([] { return schedule({{1, QStringLiteral("1,2,3")}}); }));
        QCOMPARE(refresher.current().count(), 1);
    }

    // Every readable stream of the fuzzing seeds: what is written reads back and writes the same bytes again.
    void seedStreamsWriteAFixedPoint_data()
    {
        QTest::addColumn<QString>("path");
        const QDir seeds(QStringLiteral(KIVO_SOURCE_DIR "/fuzz/corpus/list_stream"));
        const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
        // A missing directory gives an empty name list, which would leave nothing to test; asking
        // for a known seed makes that fail.
        QVERIFY(names.contains(QStringLiteral("negative-zero-sp.bin")));
        for (const QString& name : names)
            QTest::newRow(qPrintable(name)) << seeds.filePath(name);
    }
    void seedStreamsWriteAFixedPoint()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        MatchList list;
        try {
            ::loadMatchList(file.readAll(), &list, kivo::classRef<MatchRow>());
        } catch (const KivoException&) {
            // Rejecting a seed with a KivoException is a valid result; an exception of another
            // type would still fail the test.
            return; // a seed that does not read
        }
        // The comparison starts from this first written form, not from the file, because writing
        // may normalise a value: an SP of -1e-9 becomes 0.000.
        const QByteArray written = saveMatchList(list);
        MatchList again;
        ::loadMatchList(written, &again, kivo::classRef<MatchRow>());
        QCOMPARE(again.count(), list.count());
        QCOMPARE(saveMatchList(again), written);
    }

    // A tiny negative SP reads as itself but is written as zero, the text it reads back as.
    void tinyNegativeSpIsWrittenAsZero()
    {
        QFile file(QStringLiteral(KIVO_SOURCE_DIR "/fuzz/corpus/list_stream/negative-zero-sp.bin"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        // Pins the stored file by size, so a replaced seed shows up here and not as a puzzling SP
        // value below.
        QCOMPARE(input.size(), 156);
        MatchList list;
        ::loadMatchList(input, &list, kivo::classRef<MatchRow>());
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.items(0)->perSP(), QList<float> {-1e-9f});
        QCOMPARE(list.items(0)->getPerStr(), QStringLiteral("0.000"));
        MatchList again;
        ::loadMatchList(saveMatchList(list), &again, kivo::classRef<MatchRow>());
        QCOMPARE(again.items(0)->getPerStr(), QStringLiteral("0.000"));
        QCOMPARE(saveMatchList(again), saveMatchList(list));
    }

    // Compares both ways: the list read from JSON must give the same stream, and writing it as
    // JSON again must give the same text. Team names appear as plain UTF-8, and times as readable
    // dates.
    void jsonRoundTrip()
    {
        MatchList list;
        ::loadMatchList(schedule(fiveMatches(QStringLiteral("2.15,3.10,2.90"))), &list, kivo::classRef<MatchRow>());
        const QByteArray json = kivo::matchListToJsonText(list);
        QVERIFY(json.contains("\"HostTeam\": \"主队1\""));
        QVERIFY(json.indexOf("\"Issue\"") < json.indexOf("\"WareID\""));
        QVERIFY(json.contains("\"BeginTime\": \"2025-12-15 09:00:00\""));
        MatchList back;
        kivo::matchListFromJsonText(json, back);
        QCOMPARE(saveMatchList(back), saveMatchList(list));
        QCOMPARE(kivo::matchListToJsonText(back), json);
    }

    void dayCountText_data()
    {
        QTest::addColumn<double>("days");
        QTest::addColumn<QString>("text");
        QTest::newRow("epoch") << 0.0 << QStringLiteral("1899-12-30 00:00:00");
        QTest::newRow("noon") << 46006.5 << QStringLiteral("2025-12-15 12:00:00");
        // 59.6 seconds round to 60, which has to carry into the minute and not print as second 60.
        // The next row carries the same way into the following day.
        QTest::newRow("rounded up") << 46006.0 + 59.6 / 86400 << QStringLiteral("2025-12-15 00:01:00");
        QTest::newRow("last second of day") << 46006.0 + 86399.7 / 86400 << QStringLiteral("2025-12-16 00:00:00");
        // Below zero the whole part picks the day and the fraction still counts forward from its
        // midnight: -1 is 1899-12-29 and .25 is 06:00. Plain subtraction would give 18:00 on the
        // 28th.
        QTest::newRow("before epoch") << -1.25 << QStringLiteral("1899-12-29 06:00:00");
    }
    void dayCountText()
    {
        QFETCH(double, days);
        QFETCH(QString, text);
        QCOMPARE(kivo::dayCountToText(days), text);
        // Text to number and back must give the same text; the number itself may differ from the
        // input, since the text has whole seconds.
        QCOMPARE(kivo::dayCountToText(kivo::textToDayCount(text)), text);
    }

    void jsonErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        // Left open after "matches": so that a row can append its own array and closing brace. The
        // row text below likewise ends before BetStr.
        const QByteArray head = R"({"Issue":"1","WareID":44,"BeginTime":"2025-12-15 09:00:00",)"
                                R"("EndTime":"2025-12-15 22:00:00","State":1,"matches":)";
        const QByteArray row = R"({"ID":1,"RobinName":"英超","HostTeam":"a","VisitTeam":"b","InfoUrl":"",)"
                               R"("Memo":"","PerStr":"","State":1,"CC":0,"PlayTime":"2025-12-15 20:00:00",)"
                               R"("EndSellTime":"2025-12-15 19:50:00",)";
        QTest::newRow("not json") << QByteArray("{") << QStringLiteral("invalid JSON");
        QTest::newRow("missing matches") << QByteArray(R"({"Issue":"1"})") << QStringLiteral("WareID: missing");
        QTest::newRow("bad date") << QByteArray(head + "[]}").replace("09:00:00", "9h") << QStringLiteral("BeginTime");
        // The message must carry the path with the row index, so that a bad value can be found in
        // a long file.
        QTest::newRow("bad sp") << QByteArray(head + "[" + row + R"("BetStr":"1,x"}]})")
                                << QStringLiteral("matches[0].BetStr");
        // An ID of 1.5 must be refused and not cut to 1. BetStr is valid here, leaving the ID as
        // the one wrong value.
        QTest::newRow("fraction id")
            << QByteArray(head + "[" + row + R"("BetStr":"1"}]})").replace("\"ID\":1", "\"ID\":1.5")
            << QStringLiteral("matches[0].ID");
    }
    void jsonErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        MatchList list;
        try {
            kivo::matchListFromJsonText(json, list);
            // Reached when nothing was thrown, which means the bad input was accepted.
            QFAIL("expected an exception");
        } catch (const KivoException& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
    }
};

// Runs the tests without an application object; the moc include below is needed because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestMatchList)
#include "tst_matchlist.moc"
