/*
 * Pins down the five built-in games and the pass modes that can be offered for a slip. The game
 * tests look each game up by id and compare its fields, its caption and its rebuilt config text
 * with fixed tables. The mode tests build a pass mode set, attach slip lines made by addLines(),
 * and compare the offered names in order. Mode names are plain strings whose leading part gives
 * the number of matches, so the texts in the tables are themselves part of what is tested.
 */
#include "Games.h"

#include <QTest>

namespace {

void addLines(SlipLines& orders, int count, int bankers)
{
    orders.clear();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<SlipLine>();
        item->setID(i + 1);
        item->setOrderMemo(QStringLiteral("胜"));
        item->setFixed(i < bankers);
        orders.add(std::move(item));
    }
}

// Table rows carry a short string, and each run builds a fresh set from it, so no attached lines
// carry over between rows. Anything but spf and sxp, bf included, falls through to the three-match
// set; a mistyped kind would do so too.
std::unique_ptr<PassModeSet> betPassOf(const QString& kind)
{
    if (kind == QStringLiteral("spf"))
        return std::make_unique<HandicapResultPassModes>();
    if (kind == QStringLiteral("sxp"))
        return std::make_unique<SixMatchPassModes>();
    return std::make_unique<ThreeMatchPassModes>();
}

// Keeps the expected lists readable as one blank-separated string. The bytes are decoded as UTF-8,
// so the literals must be compiled in that encoding.
QStringList modes(const char* text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestGames : public QObject
{
    Q_OBJECT
private slots:
    // Titles and codes are parallel lists joined by position, and they need not look alike: in
    // game 45 the title 7+ has the code 7, and in game 47 the title at index 10, 平其他, has the code
    // A. Moving an entry in one list alone would pair titles with the wrong codes.
    void gameDefinitions_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("titles");
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("optionCount");
        QTest::newRow("44") << 44 << QStringLiteral("TOVLottoDcSpf") << QStringLiteral("单场胜平负")
                            << QStringLiteral("让球胜平负") << QStringLiteral("胜,平,负") << QStringLiteral("3,1,0")
                            << 3;
        QTest::newRow("45") << 45 << QStringLiteral("TOVLottoDcjqs") << QStringLiteral("总进球数")
                            << QStringLiteral("进球数") << QStringLiteral("0,1,2,3,4,5,6,7+")
                            << QStringLiteral("0,1,2,3,4,5,6,7") << 8;
        QTest::newRow("46") << 46 << QStringLiteral("TOVLottoDcSxp") << QStringLiteral("上下单双")
                            << QStringLiteral("上下单双") << QStringLiteral("上+单,上+双,下+单,下+双")
                            << QStringLiteral("0,1,2,3") << 4;
        QTest::newRow("47") << 47 << QStringLiteral("TOVLottoDcbf") << QStringLiteral("单场比分")
                            << QStringLiteral("单场比分")
                            << QStringLiteral("胜其他,1:0,2:0,2:1,3:0,3:1,3:2,4:0,4:1,4:2,平其他,0:0,1:1,2:2,3:3,"
                                              "负其他,0:1,0:2,1:2,0:3,1:3,2:3,0:4,1:4,2:4")
                            << QStringLiteral("0,1,2,3,4,5,6,7,8,9,A,B,C,D,E,F,G,H,I,J,K,L,M,N,O") << 25;
        QTest::newRow("48") << 48 << QStringLiteral("TOVLottoDcbqcspf") << QStringLiteral("半全场胜平负")
                            << QStringLiteral("半全场胜平负")
                            << QStringLiteral("胜-胜,胜-平,胜-负,平-胜,平-平,平-负,负-胜,负-平,负-负")
                            << QStringLiteral("0,1,2,3,4,5,6,7,8") << 9;
    }

    void gameDefinitions()
    {
        QFETCH(int, id);
        QFETCH(QString, className);
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, titles);
        QFETCH(QString, options);
        QFETCH(int, optionCount);
        Game* lotto = gameById(id);
        QCOMPARE(lotto->className(), className);
        QCOMPARE(lotto->lottoID(), id);
        QCOMPARE(lotto->lottoName(), name);
        QCOMPARE(gameActionCaption(id), caption);
        QCOMPARE(lotto->lottoType(), Game::ovBetPass);
        QCOMPARE(lotto->selectCount(), 60);
        QCOMPARE(lotto->exportCount(), 1);
        QCOMPARE(lotto->minSelect(), 1);
        QCOMPARE(lotto->maxSelect(), -1);
        QCOMPARE(lotto->titleStr(), titles);
        QCOMPARE(lotto->optionStr(), options);
        QCOMPARE(lotto->optionCount(), optionCount);
        QCOMPARE(lotto->titleList(), titles.split(u','));
        QCOMPARE(lotto->optionList(), options.split(u','));
        // Rebuilds the whole text, so key order counts as well. The arg() overload with several
        // strings replaces all the markers in one pass and never rescans inserted text.
        QCOMPARE(lotto->config(),
                 QStringLiteral("LottoID=%1/LottoName=%2/LottoType=3/SelectCount=60/ExportCount=1/"
                                "MinSelect=1/MaxSelect=-1/Titles=%3/Options=%4")
                     .arg(QString::number(id), name, titles, options));
    }

    // Compares addresses, not contents: the typed accessors and gameById must lead to the same
    // objects. The casts give both sides of QCOMPARE one type.
    void globalInstances()
    {
        QCOMPARE(static_cast<Game*>(handicapResultGame()), gameById(44));
        QCOMPARE(static_cast<Game*>(totalGoalsGame()), gameById(45));
        QCOMPARE(static_cast<Game*>(goalsOverUnderOddEvenGame()), gameById(46));
        QCOMPARE(static_cast<Game*>(correctScoreGame()), gameById(47));
        QCOMPARE(static_cast<Game*>(halfFullTimeGame()), gameById(48));
        // Unlike gameById, which raises for an id it does not know, the caption lookup answers
        // with an empty string.
        QCOMPARE(gameActionCaption(43), QString());
    }

    void unknownIdRaises_data()
    {
        QTest::addColumn<int>("id");
        QTest::newRow("43") << 43;
        QTest::newRow("49") << 49;
        QTest::newRow("0") << 0;
    }

    void unknownIdRaises()
    {
        QFETCH(int, id);
        try {
            gameById(id);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("not support Lottoid"));
        }
    }

    // The result is the number before 串, whatever follows it: 2串1 and 2串3 both give 2, and 10串1
    // shows that two digits are read. 单关, 二关 and 三关 have no digits and need values of their own.
    void modeMatchCount_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("expected");
        QTest::newRow("单关") << QStringLiteral("单关") << 1;
        QTest::newRow("二关") << QStringLiteral("二关") << 2;
        QTest::newRow("三关") << QStringLiteral("三关") << 3;
        QTest::newRow("2串1") << QStringLiteral("2串1") << 2;
        QTest::newRow("2串3") << QStringLiteral("2串3") << 2;
        QTest::newRow("3串4") << QStringLiteral("3串4") << 3;
        QTest::newRow("6串63") << QStringLiteral("6串63") << 6;
        QTest::newRow("10串1") << QStringLiteral("10串1") << 10;
        QTest::newRow("15串1") << QStringLiteral("15串1") << 15;
        // Every mode of the largest set.
        const HandicapResultPassModes spf;
        // Derives the expected number from the name itself, so a mode added to this set is covered
        // without a new row. 单关 has no 串 to split at and is left out.
        for (const QString& mode : spf.modes()) {
            if (mode != QStringLiteral("单关"))
                QTest::addRow("set %s", qPrintable(mode)) << mode << mode.section(u'串', 0, 0).toInt();
        }
    }

    void modeMatchCount()
    {
        QFETCH(QString, mode);
        QFETCH(int, expected);
        // The leading :: picks the free function, which the test method of the same name would
        // otherwise hide.
        QCOMPARE(::modeMatchCount(mode), expected);
    }

    // The digits have to come first: 串1 does contain one, but nothing stands before 串, so it is
    // refused like an empty name.
    void modeMatchCountRefusesNamesWithoutDigits_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("单场比分") << QStringLiteral("单场比分");
        QTest::newRow("empty") << QString();
        QTest::newRow("串1") << QStringLiteral("串1");
    }

    void modeMatchCountRefusesNamesWithoutDigits()
    {
        QFETCH(QString, mode);
        QVERIFY_THROWS_EXCEPTION(KivoConvertError, ::modeMatchCount(mode));
    }

    // The order is part of the result: 单关, then the modes with several bets, then the N串1 group.
    void passModeSets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("spf") << QStringLiteral("spf")
                             << modes("单关 2串3 3串4 3串7 4串5 4串11 4串15 5串6 5串16 5串26 5串31 6串7 6串22 6串42 "
                                      "6串57 6串63 2串1 3串1 4串1 5串1 6串1 7串1 8串1 9串1 10串1 11串1 12串1 13串1 "
                                      "14串1 15串1");
        QTest::newRow("sxp") << QStringLiteral("sxp")
                             << modes("单关 2串3 3串4 3串7 4串5 4串11 4串15 5串6 5串16 5串26 5串31 6串7 6串22 6串42 "
                                      "6串57 6串63 2串1 3串1 4串1 5串1 6串1");
        QTest::newRow("bf") << QStringLiteral("bf") << modes("单关 2串3 3串4 3串7 2串1 3串1");
    }

    void passModeSets()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, expected);
        const auto set = betPassOf(kind);
        QCOMPARE(set->modes(), expected);
        // A new set has no lines attached until setOrders is called.
        QCOMPARE(set->orders(), nullptr);
    }

    // Without bankers a mode is offered when it needs no more matches than there are lines. With
    // bankers just N串1 modes remain, and N must also be greater than the number of bankers: 5
    // lines with 2 bankers leave 3串1 in the three-match set, and 15 lines with 14 leave 15串1. When
    // every line is a banker, no N fits and the list is empty.
    void availableModes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("bankers");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("44, 3 lines") << QStringLiteral("spf") << 3 << 0 << modes("单关 2串3 3串4 3串7 2串1 3串1");
        QTest::newRow("44, 3 lines, 1 banker") << QStringLiteral("spf") << 3 << 1 << modes("2串1 3串1");
        QTest::newRow("44, 1 line") << QStringLiteral("spf") << 1 << 0 << modes("单关");
        QTest::newRow("44, no lines") << QStringLiteral("spf") << 0 << 0 << QStringList();
        QTest::newRow("44, 15 lines, 14 bankers") << QStringLiteral("spf") << 15 << 14 << modes("15串1");
        QTest::newRow("47, 5 lines") << QStringLiteral("bf") << 5 << 0 << modes("单关 2串3 3串4 3串7 2串1 3串1");
        QTest::newRow("47, 5 lines, 2 bankers") << QStringLiteral("bf") << 5 << 2 << modes("3串1");
        QTest::newRow("47, 4 lines, 4 bankers") << QStringLiteral("bf") << 4 << 4 << QStringList();
        QTest::newRow("45, 4 lines, 4 bankers") << QStringLiteral("sxp") << 4 << 4 << QStringList();
        // Seven lines offer no more than six would, as this set ends at six matches.
        QTest::newRow("45, 7 lines")
            << QStringLiteral("sxp") << 7 << 0
            << modes("单关 2串3 3串4 3串7 4串5 4串11 4串15 5串6 5串16 5串26 5串31 6串7 6串22 6串42 6串57 6串63 2串1 "
                     "3串1 4串1 5串1 6串1");
        QTest::newRow("45, 7 lines, 1 banker") << QStringLiteral("sxp") << 7 << 1 << modes("2串1 3串1 4串1 5串1 6串1");
    }

    void availableModes()
    {
        QFETCH(QString, kind);
        QFETCH(int, lines);
        QFETCH(int, bankers);
        QFETCH(QStringList, expected);
        SlipLines orders;
        addLines(orders, lines, bankers);
        const auto set = betPassOf(kind);
        // The set is given a plain pointer to the list, so the list has to stay alive while modes
        // are asked for.
        set->setOrders(&orders);
        // The old entry shows that the call replaces the contents of the list instead of adding to
        // them.
        QStringList offered {QStringLiteral("stale")};
        set->getAvailableModes(offered);
        QCOMPARE(offered, expected);
    }

    // With no list attached at all the call still empties its output and does not fail.
    void availableModesWithoutLines()
    {
        HandicapResultPassModes set;
        QStringList offered {QStringLiteral("stale")};
        set.getAvailableModes(offered);
        QVERIFY(offered.isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestGames)
#include "tst_games.moc"
