/*
 * Checks how many bets a pass mode makes from a slip, where M串N takes M lines at a time. Small
 * slips are written as strings, parsed into SlipLines by makeOrders and compared with hand-worked
 * totals; larger and random ones are built as PassLine vectors. The fast count is held against a
 * second, enumerating counter, against exact totals for sixty lines, and against the exceptions
 * expected for modes, slips or totals that cannot be counted. Totals can exceed 64 bits, so many
 * tests compare them as text.
 */
#include "BetPass.h"
#include "EnumeratingCounter.h"
#include "Game.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// "a,b|@c" style: lines separated by "|", a leading "@" marks a banker.
std::unique_ptr<SlipLines> makeOrders(const QString& lines)
{
    auto orders = std::make_unique<SlipLines>();
    int id = 0;
    // Empty parts are kept, so "a||c" gives three lines, the middle one with no options. memo is a
    // copy because the banker mark is cut off it below.
    for (QString memo : lines.split(u'|')) {
        auto* item = new SlipLine();
        item->setID(++id);
        if (memo.startsWith(u'@')) {
            item->setFixed(true);
            memo.remove(0, 1);
        }
        item->setOrderMemo(memo);
        orders->add(item);
    }
    return orders;
}

std::vector<PassLine> uniformLines(int count, int options)
{
    return std::vector<PassLine>(static_cast<size_t>(count), PassLine {options, false});
}

// The order matters: randomSlipsAgreeWithEnumeration takes the first 21 entries, 单关 to 6串1, for
// games limited to six-line modes. A mode inserted among them shifts that cut.
const QStringList handicapResultModes = {
    QStringLiteral("单关"),  QStringLiteral("2串3"),  QStringLiteral("3串4"),  QStringLiteral("3串7"),
    QStringLiteral("4串5"),  QStringLiteral("4串11"), QStringLiteral("4串15"), QStringLiteral("5串6"),
    QStringLiteral("5串16"), QStringLiteral("5串26"), QStringLiteral("5串31"), QStringLiteral("6串7"),
    QStringLiteral("6串22"), QStringLiteral("6串42"), QStringLiteral("6串57"), QStringLiteral("6串63"),
    QStringLiteral("2串1"),  QStringLiteral("3串1"),  QStringLiteral("4串1"),  QStringLiteral("5串1"),
    QStringLiteral("6串1"),  QStringLiteral("7串1"),  QStringLiteral("8串1"),  QStringLiteral("9串1"),
    QStringLiteral("10串1"), QStringLiteral("11串1"), QStringLiteral("12串1"), QStringLiteral("13串1"),
    QStringLiteral("14串1"), QStringLiteral("15串1"),
};

} // namespace

// Qt Test runs these private slots in declaration order and calls a slot ending in _data first, to
// fill the rows for the test of the same base name. A test not declared here does not run.
class TestBetPass : public QObject
{
    Q_OBJECT

private slots:
    void workedExamples_data();
    void workedExamples();
    void matchAndBetCount_data();
    void matchAndBetCount();
    void modeWithoutDigitsIsAnError();
    void sizesMakeUpN();
    void optionCount();
    void groupRefusals();
    void sizeBelowBankersAddsNothing();
    void randomSlipsAgreeWithEnumeration();
    void sixtyMatchesExact_data();
    void sixtyMatchesExact();
    void overflowIsReported();
    void counterServesManyModes();
};

// The plain slip has 2, 1 and 3 options, and a group is worth the product of its lines' options.
// 2串1 gives 2*1 + 2*3 + 1*3 = 11, 3串4 adds the triple for 17, and 3串7 adds the singles for 23.
// With the first line as banker, 2串1 keeps only the pairs holding it, 2 + 6 = 8.
void TestBetPass::workedExamples_data()
{
    QTest::addColumn<QString>("lines");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("count");

    const QString plain = QStringLiteral("胜,平|负|胜,平,负");
    const QString banker = QStringLiteral("@胜,平|负|胜,平,负");
    QTest::newRow("2串1") << plain << QStringLiteral("2串1") << QStringLiteral("11");
    QTest::newRow("3串4") << plain << QStringLiteral("3串4") << QStringLiteral("17");
    QTest::newRow("单关") << plain << QStringLiteral("单关") << QStringLiteral("6");
    QTest::newRow("banker 3串1") << banker << QStringLiteral("3串1") << QStringLiteral("6");
    QTest::newRow("banker 2串1") << banker << QStringLiteral("2串1") << QStringLiteral("8");
    QTest::newRow("banker last on slip") << QStringLiteral("负|胜,平,负|@胜,平") << QStringLiteral("2串1")
                                         << QStringLiteral("8");
    QTest::newRow("3串7") << plain << QStringLiteral("3串7") << QStringLiteral("23");
    QTest::newRow("M equals T: one group") << plain << QStringLiteral("3串1") << QStringLiteral("6");
    QTest::newRow("二关 as 2串1") << plain << QStringLiteral("二关") << QStringLiteral("11");
    QTest::newRow("三关 as 3串1") << plain << QStringLiteral("三关") << QStringLiteral("6");
    // With 2, 0 and 3 options, both pairs using the empty line are worth 0, leaving 2*3 = 6. An
    // empty banker sits in every group, so the next row drops to 0.
    QTest::newRow("empty option text is factor 0")
        << QStringLiteral("胜,平||胜,平,负") << QStringLiteral("2串1") << QStringLiteral("6");
    QTest::newRow("empty banker zeroes all")
        << QStringLiteral("@|负|胜,平,负") << QStringLiteral("2串1") << QStringLiteral("0");
    // M and N can be read, but no sizes belong to them, so the total stays 0 and no error is
    // raised.
    QTest::newRow("unknown mode has no sizes") << plain << QStringLiteral("3串9") << QStringLiteral("0");
    // C(M,2) sub-groups although N says 2; counted fully.
    QTest::newRow("3串2") << plain << QStringLiteral("3串2") << QStringLiteral("11");
    QTest::newRow("banker equals M") << QStringLiteral("@胜,平|负|@胜,平,负") << QStringLiteral("2串1")
                                     << QStringLiteral("6");
}

// One slip goes through the returning overload, the one filling an output argument, and the
// enumerating counter, which is prepared and then executed before its count is read.
void TestBetPass::workedExamples()
{
    QFETCH(QString, lines);
    QFETCH(QString, mode);
    QFETCH(QString, count);
    const auto orders = makeOrders(lines);
    QCOMPARE(kivo::toString(countPassBets(mode, *orders)), count);
    BetCount out = 0;
    countPassBets(mode, *orders, out);
    QCOMPARE(kivo::toString(out), count);

    EnumeratingPassCounter reference;
    reference.prepareVote(mode, *orders);
    reference.execute();
    QCOMPARE(kivo::toString(reference.voteCount()), count);
}

// N counts the sub-groups inside one M-line group: for 4串11 the sizes 2, 3 and 4 give 6 + 4 + 1 =
// 11. 6串63 exceeds 6串57 by the six singles.
void TestBetPass::matchAndBetCount_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("m");
    QTest::addColumn<int>("n");
    QTest::addColumn<QList<int>>("sizes");

    QTest::newRow("单关") << QStringLiteral("单关") << 1 << 1 << QList<int> {1};
    QTest::newRow("二关") << QStringLiteral("二关") << 2 << 1 << QList<int> {2};
    QTest::newRow("三关") << QStringLiteral("三关") << 3 << 1 << QList<int> {3};
    QTest::newRow("2串3") << QStringLiteral("2串3") << 2 << 3 << QList<int> {1, 2};
    QTest::newRow("4串11") << QStringLiteral("4串11") << 4 << 11 << QList<int> {2, 3, 4};
    QTest::newRow("6串57") << QStringLiteral("6串57") << 6 << 57 << QList<int> {2, 3, 4, 5, 6};
    QTest::newRow("6串63") << QStringLiteral("6串63") << 6 << 63 << QList<int> {1, 2, 3, 4, 5, 6};
    QTest::newRow("10串1") << QStringLiteral("10串1") << 10 << 1 << QList<int> {10};
    QTest::newRow("15串1") << QStringLiteral("15串1") << 15 << 1 << QList<int> {15};
    // Reading the numbers is separate from finding sizes: 16 and 1 are returned, yet there is no
    // size to add up.
    QTest::newRow("16串1") << QStringLiteral("16串1") << 16 << 1 << QList<int> {};
    QTest::newRow("5串2") << QStringLiteral("5串2") << 5 << 2 << QList<int> {2};
    QTest::newRow("contains 二关") << QStringLiteral("x二关y") << 2 << 1 << QList<int> {2};
}

void TestBetPass::matchAndBetCount()
{
    QFETCH(QString, mode);
    QFETCH(int, m);
    QFETCH(int, n);
    QFETCH(QList<int>, sizes);
    QCOMPARE(passMatchCount(mode), m);
    QCOMPARE(passBetCount(mode), n);
    QCOMPARE(getPassSizes(mode), sizes);
}

// A missing N, an empty mode and an M too large for an int must throw; none of them may fall back
// to a default number.
void TestBetPass::modeWithoutDigitsIsAnError()
{
    const auto orders = makeOrders(QStringLiteral("胜|平"));
    try {
        countPassBets(QStringLiteral("单场比分"), *orders);
        QFAIL("no error");
    } catch (const KivoException& e) {
        QCOMPARE(e.className(), QStringLiteral("EConvertError"));
        QVERIFY(e.message().contains(QStringLiteral("单场比分")));
    }
    QVERIFY_THROWS_EXCEPTION(KivoException, passBetCount(QStringLiteral("2串")));
    QVERIFY_THROWS_EXCEPTION(KivoException, passMatchCount(QString()));
    QVERIFY_THROWS_EXCEPTION(KivoException, passMatchCount(QStringLiteral("99999999999串1")));
    // The size lookup accepts a text that countPassBets rejects, so getting a size list does not
    // prove that a mode is valid.
    QCOMPARE(getPassSizes(QStringLiteral("单场比分")), QList<int> {1});
}

// The binomials C(M, s) over a mode's sizes must add up to N, as in 3串4 with C(3,2) + C(3,3) = 3 +
// 1. Modes such as 3串2 do not meet this and are absent from the list.
void TestBetPass::sizesMakeUpN()
{
    for (const QString& mode : handicapResultModes) {
        BetCount sum = 0;
        for (int s : getPassSizes(mode))
            sum += kivo::binomial(passMatchCount(mode), s);
        QVERIFY2(sum == static_cast<BetCount>(passBetCount(mode)), qPrintable(mode));
    }
}

void TestBetPass::optionCount()
{
    QCOMPARE(orderOptionCount(QString()), 0);
    QCOMPARE(orderOptionCount(QStringLiteral("胜")), 1);
    QCOMPARE(orderOptionCount(QStringLiteral("3:1,胜其他")), 2);
    SlipLine item;
    item.setOrderMemo(QStringLiteral("胜,平,负"));
    QCOMPARE(orderOptionCount(item), 3);
}

// One message covers three causes: M larger than the slip (4 of 3 lines), more bankers than M (3
// against 2), and a slip with no lines.
void TestBetPass::groupRefusals()
{
    const QString message = QStringLiteral("nfixed must less than N,n Must Less than M");
    const auto three = makeOrders(QStringLiteral("胜|平|负"));
    const auto bankers = makeOrders(QStringLiteral("@胜|@平|@负|胜"));
    const SlipLines empty;
    const std::vector<std::pair<const SlipLines*, QString>> cases = {
        {three.get(), QStringLiteral("4串1")},
        {bankers.get(), QStringLiteral("2串1")},
        {&empty, QStringLiteral("单关")},
    };
    for (const auto& [orders, mode] : cases) {
        try {
            countPassBets(mode, *orders);
            QFAIL("no error");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), message);
        }
        EnumeratingPassCounter reference;
        reference.prepareVote(mode, *orders);
        QVERIFY_THROWS_EXCEPTION(KivoException, reference.execute());
    }
}

void TestBetPass::sizeBelowBankersAddsNothing()
{
    // 2串3 with two bankers: the singles cannot hold both bankers, the pair is both bankers alone.
    const auto orders = makeOrders(QStringLiteral("@胜,平|@负|胜,平,负"));
    // M equals the two bankers and fits the three lines, so the slip is accepted. The pair is
    // worth 2*1 = 2 and the third line never takes part.
    QCOMPARE(kivo::toString(countPassBets(QStringLiteral("2串3"), *orders)), QStringLiteral("2"));
    QCOMPARE(kivo::toString(enumeratePassBets(QStringLiteral("2串3"), passLines(*orders))), QStringLiteral("2"));
}

// Runs 800 slips, five games of 160 trials, through both counters. For each mode they must either
// both refuse or both give the same count.
void TestBetPass::randomSlipsAgreeWithEnumeration()
{
    struct Game
    {
        int id;
        int options;
        QStringList modes;
    };
    const QStringList sixMatchModes = handicapResultModes.mid(0, 21);
    const QStringList threeMatchModes = {QStringLiteral("单关"), QStringLiteral("2串3"), QStringLiteral("3串4"),
                                         QStringLiteral("3串7"), QStringLiteral("2串1"), QStringLiteral("3串1")};
    const QStringList extra = {QStringLiteral("二关"), QStringLiteral("三关"), QStringLiteral("3串2"),
                               QStringLiteral("4串2"), QStringLiteral("5串2"), QStringLiteral("6串2")};
    const std::vector<Game> games = {
        {44, 3, handicapResultModes}, {45, 8, sixMatchModes}, {46, 4, sixMatchModes},
        {47, 25, threeMatchModes},    {48, 9, sixMatchModes},
    };

    // The fixed seed makes a failing slip come back on the next run.
    QRandomGenerator rng(20261215);
    int compared = 0;
    int refused = 0;
    for (const Game& game : games) {
        for (int trial = 0; trial < 160; ++trial) {
            const bool withBankers = trial % 2 == 1;
            // bounded excludes its upper end, so slips have 1 to 11 lines for id 44 and 1 to 9
            // otherwise. Modes from 12串1 on are therefore always refused here.
            const int t = 1 + static_cast<int>(rng.bounded(game.id == 44 ? 11 : 9));
            std::vector<PassLine> lines;
            for (int i = 0; i < t; ++i) {
                // Now and then an empty option text.
                const int options = rng.bounded(25) == 0 ? 0 : 1 + static_cast<int>(rng.bounded(game.options));
                lines.push_back({options, false});
            }
            if (withBankers) {
                // f is the number of draws, not of bankers, as one line can be drawn twice. The
                // refusal check below therefore asks counter.fixedCount().
                const int f = 1 + static_cast<int>(rng.bounded(std::min(t, 4)));
                for (int b = 0; b < f; ++b)
                    lines[rng.bounded(static_cast<quint32>(t))].fixed = true;
            }
            // One counter serves the whole mode list of a slip, so a result must not depend on
            // which modes were asked for before.
            PassCounter counter(lines);
            for (const QString& mode : game.modes + extra) {
                const int m = passMatchCount(mode);
                const QString where = QStringLiteral("game %1 trial %2 T=%3 F=%4 %5")
                                          .arg(game.id)
                                          .arg(trial)
                                          .arg(t)
                                          .arg(counter.fixedCount())
                                          .arg(mode);
                if (m > t || m < counter.fixedCount()) {
                    QVERIFY_THROWS_EXCEPTION(KivoException, counter.count(mode));
                    QVERIFY_THROWS_EXCEPTION(KivoException, enumeratePassBets(mode, lines));
                    ++refused;
                    continue;
                }
                const BetCount fast = counter.count(mode);
                const BetCount slow = enumeratePassBets(mode, lines);
                QVERIFY2(fast == slow,
                         qPrintable(where + QStringLiteral(": ") + kivo::toString(fast) + QStringLiteral(" != ")
                                    + kivo::toString(slow)));
                ++compared;
            }
        }
    }
    QVERIFY(compared > 5000);
    QVERIFY(refused > 0);
}

void TestBetPass::sixtyMatchesExact_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("count");

    // C(60,15) * 3^15
    QTest::newRow("44 all options 15串1")
        << QStringLiteral("all3") << QStringLiteral("15串1") << QStringLiteral("763277038776044357040");
    QTest::newRow("44 mixed 15串1") << QStringLiteral("mixed") << QStringLiteral("15串1")
                                    << QStringLiteral("1280972210489190720");
    QTest::newRow("44 mixed 6串63") << QStringLiteral("mixed") << QStringLiteral("6串63")
                                    << QStringLiteral("35761804940");
    QTest::newRow("44 mixed, two bankers 15串1")
        << QStringLiteral("bankers") << QStringLiteral("15串1") << QStringLiteral("45742760777228472");
    // A size below M counts once for each M-line group containing it. Among 60 lines a triple
    // occurs once, a pair in 58 groups and a single in C(59,2) = 1711, so the total is 34220*15625
    // + 58*1770*625 + 1711*60*25 = 601416500.
    QTest::newRow("47 all options 3串7") << QStringLiteral("all25") << QStringLiteral("3串7")
                                         << QStringLiteral("601416500");
}

void TestBetPass::sixtyMatchesExact()
{
    QFETCH(QString, kind);
    QFETCH(QString, mode);
    QFETCH(QString, count);
    std::vector<PassLine> lines;
    if (kind == QStringLiteral("all3")) {
        lines = uniformLines(60, 3);
    } else if (kind == QStringLiteral("all25")) {
        lines = uniformLines(60, 25);
    } else {
        // Options cycle through 1, 2, 3, giving twenty lines of each. For the bankers kind the
        // first two lines, with 1 and 2 options, are fixed.
        for (int i = 0; i < 60; ++i)
            lines.push_back({i % 3 + 1, kind == QStringLiteral("bankers") && i < 2});
    }
    QCOMPARE(kivo::toString(countPassBets(mode, lines)), count);
}

// A single 15-line group is already worth (2*10^9)^15, about 3.3*10^139. That has to end in an
// exception, since a wrapped number could pass for a real total.
void TestBetPass::overflowIsReported()
{
    const auto lines = uniformLines(60, 2'000'000'000);
    try {
        countPassBets(QStringLiteral("15串1"), lines);
        QFAIL("no error");
    } catch (const KivoException& e) {
        QCOMPARE(e.message(), QStringLiteral("Bet count overflow"));
    }
}

void TestBetPass::counterServesManyModes()
{
    // Asking for a deep mode after a shallow one extends the sums rather than reusing short ones.
    PassCounter counter(uniformLines(20, 2));
    QVERIFY(counter.count(QStringLiteral("2串1")) == kivo::binomial(20, 2) * 4);
    // C(20,15) * 2^15 = 15504 * 32768 needs group sizes up to 15, where the call before needed
    // only 2. The singles asked for last check that a shallow mode still works afterwards.
    QVERIFY(counter.count(QStringLiteral("15串1")) == kivo::binomial(20, 15) * (BetCount(1) << 15));
    QVERIFY(counter.count(QStringLiteral("单关")) == BetCount(40));
}

// Supplies a main without an application object. The moc output is included below because the
// Q_OBJECT class is declared in this source file.
QTEST_APPLESS_MAIN(TestBetPass)
#include "tst_betpass.moc"
