/*
 * Checks the computed prize range of a bet slip against a plain enumeration of the possible match
 * outcomes. A short text is parsed into a Slip and given SP texts, then build() turns it into
 * order lines and a schedule, from which prizeLines(), prizeRange() and prizeByHits() compute
 * their figures. bruteForce() works from the same Slip without those three, sharing just the pass
 * mode helpers, the decimal type and prizeFen(). The SP texts must be set before build(), which
 * reads one entry per line.
 */
#include "BetPass.h"
#include "Game.h"
#include "MatchList.h"
#include "PrizeRange.h"
#include "SelectionMatrix.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <map>

using kivo::BigInt;
using kivo::ExactDecimal;

namespace {

// A small slip: per line its option columns, "@" in front for a banker ("0,1|@2|0,1,2"), and per match the SP
// texts of every option of the game.
struct Slip
{
    int game = 44;
    std::vector<std::pair<bool, QList<int>>> lines; // banker, columns
    // Within a line the index is the option's column, chosen or not, so a column number can look
    // up its SP directly.
    std::vector<QStringList> sp; // by line
};

Slip parseSlip(int game, const QString& text)
{
    Slip slip;
    slip.game = game;
    for (QString line : text.split(u'|')) {
        const bool banker = line.startsWith(u'@');
        if (banker)
            line.remove(0, 1);
        QList<int> columns;
        for (const QString& c : line.split(u','))
            columns << c.toInt();
        slip.lines.emplace_back(banker, columns);
    }
    return slip;
}

// SP values with one to three decimals, below 1, 1 and above, repeated ones included.
void randomSp(Slip& slip, int options, quint32 seed)
{
    // No value has more than three decimals, which is what BetStr keeps. The schedule therefore
    // holds the same figures that bruteForce() parses from these texts.
    static const QStringList pool
        = {QStringLiteral("0.5"),   QStringLiteral("0.95"),  QStringLiteral("1"),   QStringLiteral("1.05"),
           QStringLiteral("1.234"), QStringLiteral("2.35"),  QStringLiteral("3.1"), QStringLiteral("5.555"),
           QStringLiteral("12.5"),  QStringLiteral("250.75")};
    // Seeded, so a failing table row gives the same SP values on the next run.
    QRandomGenerator random(seed);
    for (size_t i = 0; i < slip.lines.size(); ++i) {
        QStringList values;
        for (int o = 0; o < options; ++o)
            values << pool.at(static_cast<qsizetype>(random.bounded(static_cast<quint32>(pool.size()))));
        slip.sp.push_back(values);
    }
}

// What build() leaves for the prize functions. The order lines and the schedule belong to this
// struct; lotto is a plain pointer that nothing here deletes.
struct Built
{
    std::unique_ptr<SlipLines> orders = std::make_unique<SlipLines>();
    MatchList schedule;
    Game* lotto = nullptr;
};

// The bet slip's road: selection matrix, rebuilt lines, banker flags; a schedule with the slip's SP texts.
void build(const Slip& slip, Built& out)
{
    auto logic = createSelectionMatrix(slip.game);
    logic->init();
    out.lotto = logic->lotto();
    for (size_t i = 0; i < slip.lines.size(); ++i) {
        for (int col : slip.lines[i].second)
            logic->setSelection(static_cast<int>(i), col, 1);
        auto* match = new MatchRow();
        // Match IDs count from 1 while slip lines count from 0. The same number comes back as ID()
        // of an order line, which ties line, match and SP values together.
        match->FID = static_cast<int>(i) + 1;
        match->setBetStr(slip.sp[i].join(u','));
        out.schedule.add(match);
    }
    logic->buildOrders(*out.orders);
    // Finds the slip line through the ID and not through the position, so the banker flag lands on
    // the right line whatever order buildOrders() produced.
    for (int i = 0; i < out.orders->count(); ++i)
        out.orders->items(i)->setFixed(slip.lines[static_cast<size_t>(out.orders->items(i)->ID() - 1)].first);
}

// What every outcome pays, gathered: over all outcomes, and per number of lines hit.
struct Outcomes
{
    // The smallest over the outcomes with a winning bet, and the largest.
    std::optional<BigInt> minFen;
    BigInt maxFen = 0;
    // By number of hit lines: the smallest and largest over every outcome with that many (0 included), and
    // whether one of them has a winning bet.
    std::map<int, BigInt> minByHits;
    std::map<int, BigInt> maxByHits;
    std::map<int, bool> winsByHits;
};

// Every outcome of every match, every bet of every mode spelt out: the winning bets' SP product sum per
// outcome, in fen.
Outcomes bruteForce(const Slip& slip, int optionCount, const QStringList& modes, const ExactDecimal& rate,
                    qint64 multiple)
{
    const int t = static_cast<int>(slip.lines.size());
    unsigned bankers = 0;
    for (int i = 0; i < t; ++i) {
        if (slip.lines[static_cast<size_t>(i)].first)
            bankers |= 1u << i;
    }
    // outcome[i]: index into the line's columns, or -1 when the match ends outside them.
    std::vector<int> outcome(static_cast<size_t>(t), 0);
    Outcomes result;
    // With every option of the game chosen, one of them must come true, so such a line has no miss
    // to enumerate and starts at index 0 instead of -1.
    const auto canMiss = [&](int i) { return slip.lines[static_cast<size_t>(i)].second.size() < optionCount; };
    for (int i = 0; i < t; ++i)
        outcome[static_cast<size_t>(i)] = canMiss(i) ? -1 : 0;
    // One pass per outcome. A line contributes its chosen columns plus one miss where possible:
    // "0,1|2" in a game with 3 options gives 3 x 2 = 6 passes.
    for (;;) {
        ExactDecimal sum;
        int winning = 0;
        for (const QString& mode : modes) {
            const int m = passMatchCount(mode);
            const QList<int> sizes = getPassSizes(mode);
            // Picks the m matches a mode plays together, bankers included. A bet that fits into
            // several groups counts once for each: among four lines, a pair lies in two groups of
            // three.
            for (unsigned group = 0; group < (1u << t); ++group) {
                if (std::popcount(group) != m || (group & bankers) != bankers)
                    continue;
                // Walks the subsets of the group downwards: 0b101, 0b100, 0b001, 0. Zero is tested
                // at the end of the body, because subtracting 1 from it would wrap around and
                // start over.
                for (unsigned sub = group;; sub = (sub - 1) & group) {
                    // A subset is a bet if it holds all bankers and its size is one the mode
                    // plays.
                    if ((sub & bankers) == bankers && sizes.contains(std::popcount(sub))) {
                        bool hit = true;
                        ExactDecimal product = ExactDecimal::fromInteger(1);
                        for (int i = 0; i < t && hit; ++i) {
                            if ((sub & (1u << i)) == 0)
                                continue;
                            const int o = outcome[static_cast<size_t>(i)];
                            // One missed match loses the whole bet, so its product is dropped.
                            if (o < 0) {
                                hit = false;
                                break;
                            }
                            // The outcome is an index into the chosen columns, while the SP texts
                            // are indexed by option. For columns 0,2 an outcome of 1 means option
                            // 2.
                            const int column = slip.lines[static_cast<size_t>(i)].second.at(o);
                            product = product * *ExactDecimal::parse(slip.sp[static_cast<size_t>(i)].at(column));
                        }
                        if (hit) {
                            ++winning;
                            sum = sum + product;
                        }
                    }
                    if (sub == 0)
                        break;
                }
            }
        }
        // Converted once per outcome, from the sum of all winning bets, so rounding applies to the
        // total and not to single bets.
        const BigInt fen = kivo::prizeFen(sum, rate, multiple);
        // Outcomes without a winning bet would pull the minimum to nothing, so they are left out
        // here. The minimum per number of hits below does include them.
        if (winning > 0 && (!result.minFen || fen < *result.minFen))
            result.minFen = fen;
        result.maxFen = std::max(result.maxFen, fen);
        const int hits = static_cast<int>(std::count_if(outcome.begin(), outcome.end(), [](int o) { return o >= 0; }));
        const auto seen = result.minByHits.find(hits);
        // The first amount for a hit count is taken as it is; starting from a default entry would
        // keep the minimum at zero.
        result.minByHits[hits] = seen == result.minByHits.end() ? fen : std::min(seen->second, fen);
        result.maxByHits[hits] = std::max(result.maxByHits[hits], fen);
        result.winsByHits[hits] = result.winsByHits[hits] || winning > 0;
        // Next outcome, odometer style.
        int i = 0;
        for (; i < t; ++i) {
            int& o = outcome[static_cast<size_t>(i)];
            if (++o < slip.lines[static_cast<size_t>(i)].second.size())
                break;
            o = canMiss(i) ? -1 : 0;
        }
        // The carry left the last line, so all combinations have been seen.
        if (i == t)
            break;
    }
    return result;
}

} // namespace

class TestPrizeRange : public QObject
{
    Q_OBJECT

private slots:
    void againstEveryOutcome_data();
    void againstEveryOutcome();
    void workedExample();
    void text_data();
    void text();
    void missingSp();
};

void TestPrizeRange::againstEveryOutcome_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<qint64>("multiple");

    // Modes are written in one string, separated by blanks, to keep the table rows short.
    const auto modes = [](const char16_t* text) { return QString::fromUtf16(text).split(u' '); };
    struct Row
    {
        const char* name;
        int game;
        const char16_t* lines;
        const char16_t* modes;
    };
    // Lines with every option of the game chosen cannot miss: 44 has 3 options, 46 has 4.
    const Row rows[] = {
        {"44 free", 44, u"0,1|2|0,2|1", u"2串1 3串4 4串1"},
        {"44 banker", 44, u"@0,1|2|0,2|1|0", u"3串1 4串5 5串16"},
        {"44 two bankers", 44, u"@0|@1,2|0,1|2|1", u"2串1 3串7 4串11"},
        {"44 single and pairs", 44, u"0|1,2|0,2", u"单关 2串3"},
        {"44 all options", 44, u"0,1,2|2|0,1,2|1", u"2串1 3串1"},
        {"44 all options banker", 44, u"@0,1,2|2|1,2|0", u"2串1 3串4"},
        {"44 two-match ticket", 44, u"0,1|2|1", u"二关 3串1"},
        {"45 free", 45, u"0,7|3|2,4,5|1", u"2串1 3串4 4串5"},
        {"45 banker", 45, u"@1,2|3|0,6|5,7", u"2串1 3串7 4串1"},
        {"46 free", 46, u"0,3|1|2|0,1", u"单关 3串1 4串11"},
        {"46 all options", 46, u"0,1,2,3|1|2,3|0", u"2串1 4串1"},
        {"46 banker", 46, u"@0|1,2|0,1,2,3|3", u"2串1 3串4 4串15"},
        {"47 free", 47, u"0,12|5|24|3,17", u"2串1 3串1 4串5"},
        {"47 banker", 47, u"@11|1,2|20", u"2串1 3串4"},
        {"48 free", 48, u"0,4,8|1|7|2,3", u"2串3 3串7 4串1"},
        {"48 banker", 48, u"@4|0,8|3|6,7|5", u"3串1 4串5 5串26"},
        {"48 six lines", 48, u"0|1|2|3|4|5", u"5串6 6串7 6串63"},
        {"46 sure banker and one that can miss", 46, u"@0,1,2,3|@1|2|0,3|1", u"3串1 4串5"},
        {"45 all options and bankers", 45, u"@2|0,1,2,3,4,5,6,7|1,3|4", u"2串1 3串4"},
    };
    // Counts on through the table, so the three variants of a row also get different SP values.
    quint32 seed = 17;
    for (const Row& row : rows) {
        for (int variant = 0; variant < 3; ++variant) {
            // Variant 0 is the plain case, 1 triples the stake and 2 changes the rate. The cast to
            // qint64 is needed because QTest compares the type of each value with its column.
            QTest::addRow("%s #%d", row.name, variant)
                << row.game << QString::fromUtf16(row.lines) << modes(row.modes) << seed++
                << (variant == 2 ? QStringLiteral("0.69") : QStringLiteral("0.65")) << qint64(variant == 1 ? 3 : 1);
        }
    }
}

// Both calculations get the same slip, modes, rate and multiple, and must agree to the fen. The
// amounts are compared as text, so a failure prints the figures.
void TestPrizeRange::againstEveryOutcome()
{
    QFETCH(int, game);
    QFETCH(QString, lines);
    QFETCH(QStringList, modes);
    QFETCH(quint32, seed);
    QFETCH(QString, rate);
    QFETCH(qint64, multiple);

    Slip slip = parseSlip(game, lines);
    const int optionCount = gameById(game)->optionCount();
    // One SP per option of the game, since build() joins them into a BetStr that is read by
    // column.
    randomSp(slip, optionCount, seed);
    Built built;
    build(slip, built);
    const ExactDecimal exactRate = *ExactDecimal::parse(rate);

    const auto prizeLines = kivo::prizeLines(*built.orders, built.schedule, *built.lotto);
    QVERIFY(prizeLines.has_value());
    const kivo::PrizeRange range = kivo::prizeRange(*prizeLines, modes, exactRate, multiple);
    const Outcomes outcomes = bruteForce(slip, optionCount, modes, exactRate, multiple);

    QVERIFY(outcomes.minFen.has_value());
    QVERIFY(range.hasBets);
    QCOMPARE(QString::fromStdString(range.maxFen.str()), QString::fromStdString(outcomes.maxFen.str()));
    QCOMPARE(QString::fromStdString(range.minFen.str()), QString::fromStdString(outcomes.minFen->str()));

    // Per number of hit lines: from the fewest with a winning bet to all lines, each row's least and most.
    const std::vector<kivo::PrizeForHits> byHits = kivo::prizeByHits(*prizeLines, modes, exactRate, multiple);
    QStringList expected;
    // Stays true once a hit count has a winning bet, so the rows run without gaps up to all lines.
    // This relies on the map handing out hit counts in ascending order. A row's least amount can
    // be 0, as when two lines hit but the banker is not among them.
    bool winning = false;
    for (const auto& [hits, wins] : outcomes.winsByHits) {
        winning = winning || wins;
        if (winning)
            expected << QStringLiteral("%1: %2 - %3")
                            .arg(hits)
                            .arg(QString::fromStdString(outcomes.minByHits.at(hits).str()),
                                 QString::fromStdString(outcomes.maxByHits.at(hits).str()));
    }
    QStringList actual;
    for (const kivo::PrizeForHits& row : byHits)
        actual << QStringLiteral("%1: %2 - %3")
                      .arg(row.hits)
                      .arg(QString::fromStdString(row.minFen.str()), QString::fromStdString(row.maxFen.str()));
    QCOMPARE(actual, expected);
    // Each line has at least one chosen column, so hitting all lines is possible and must be the
    // last row.
    QCOMPARE(byHits.back().hits, static_cast<int>(slip.lines.size()));
}

void TestPrizeRange::workedExample()
{
    // The example of the architecture notes: 1:[胜 2.10, 平 3.20] 2:[负 1.85] 3:[胜 1.50, 负 4.00], 2串1 and 3串1.
    Slip slip = parseSlip(44, QStringLiteral("0,1|2|0,2"));
    // The 1.00 entries belong to options that were not chosen. If a wrong column were read, 1.3 x
    // 1.00 x 1.85 = 2.405 would push the minimum below the expected 3.60.
    slip.sp = {{QStringLiteral("2.10"), QStringLiteral("3.20"), QStringLiteral("1.00")},
               {QStringLiteral("1.00"), QStringLiteral("1.00"), QStringLiteral("1.85")},
               {QStringLiteral("1.50"), QStringLiteral("1.00"), QStringLiteral("4.00")}};
    Built built;
    build(slip, built);
    const auto lines = kivo::prizeLines(*built.orders, built.schedule, *built.lotto);
    QVERIFY(lines.has_value());
    const kivo::PrizeRange range
        = kivo::prizeRange(*lines, {QStringLiteral("2串1"), QStringLiteral("3串1")}, *ExactDecimal::parse(u"0.65"), 1);
    // max: 2 x 0.65 x (3.2 x 1.85 + 3.2 x 4 + 1.85 x 4 + 3.2 x 1.85 x 4) = 1.3 x 49.8 = 64.74
    // min: 2 x 0.65 x 1.5 x 1.85 = 3.6075, rounded down to 3.60
    QCOMPARE(kivo::prizeRangeText(range), QStringLiteral("3.60 - 64.74元"));
}

void TestPrizeRange::text_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<qint64>("multiple");
    QTest::addColumn<QString>("text");
    // 2 x 0.65 x 2.10 = 2.73. With a single bet the least and the most are equal, so one figure is
    // shown instead of a range.
    QTest::newRow("one bet: one figure") << QStringLiteral("0") << QStringList {QStringLiteral("单关")} << qint64(1)
                                         << QStringLiteral("2.73元");
    QTest::newRow("no modes: empty") << QStringLiteral("0,1") << QStringList {} << qint64(1) << QString();
    // 1.50 x 1.86 = 2.79 and 1.3 x 2.79 = 3.627, times 1000 is 3627.00. Rounding down to 3.62
    // before multiplying would give 3620.00, so the row also fixes the order of these steps.
    QTest::newRow("grouped thousands") << QStringLiteral("1|2") << QStringList {QStringLiteral("2串1")} << qint64(1000)
                                       << QStringLiteral("3,627.00元");
}

void TestPrizeRange::text()
{
    QFETCH(QString, lines);
    QFETCH(QStringList, modes);
    QFETCH(qint64, multiple);
    QFETCH(QString, text);
    Slip slip = parseSlip(44, lines);
    for (size_t i = 0; i < slip.lines.size(); ++i)
        slip.sp.push_back({QStringLiteral("2.10"), QStringLiteral("1.50"), QStringLiteral("1.86")});
    Built built;
    build(slip, built);
    const auto prizeLines = kivo::prizeLines(*built.orders, built.schedule, *built.lotto);
    QVERIFY(prizeLines.has_value());
    QCOMPARE(kivo::prizeRangeText(kivo::prizeRange(*prizeLines, modes, *ExactDecimal::parse(u"0.65"), multiple)), text);
}

void TestPrizeRange::missingSp()
{
    // A schedule without SP values (or without the match) gives no figures rather than a wrong one.
    Slip slip = parseSlip(44, QStringLiteral("0|1"));
    // The first line is complete and the second has no SP values, so its chosen column 1 has
    // nothing to look up. One such line is enough to leave the whole result empty.
    slip.sp = {{QStringLiteral("2.10"), QStringLiteral("1.50"), QStringLiteral("1.86")}, {}};
    Built built;
    build(slip, built);
    QVERIFY(!kivo::prizeLines(*built.orders, built.schedule, *built.lotto).has_value());
    // Here the order lines are the same, but their match IDs are not found in the schedule.
    MatchList empty;
    QVERIFY(!kivo::prizeLines(*built.orders, empty, *built.lotto).has_value());
}

QTEST_APPLESS_MAIN(TestPrizeRange)
#include "tst_prizerange.moc"
