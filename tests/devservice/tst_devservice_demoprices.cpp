// The demo schedule as a client reads it: as many matches as asked, and SP values priced from one model per
// match, so that the five games of a match agree, before and after the drift.

#include "Clock.h"
#include "DevDemoOdds.h"
#include "DevSeed.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "KivoException.h"
#include "LeagueColors.h"
#include "MatchList.h"

#include <QSqlQuery>
#include <QTest>

#include <cmath>

namespace {

constexpr double Rate = 0.65;
const int Games[] = {44, 45, 46, 47, 48};

// The probabilities an SP value can stand for, given that it was rounded to two decimals: rate / p within
// half a hundredth.
struct Range
{
    double low = 0;
    double high = 0;

    Range& operator+=(const Range& r)
    {
        low += r.low;
        high += r.high;
        return *this;
    }
    bool overlaps(const Range& r) const { return low <= r.high + 1e-9 && r.low <= high + 1e-9; }
};

Range probability(int game, float sp)
{
    const double value = static_cast<double>(sp);
    // A floored favourite stands for any larger chance, a capped long shot for any smaller one.
    if (value <= dev::SpFloor)
        return {Rate / (value + 0.005), 1};
    if (value >= dev::spCeiling(game))
        return {0, Rate / (value - 0.005)};
    return {Rate / (value + 0.005), Rate / (value - 0.005)};
}

struct Day
{
    // game -> schedule
    QMap<int, std::shared_ptr<MatchList>> games;

    const MatchRow* match(int game, int no) const
    {
        const MatchList& list = *games.value(game);
        for (int i = 0; i < list.count(); ++i) {
            if (list.items(i)->FID == no)
                return list.items(i);
        }
        return nullptr;
    }
    Range sum(int game, int no, const QList<int>& options) const
    {
        Range r;
        const QList<float>& sp = match(game, no)->betSP();
        for (const int o : options)
            r += probability(game, sp.at(o));
        return r;
    }
};

Day readDay(const dev::DevService& service)
{
    Day day;
    auto compose = devtest::matchCompose(service);
    auto match = MatchContract::createMatchService(compose->message(), compose->channel());
    for (const int game : Games) {
        auto list = std::make_shared<MatchList>();
        loadMatchList(match->getCurrentMatch(game), list.get(), kivo::classRef<MatchRow>());
        day.games.insert(game, list);
    }
    return day;
}

QList<int> range(int from, int to)
{
    QList<int> r;
    for (int i = from; i <= to; ++i)
        r << i;
    return r;
}

int handicapOf(const QString& memo)
{
    return memo.mid(2).toInt();
}

#define AGREE(a, b, what)                                                                                              \
    QVERIFY2((a).overlaps(b),                                                                                          \
             qPrintable(QStringLiteral("match %1: %2 [%3, %4] vs [%5, %6]")                                            \
                            .arg(no)                                                                                   \
                            .arg(QStringLiteral(what))                                                                 \
                            .arg((a).low)                                                                              \
                            .arg((a).high)                                                                             \
                            .arg((b).low)                                                                              \
                            .arg((b).high)))

void checkAgreement(const Day& day)
{
    const int count = day.games.value(44)->count();
    for (int no = 1; no <= count; ++no) {
        // Each game's options share out the whole: the SP are the rate over the probabilities.
        for (const int game : Games) {
            const Range all = day.sum(game, no, range(0, gameById(game)->optionCount() - 1));
            QVERIFY2(
                all.low <= 1 + 1e-9 && all.high >= 1 - 1e-9,
                qPrintable(QStringLiteral("game %1 match %2: [%3, %4]").arg(game).arg(no).arg(all.low).arg(all.high)));
        }
        // Home win, draw and away win: the scores (47) against the half-time/full-time game (48).
        AGREE(day.sum(47, no, range(0, 9)), day.sum(48, no, {0, 3, 6}), "home win 47/48");
        AGREE(day.sum(47, no, range(10, 14)), day.sum(48, no, {1, 4, 7}), "draw 47/48");
        AGREE(day.sum(47, no, range(15, 24)), day.sum(48, no, {2, 5, 8}), "away win 47/48");
        // Goals: the totals (45) against 上下单双 (46) and the scores (47).
        AGREE(day.sum(45, no, range(3, 7)), day.sum(46, no, {0, 1}), "3 goals or more 45/46");
        AGREE(day.sum(45, no, {1}), day.sum(46, no, {2}), "one goal 45/46");
        AGREE(day.sum(45, no, {0, 2}), day.sum(46, no, {3}), "0 or 2 goals 45/46");
        AGREE(day.sum(45, no, {0}), day.sum(47, no, {11}), "0:0 45/47");
        AGREE(day.sum(45, no, {1}), day.sum(47, no, {1, 16}), "one goal 45/47");
        // The handicap game (44) against the full-time result of 48.
        const int handicap = handicapOf(day.match(44, no)->m_memo);
        if (handicap == 0) {
            AGREE(day.sum(44, no, {0}), day.sum(48, no, {0, 3, 6}), "胜 44/48");
            AGREE(day.sum(44, no, {1}), day.sum(48, no, {1, 4, 7}), "平 44/48");
        } else if (handicap == -1) {
            AGREE(day.sum(44, no, {2}), day.sum(48, no, {1, 4, 7, 2, 5, 8}), "负 44/48");
        } else if (handicap == 1) {
            AGREE(day.sum(44, no, {0}), day.sum(48, no, {0, 3, 6, 1, 4, 7}), "胜 44/48");
        }
    }
}

// A service with the demo seed of the given number of matches per game (the default when 0) on a SQLite file in
// dir, not started yet.
std::unique_ptr<dev::DevService> demoService(const QTemporaryDir& dir, int matches)
{
    dev::DevServiceOptions o;
    o.dbPath = dir.filePath(QStringLiteral("service.db"));
    o.seedDemo = true;
    if (matches > 0)
        o.demoMatches = matches;
    o.settings = {{QStringLiteral("PasswordIterations"), QStringLiteral("1000")}};
    return std::make_unique<dev::DevService>(o);
}

} // namespace

class TestDevServiceDemoPrices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void matchCount_data();
    void matchCount();
    void moreThanSixtyMatchesAreRefused();
    void pricesAgree();
    void pricesLookLikeADay();
    void pricesStayWithinWhatPoolsPay();
    void driftMovesMatchesAsAWhole();
    void driftKeepsTheReturnOfOtherSchedules();
};

void TestDevServiceDemoPrices::matchCount_data()
{
    QTest::addColumn<int>("asked");
    QTest::addColumn<int>("expected");
    QTest::newRow("default") << 0 << dev::DemoMatchCount;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("a full day, the most") << 60 << 60;
}

void TestDevServiceDemoPrices::matchCount()
{
    QFETCH(int, asked);
    QFETCH(int, expected);
    QTemporaryDir dir;
    auto service = demoService(dir, asked);
    service->start();
    const Day day = readDay(*service);
    for (const int game : Games) {
        const MatchList& list = *day.games.value(game);
        QCOMPARE(list.count(), expected);
        double lastEnd = 0;
        for (int i = 0; i < list.count(); ++i) {
            const MatchRow* m = list.items(i);
            QCOMPARE(m->FID, i + 1);
            QVERIFY(m->m_hostTeam != m->m_visitTeam);
            QVERIFY2(kivo::leagueColorText(m->m_leagueName) != kivo::leagueColorText(QStringLiteral("其它")),
                     qPrintable(m->m_leagueName));
            QCOMPARE(m->betSP().size(), gameById(game)->optionCount());
            // Ordinary matches are sold one after the other; the two special demo matches keep their times.
            if (m->FID != dev::DemoClosedMatch && m->FID != dev::DemoStoppedMatch) {
                QVERIFY(m->m_endSellTime > lastEnd);
                lastEnd = m->m_endSellTime;
            }
        }
        // The same matches in every game.
        for (int i = 0; i < list.count(); ++i)
            QCOMPARE(list.items(i)->m_hostTeam, day.games.value(44)->items(i)->m_hostTeam);
    }
    // A full day ends within the night: the last end of sale at most 16 hours ahead.
    const MatchList& list = *day.games.value(44);
    QVERIFY(kivo::fromDayCount(list.items(list.count() - 1)->m_endSellTime)
            < QDateTime::currentDateTime().addSecs(16 * 3600));
}

void TestDevServiceDemoPrices::moreThanSixtyMatchesAreRefused()
{
    // An issue has at most 60 matches: a bet can name no other.
    QTemporaryDir dir;
    auto service = demoService(dir, 61);
    QVERIFY_THROWS_EXCEPTION(KivoException, service->start());
}

void TestDevServiceDemoPrices::pricesAgree()
{
    QTemporaryDir dir;
    auto service = demoService(dir, 60);
    service->start();
    checkAgreement(readDay(*service));
}

void TestDevServiceDemoPrices::pricesLookLikeADay()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    const Day day = readDay(*service);
    for (int no = 1; no <= dev::DemoMatchCount; ++no) {
        const QList<float>& scores = day.match(47, no)->betSP();
        // 1:0 is one of the likelier scores of any match; 胜其他 is a long shot unless the home side is far stronger.
        QVERIFY2(scores.at(1) >= 3 && scores.at(1) <= 20, qPrintable(QString::number(scores.at(1))));
        QVERIFY(scores.at(0) >= 6);
        const QList<float>& result = day.match(44, no)->betSP();
        for (const float sp : result)
            QVERIFY2(sp >= 0.9 && sp <= 12, qPrintable(QString::number(sp)));
    }
}

// A full day, drifting: no favourite below its stake, no long shot beyond what a real market shows.
void TestDevServiceDemoPrices::pricesStayWithinWhatPoolsPay()
{
    QTemporaryDir dir;
    auto service = demoService(dir, 60);
    service->start();
    const QMap<int, float> ceilings {{44, 100}, {45, 100}, {46, 100}, {47, 500}, {48, 300}};
    for (int round = 0; round < 3; ++round) {
        const Day day = readDay(*service);
        for (const int game : Games) {
            const MatchList& list = *day.games.value(game);
            QCOMPARE(list.count(), 60);
            for (int i = 0; i < list.count(); ++i) {
                for (const float sp : list.items(i)->betSP()) {
                    const QString where = QStringLiteral("game %1 match %2: %3").arg(game).arg(i + 1).arg(sp);
                    QVERIFY2(sp >= 1.01f, qPrintable(where));
                    QVERIFY2(sp <= ceilings.value(game), qPrintable(where));
                }
            }
        }
        for (int i = 0; i < 4; ++i)
            service->driftOnce();
    }
}

void TestDevServiceDemoPrices::driftMovesMatchesAsAWhole()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    const Day before = readDay(*service);
    for (int i = 0; i < 8; ++i)
        service->driftOnce();
    const Day after = readDay(*service);
    int moved = 0;
    for (int no = 1; no <= dev::DemoMatchCount; ++no) {
        QList<bool> changed;
        for (const int game : Games)
            changed << (before.match(game, no)->betSP() != after.match(game, no)->betSP());
        // A match moves in the game with the most options whenever it moves at all.
        if (changed.contains(true)) {
            ++moved;
            QVERIFY(changed.at(3));
        }
    }
    QVERIFY(moved > 0);
    checkAgreement(after);
}

void TestDevServiceDemoPrices::driftKeepsTheReturnOfOtherSchedules()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    // Schedules that did not come from the demo seed have no model: their stakes move alone.
    {
        QSqlDatabase db = service->store().connection();
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DELETE FROM demo_match_models")));
    }
    // Each step keeps the return the SP stood for before it, within the rounding of the two steps' values.
    int moved = 0;
    for (int step = 0; step < 8; ++step) {
        const Day before = readDay(*service);
        service->driftOnce();
        const Day after = readDay(*service);
        for (const int game : Games) {
            for (int no = 1; no <= dev::DemoMatchCount; ++no) {
                const QList<float>& a = before.match(game, no)->betSP();
                const QList<float>& b = after.match(game, no)->betSP();
                if (a == b)
                    continue;
                ++moved;
                Range implied;
                for (const float v : a)
                    implied += {1 / (v + 0.005), 1 / (v - 0.005)};
                Range share;
                for (const float v : b)
                    share += {1 / (v + 0.005), 1 / (v - 0.005)};
                QVERIFY2(share.overlaps(implied), qPrintable(QStringLiteral("game %1 match %2").arg(game).arg(no)));
            }
        }
    }
    QVERIFY(moved > 0);
}

QTEST_GUILESS_MAIN(TestDevServiceDemoPrices)
#include "tst_devservice_demoprices.moc"
