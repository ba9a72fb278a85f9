/*
 * Fills a store with demo issues, matches and users, and lets the prices drift afterwards. Each
 * demo match has one goal model, computed from its number and kept in demo_match_models, from
 * which the SP of the five games are priced. seedDemoSchedule writes the models and first prices;
 * driftSp later moves a model and reprices its match in the games that hold it, while matches
 * without a model drift from their own SP. Both work in exclusive transactions, and
 * ensureModelTable must run before the models table is used.
 */
#include "DevSeed.h"

#include "Clock.h"
#include "DevDemoOdds.h"
#include "DevPassword.h"
#include "DevSettings.h"
#include "DevSettle.h"
#include "DevStore.h"
#include "Games.h"
#include "KivoException.h"
#include "MatchList.h"
#include "PrizeRule.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace dev {

namespace {

struct DemoMatch
{
    const char16_t* league;
    const char16_t* host;
    const char16_t* visit;
    // Negative when the host is the favourite: demoMatch takes the expected lead as the opposite
    // of this number.
    int handicap;
};

// Leagues from the league colour table.
constexpr DemoMatch Matches[DemoMatchCount] = {
    {u"英超", u"曼彻斯特联", u"利物浦", -1},   {u"英超", u"阿森纳", u"切尔西", -1},
    {u"西甲", u"皇家马德里", u"塞维利亚", -1}, {u"西甲", u"巴塞罗那", u"瓦伦西亚", -2},
    {u"德甲", u"拜仁慕尼黑", u"多特蒙德", -1}, {u"意甲", u"国际米兰", u"尤文图斯", 0},
    {u"意甲", u"AC米兰", u"那不勒斯", 1},      {u"法甲", u"巴黎圣日耳曼", u"马赛", -2},
    {u"荷甲", u"阿贾克斯", u"费耶诺德", -1},   {u"日本J", u"鹿岛鹿角", u"浦和红钻", 0},
    {u"中超", u"上海海港", u"山东泰山", -1},   {u"韩K", u"全北现代", u"蔚山现代", 1},
};

// Clubs for the matches of a longer day, by league.
struct DemoLeague
{
    const char16_t* league;
    // demoMatch reduces its indexes modulo 8, so a league needs exactly eight clubs here.
    const char16_t* teams[8];
};

// The number of leagues sets the rotation in demoMatch, so adding or moving one changes which
// clubs the later match numbers get.
constexpr DemoLeague Leagues[] = {
    {u"英超",
     {u"曼彻斯特城", u"托特纳姆热刺", u"纽卡斯尔联", u"阿斯顿维拉", u"布莱顿", u"西汉姆联", u"埃弗顿", u"富勒姆"}},
    {u"西甲",
     {u"马德里竞技", u"皇家社会", u"比利亚雷亚尔", u"毕尔巴鄂竞技", u"皇家贝蒂斯", u"赫塔菲", u"奥萨苏纳", u"塞尔塔"}},
    {u"德甲",
     {u"勒沃库森", u"莱比锡红牛", u"法兰克福", u"斯图加特", u"沃尔夫斯堡", u"门兴格拉德巴赫", u"弗赖堡", u"美因茨"}},
    {u"意甲", {u"罗马", u"拉齐奥", u"亚特兰大", u"佛罗伦萨", u"博洛尼亚", u"都灵", u"乌迪内斯", u"热那亚"}},
    {u"法甲", {u"摩纳哥", u"里昂", u"里尔", u"尼斯", u"朗斯", u"雷恩", u"南特", u"斯特拉斯堡"}},
    {u"荷甲", {u"埃因霍温", u"阿尔克马尔", u"特温特", u"乌德勒支", u"海伦芬", u"奈梅亨", u"格罗宁根", u"鹿特丹斯巴达"}},
    {u"日本J",
     {u"川崎前锋", u"横滨水手", u"大阪钢巴", u"名古屋鲸八", u"广岛三箭", u"神户胜利船", u"大阪樱花", u"柏太阳神"}},
    {u"中超", {u"北京国安", u"上海申花", u"成都蓉城", u"浙江队", u"天津津门虎", u"武汉三镇", u"河南队", u"长春亚泰"}},
    {u"韩K", {u"浦项制铁", u"首尔FC", u"水原三星", u"大邱FC", u"仁川联", u"江原FC", u"济州联", u"光州FC"}},
};

// A match before it is written for a game: names, goal model and handicap are shared, while memo,
// SP and times are worked out per issue.
struct SeedMatch
{
    QString league;
    QString host;
    QString visit;
    MatchModel model;
    int handicap = 0;
};

// The match of a number: the twelve classics first, then clubs of the leagues in turn. Its model is drawn from
// the number alone, so that every game prices the same match.
SeedMatch demoMatch(int no)
{
    // The fixed seed makes the draws repeatable, but only in this order; another draw placed
    // before these would change the models.
    QRandomGenerator rng(static_cast<quint32>(7919 * no));
    const double goals = 2.2 + rng.generateDouble() * 1.0;
    SeedMatch m;
    double lead = 0;
    if (no <= DemoMatchCount) {
        const DemoMatch& d = Matches[no - 1];
        m.league = QString::fromUtf16(d.league);
        m.host = QString::fromUtf16(d.host);
        m.visit = QString::fromUtf16(d.visit);
        m.handicap = d.handicap;
        // The lead stays within about 0.3 goals of the handicap: -1 gives 0.7 to 1.3 for the host,
        // so the handicap game remains open.
        lead = -d.handicap + (rng.generateDouble() - 0.5) * 0.6;
    } else {
        // Match 13 has k = 0 and takes the first league's clubs 0 and 1. With nine leagues, match
        // 49 has k = 36, pairing 0 and round 1, so club 0 now meets club 3.
        const int k = no - DemoMatchCount - 1;
        constexpr int leagueCount = static_cast<int>(std::size(Leagues));
        const DemoLeague& league = Leagues[k % leagueCount];
        // Four pairings a round; the next round meets other opponents.
        const int pairing = (k / leagueCount) % 4;
        const int round = k / leagueCount / 4;
        m.league = QString::fromUtf16(league.league);
        m.host = QString::fromUtf16(league.teams[(2 * pairing) % 8]);
        // The host index is even and this one odd, so a club cannot be drawn against itself. After
        // four rounds the pairings repeat.
        m.visit = QString::fromUtf16(league.teams[(2 * pairing + 1 + 2 * round) % 8]);
        // Between -1.0 and 1.6 goals, so hosts are favoured more often than visitors.
        lead = -1.0 + rng.generateDouble() * 2.6;
    }
    // Total and lead are split into two means: 2.6 goals with a lead of 1 give 1.8 and 0.8. The
    // floor matters for strong favourites: 2.2 goals with a lead of 2.3 would leave the visitors
    // -0.05.
    m.model.homeGoals = std::max(0.3, (goals + lead) / 2);
    m.model.awayGoals = std::max(0.3, (goals - lead) / 2);
    // The classics keep the handicap from their table; for the others it follows from the finished
    // model, so this must come after both means are set.
    if (no > DemoMatchCount)
        m.handicap = handicapFor(m.model);
    return m;
}

QString handicapMemo(int handicap)
{
    // A positive number needs its sign added, a negative one brings its own: 1 becomes "+1", -1
    // stays "-1" and 0 has none.
    return QStringLiteral("让球%1").arg(handicap > 0 ? QStringLiteral("+%1").arg(handicap) : QString::number(handicap));
}

double returnRateOf(DevStore& store)
{
    const auto rate = kivo::returnRateFromConfig(store.setting(ReturnRateKey));
    // A missing or unreadable setting falls back to a return of 65 per cent.
    return rate ? rate->toString().toDouble() : 0.65;
}

// The share of the stakes on each option, as the service shows it beside the SP.
QList<float> stakeShares(const QList<float>& sp)
{
    // The inverse of an SP is proportional to its option's share, and dividing by the sum removes
    // the return rate. SP of 1.5, 3 and 6 give 57.143, 28.571 and 14.286 per cent. The SP must be
    // above zero.
    double sum = 0;
    for (const float v : sp)
        sum += 1.0 / v;
    QList<float> per;
    for (const float v : sp)
        per << static_cast<float>(std::round(1.0 / v / sum * 100000.0) / 1000.0);
    return per;
}

void ensureModelTable(QSqlDatabase& db)
{
    // The key is the issue name and not an issue id, because the games' issues of the same name
    // share one model per match.
    dev::execSchema(
        db,
        QStringLiteral("CREATE TABLE IF NOT EXISTS demo_match_models (issue TEXT NOT NULL, no INTEGER NOT "
                       "NULL, home_goals REAL NOT NULL, away_goals REAL NOT NULL, PRIMARY KEY (issue, no))"));
}

// (bet_sp, per_sp, issue_id, no)
void updatePrices(QSqlDatabase& db, const QVariantList& values)
{
    dev::exec(db, QStringLiteral("UPDATE matches SET bet_sp = ?, per_sp = ? WHERE issue_id = ? AND no = ?"),
              {values.at(0), values.at(1), values.at(2), values.at(3)});
}

void writePrices(QSqlDatabase& db, const QString& issue, int no, const MatchModel& model, double rate)
{
    // Finds the match in each game that has an issue of this name; the game and the memo decide
    // which options the model is priced for.
    QSqlQuery q = dev::exec(db,
                            QStringLiteral("SELECT m.issue_id, i.lotto_id, m.memo FROM matches m JOIN issues i ON i.id "
                                           "= m.issue_id WHERE i.issue = ? AND m.no = ?"),
                            {issue, no});
    // The new prices are collected first and written after the loop, so the table is not changed
    // while the SELECT is still reading it.
    QList<QVariantList> updates;
    while (q.next()) {
        const QList<float> sp = spFromProbabilities(
            optionProbabilities(q.value(1).toInt(), q.value(2).toString(), model), rate, q.value(1).toInt());
        updates.append({spToText(sp), spToText(stakeShares(sp)), q.value(0), no});
    }
    for (const QVariantList& u : updates)
        updatePrices(db, u);
}

// About a third of the matches take new stakes in a drift step.
bool takesMoney(QRandomGenerator& rng)
{
    return rng.bounded(100) < 30;
}

// The new stakes of a step as a share of what the match holds: 2 to 8 per cent.
double newMoney(QRandomGenerator& rng)
{
    return 0.02 + rng.generateDouble() * 0.06;
}

} // namespace

QString demoIssue(const QDateTime& now, int number)
{
    // Year and month followed by the unpadded number: the third issue of May 2024 is "24053".
    return now.toString(QStringLiteral("yyMM")) + QString::number(number);
}

void seedDemoSchedule(DevStore& store, const QDateTime& now, int matchCount)
{
    if (matchCount < 1 || matchCount > MaxDemoMatches)
        throw KivoException(
            QStringLiteral("A demo issue has 1 to %1 matches, not %2").arg(MaxDemoMatches).arg(matchCount));
    const double rate = returnRateOf(store);
    const double nowDays = kivo::toDayCount(now);
    // A longer day starts more often: the matches of a full day still fall within the evening and night.
    const int spacing = matchCount <= DemoMatchCount ? 1800 : std::max(300, 12 * 3600 / matchCount / 300 * 300);
    const int lottos[]
        = {GameIdHandicapResult, GameIdTotalGoals, GameIdGoalsOverUnderOddEven, GameIdCorrectScore, GameIdHalfFullTime};
    // Built once, before the transaction, so the games receive identical matches and the store is
    // not locked during the drawing.
    QList<SeedMatch> matches;
    for (int no = 1; no <= matchCount; ++no)
        matches.append(demoMatch(no));
    store.exclusiveTransaction([&](QSqlDatabase& db) {
        ensureModelTable(db);
        // Existing issues are never changed: on a shared store another instance sells them, and a settled one
        // must stay settled. Only a game with nothing on sale gets a new demo issue, under the month's next
        // free number, and all five games the same one.
        QList<int> bare;
        for (const int lotto : lottos) {
            // An issue still in state 1 whose end_time has passed does not count as on sale, so
            // its game gets a new one.
            const QVariant onSale = dev::scalar(
                db, QStringLiteral("SELECT 1 FROM issues WHERE lotto_id = ? AND state = 1 AND end_time > ? LIMIT 1"),
                {lotto, nowDays});
            if (!onSale.isValid())
                bare << lotto;
        }
        // Nothing is inserted when the games all have an issue on sale, so seeding again at each
        // start is harmless to them.
        if (bare.isEmpty())
            return;
        int number = 1;
        // The test covers every game, not just the bare ones, so the new name cannot match an
        // existing issue and its models.
        while (dev::scalar(db, QStringLiteral("SELECT 1 FROM issues WHERE issue = ? LIMIT 1"), {demoIssue(now, number)})
                   .isValid())
            ++number;
        const QString issue = demoIssue(now, number);
        // Models left under this name without an issue would collide with the primary key of the
        // inserts below.
        dev::exec(db, QStringLiteral("DELETE FROM demo_match_models WHERE issue = ?"), {issue});
        for (int i = 0; i < matchCount; ++i)
            dev::exec(db,
                      QStringLiteral("INSERT INTO demo_match_models (issue, no, home_goals, away_goals) VALUES (?, ?, "
                                     "?, ?)"),
                      {issue, i + 1, matches.at(i).model.homeGoals, matches.at(i).model.awayGoals});
        for (const int lotto : bare) {
            // This is the last regular match's end of sale. Twelve matches 1800 seconds apart give
            // 10800 + 19800 - 600 = 30000 seconds, or 8 hours 20 minutes from now.
            const QDateTime lastEnd = now.addSecs(3 * 3600 + (matchCount - 1) * spacing - 600);
            const qint64 issueId = dev::insertId(
                db,
                QStringLiteral("INSERT INTO issues (lotto_id, issue, begin_time, end_time, state) VALUES (?, ?, ?, ?, "
                               "1) RETURNING id"),
                {lotto, issue, kivo::toDayCount(now.addDays(-1)), kivo::toDayCount(lastEnd)});
            for (int i = 0; i < matchCount; ++i) {
                const int no = i + 1;
                const SeedMatch& m = matches.at(i);
                // The first match starts in three hours and the others follow at the spacing;
                // fifty matches get 43200 / 50 = 864 seconds, rounded down to 600. Sale ends ten
                // minutes before play.
                QDateTime play = now.addSecs(3 * 3600 + i * spacing);
                QDateTime endSell = play.addSecs(-600);
                int state = 1;
                // The closed match keeps state 1 with its end of sale five minutes ago, so
                // markEndedMatches turns it into an ended one when a schedule is read. The stopped
                // match has its sale time ahead but state 0, which the clock does not change.
                if (no == DemoClosedMatch) {
                    play = now.addSecs(300);
                    endSell = now.addSecs(-300);
                } else if (no == DemoStoppedMatch) {
                    play = now.addSecs(8 * 3600);
                    endSell = play.addSecs(-600);
                    state = 0;
                }
                // Seeded by game and match number, so cc is the same at each seeding, from 1000 to
                // 2999.
                QRandomGenerator rng(static_cast<quint32>(lotto * 1000 + no));
                // Only the handicap game carries a memo; the same text is passed to the pricing,
                // so the odds and the shown handicap agree.
                const QString memo = lotto == GameIdHandicapResult ? handicapMemo(m.handicap) : QString();
                const QList<float> bet = spFromProbabilities(optionProbabilities(lotto, memo, m.model), rate, lotto);
                dev::exec(
                    db,
                    QStringLiteral("INSERT INTO matches (issue_id, no, league, host, visit, info_url, memo, bet_sp, "
                                   "per_sp, state, cc, play_time, end_sell_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                                   "?, ?, ?, ?, ?)"),
                    {issueId, no, m.league, m.host, m.visit,
                     QStringLiteral("http://info.kivo.example/analysis/%1/%2.html").arg(issue).arg(no), memo,
                     spToText(bet), spToText(stakeShares(bet)), state, 1000 + rng.bounded(2000), kivo::toDayCount(play),
                     kivo::toDayCount(endSell)});
            }
        }
    });
}

// Returns the ID of the user of this name, creating the user if needed. An existing user is left
// as it is: password, email and balance given here are then ignored.
qint64 ensureUser(DevStore& store, const QString& name, const QString& password, const QString& email,
                  qint64 balanceFen, const QDateTime& now)
{
    qint64 id = 0;
    const int iterations = store.intSetting(devkey::PasswordIterations, 120000);
    store.exclusiveTransaction([&](QSqlDatabase& db) {
        // Looked up inside the exclusive transaction, so two instances starting together cannot
        // both find the name free.
        const QVariant existing = dev::scalar(db, QStringLiteral("SELECT id FROM users WHERE user_name = ?"), {name});
        if (existing.isValid()) {
            id = existing.toLongLong();
            return;
        }
        const PasswordHash h = hashPassword(password, iterations);
        id = randomId();
        const double t = kivo::toDayCount(now);
        dev::exec(db,
                  QStringLiteral("INSERT INTO users (id, user_name, nickname, email, pw_salt, pw_hash, pw_iterations, "
                                 "register_time, amount_fen) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                  {id, name, name, email, h.salt, h.hash, h.iterations, t, balanceFen});
        // The opening balance gets its own entry, from 0 to balanceFen, so that the account's
        // changes add up to its amount. Without a balance there is nothing to record.
        if (balanceFen > 0)
            dev::exec(db,
                      QStringLiteral("INSERT INTO account_changes (user_id, login_id, reason_type, reason_id, "
                                     "amount_fen, fund_before, fund_after, frozen_before, frozen_after, reason_desc, "
                                     "change_time) VALUES (?, 0, 40, 0, ?, 0, ?, 0, 0, ?, ?)"),
                      {id, balanceFen, balanceFen, QStringLiteral("演示账户充值"), t});
    });
    return id;
}

// One step of price movement for the matches on sale: first those with a goal model, then the rest
// from their stored SP.
void driftSp(DevStore& store)
{
    auto* rng = QRandomGenerator::global();
    const double rate = returnRateOf(store);
    store.exclusiveTransaction([&](QSqlDatabase& db) {
        ensureModelTable(db);
        // A demo match moves as a whole: stakes on one side shorten it in every game at once.
        QSqlQuery models = dev::exec(
            db,
            QStringLiteral("SELECT d.issue, d.no, d.home_goals, d.away_goals FROM demo_match_models d WHERE EXISTS "
                           "(SELECT 1 FROM matches m JOIN issues i ON i.id = m.issue_id WHERE i.issue = d.issue "
                           "AND m.no = d.no AND i.state = 1 AND m.state = 1)"));
        // The moved models are gathered before anything is written, since the updates touch the
        // tables this query reads.
        QList<QVariantList> moved;
        while (models.next()) {
            if (!takesMoney(*rng))
                continue;
            const MatchModel before {models.value(2).toDouble(), models.value(3).toDouble()};
            const MatchModel after = moveWithMoney(before, rng->generateDouble(), newMoney(*rng));
            moved.append({models.value(0), models.value(1), after.homeGoals, after.awayGoals});
        }
        for (const QVariantList& m : moved) {
            dev::exec(db,
                      QStringLiteral("UPDATE demo_match_models SET home_goals = ?, away_goals = ? WHERE issue = ? "
                                     "AND no = ?"),
                      {m.at(2), m.at(3), m.at(0), m.at(1)});
            // The new model is stored above before the prices follow, so the next step starts from
            // the same model these SP came from.
            writePrices(db, m.at(0).toString(), m.at(1).toInt(), {m.at(2).toDouble(), m.at(3).toDouble()}, rate);
        }

        // Any other match on sale: each option's share of the stakes takes in a little new money, mostly on the
        // favourites, and the SP follow the shares at the same return.
        QSqlQuery q = dev::exec(db,
                                QStringLiteral("SELECT m.issue_id, m.no, m.bet_sp FROM matches m JOIN issues i ON "
                                               "i.id = m.issue_id WHERE i.state = 1 AND m.state = 1 AND NOT EXISTS "
                                               "(SELECT 1 FROM demo_match_models d WHERE d.issue = i.issue AND d.no "
                                               "= m.no)"));
        QList<QVariantList> updates;
        while (q.next()) {
            if (!takesMoney(*rng))
                continue;
            QList<float> sp = textToSP(q.value(2).toString());
            // Skips matches without SP and those with a zero or negative one, which the inverses
            // below cannot handle.
            if (sp.isEmpty() || std::any_of(sp.cbegin(), sp.cend(), [](float v) { return v <= 0; }))
                continue;
            // The sum of the inverses holds the return rate: SP of 1.3, 2.6 and 2.6 sum to 1.538,
            // and 1 / 1.538 is 0.65.
            double implied = 0;
            for (const float v : sp)
                implied += 1.0 / v;
            const double inflow = newMoney(*rng);
            QList<double> share;
            double weights = 0;
            for (const float v : sp) {
                // New money goes to an option by its present share times a random factor from 0.5
                // to 1.5, so favourites tend to draw more of it.
                const double w = (1.0 / v / implied) * (0.5 + rng->generateDouble());
                share << w;
                weights += w;
            }
            QList<double> p;
            // Mixes old and new shares so that they still sum to 1: an option at 0.5 that takes
            // 0.6 of a 5 per cent inflow moves to 0.475 + 0.03 = 0.505.
            for (qsizetype o = 0; o < sp.size(); ++o)
                p << (1.0 / sp.at(o) / implied) * (1 - inflow) + share.at(o) / weights * inflow;
            // Passing the match's own return keeps a price set by hand at its margin, instead of
            // pulling it to the configured rate.
            const QList<float> moved = spFromProbabilities(p, 1.0 / implied);
            updates.append({spToText(moved), spToText(stakeShares(moved)), q.value(0), q.value(1)});
        }
        // Written only once the SELECT on the same table has been read to its end.
        for (const QVariantList& u : updates)
            updatePrices(db, u);
    });
}

} // namespace dev
