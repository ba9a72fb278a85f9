/*
 * Settles the bets of one issue once its match results are known. settleMain reads the command
 * line, parseResults turns the result text into a map by match number, and settleIssue then works
 * in one transaction: it records the results, closes the issue, works through the unsettled orders
 * and posts the money to the ledger. Pricing runs from winningOption through hitOf to contentSpSum
 * in exact decimals, and toFen turns an order's total into fen. The tables match_results and
 * settled_orders carry state between runs, so a repeated run refuses a changed result and passes
 * over orders already settled.
 */
#include "DevSettle.h"

#include "BetPass.h"
#include "Clock.h"
#include "DevBetRules.h"
#include "DevLedger.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "Game.h"
#include "Games.h"
#include "KivoException.h"
#include "MatchList.h"
#include "PrizeRule.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <cmath>
#include <cstdio>
#include <functional>

namespace dev {

namespace {

using boost::multiprecision::cpp_int;

// 0 home win, 1 draw, 2 away win.
int outcome(int home, int away)
{
    // The numbers double as option indexes: winningOption returns them directly for the handicap
    // game and combines two of them as base-3 digits for half/full time.
    return home > away ? 0 : (home == away ? 1 : 2);
}

// Reads the signed number after "让球" in a match's memo: "让球-1" gives -1, and a memo without that
// pattern gives 0, so the score then counts as played.
int handicapOf(const QString& memo)
{
    static const QRegularExpression re(QStringLiteral("让球([+-]?\\d+)"));
    const QRegularExpressionMatch m = re.match(memo);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// What one bet line is worth once the results are applied. Its factor in a product is hits times
// sp: one winning option at SP 1.85 gives 1.85, a cancelled match with two chosen options gives 2
// x 1. With hits at 0 the line has missed and its sp is not used.
struct HitLine
{
    // Winning options chosen on the line (a cancelled match: every chosen option) and their SP.
    int hits = 0;
    kivo::ExactDecimal sp;
    bool banker = false;
};

// What settling needs from a row of the matches table. The sp list is read by the index
// winningOption returns, so it must keep the order of the game's titleList.
struct IssueMatch
{
    QString memo;
    QList<float> sp;
};

// Sum of the SP products of one content's winning bets: every sub-group of each size of the mode, with all
// bankers, whose lines all hit. A sub-group of s lines lies in C(T - s, M - s) groups of M lines, each one bet.
kivo::ExactDecimal contentSpSum(const std::vector<HitLine>& lines, const QString& mode)
{
    const int total = static_cast<int>(lines.size());
    const int m = passMatchCount(mode);
    QList<int> sizes = getPassSizes(mode);
    // A mode without listed sizes pays only when a whole group of m lines hits; the group count
    // below is then C(T - m, 0) = 1.
    if (sizes.isEmpty())
        sizes = {m};
    int bankers = 0;
    kivo::ExactDecimal bankerProduct = kivo::ExactDecimal::fromInteger(1);
    for (const HitLine& l : lines) {
        if (l.banker) {
            // Bankers are part of every group, so one missed banker leaves the content without a
            // winning bet and the sum stays zero.
            if (l.hits == 0)
                return {};
            ++bankers;
            bankerProduct = bankerProduct * l.sp * kivo::ExactDecimal::fromInteger(l.hits);
        }
    }
    // Missed lines are dropped here, which leaves only winning combinations for the walk below to
    // visit.
    std::vector<size_t> freeHits;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].banker && lines[i].hits > 0)
            freeHits.push_back(i);
    kivo::ExactDecimal sum;
    for (const int s : sizes) {
        // Bankers already fill some places of a sub-group: with one banker, a size of 2 needs one
        // free line. A size smaller than the number of bankers, or one with too few free hits to
        // fill it, adds nothing.
        const int pick = s - bankers;
        if (pick < 0 || pick > static_cast<int>(freeHits.size()))
            continue;
        // With 4 lines and groups of 3, a winning pair lies in C(2, 1) = 2 groups and so pays
        // twice, while a winning triple lies in C(1, 0) = 1 group.
        const kivo::ExactDecimal groups = kivo::ExactDecimal::fromInteger(kivo::binomial(total - s, m - s));
        // Adds up the products of all ways to pick the remaining lines. Continuing at j + 1 takes
        // each combination once: SPs 2, 3 and 1.5 picked in pairs give 6 + 3 + 4.5 = 13.5.
        // Multiplying by hits counts the separate bets that several chosen options on one line
        // stand for.
        const std::function<void(size_t, int, const kivo::ExactDecimal&)> walk
            = [&](size_t from, int left, const kivo::ExactDecimal& product) {
                  if (left == 0) {
                      sum = sum + groups * product;
                      return;
                  }
                  for (size_t j = from; j < freeHits.size(); ++j) {
                      const HitLine& l = lines[freeHits[j]];
                      walk(j + 1, left - 1, product * l.sp * kivo::ExactDecimal::fromInteger(l.hits));
                  }
              };
        // Starting from the banker product puts the bankers into every combination; with pick at 0
        // that product alone is added once.
        walk(0, pick, bankerProduct);
    }
    return sum;
}

// Applies one match's result to the options chosen on it. A result that is absent, or that does
// not decide this game, throws instead of counting as a miss, so an order cannot be settled as
// lost for want of data.
HitLine hitOf(const Game& lotto, int matchNo, const QStringList& titles, bool banker,
              const QMap<int, IssueMatch>& matches, const QMap<int, MatchResult>& results)
{
    const auto r = results.constFind(matchNo);
    if (r == results.constEnd())
        throw KivoException(QStringLiteral("No result for match %1").arg(matchNo));
    HitLine line;
    line.banker = banker;
    // A cancelled match makes every chosen option win at SP 1, so it leaves the product of the
    // other lines unchanged. This comes before winningOption because there is no score to judge.
    if (r->cancelled) {
        line.hits = static_cast<int>(titles.size());
        line.sp = kivo::ExactDecimal::fromInteger(1);
        return line;
    }
    const IssueMatch& match = matches.value(matchNo);
    const int winner = winningOption(lotto.lottoID(), match.memo, *r);
    if (winner < 0)
        throw KivoException(QStringLiteral("The result of match %1 does not decide %2 (a half-time score is needed)")
                                .arg(matchNo)
                                .arg(lotto.lottoID()));
    // Options are matched by title, while the SP is taken by index. At most one option wins on a
    // played match, hence hits is 1 however many were chosen.
    if (titles.contains(lotto.titleList().value(winner))) {
        line.hits = 1;
        line.sp = kivo::spDecimal(match.sp.value(winner));
    }
    return line;
}

// Creates the two tables that make settling repeatable. Their primary keys allow one result per
// game, issue and match, and one settlement per order.
void ensureTables(QSqlDatabase& db)
{
    execSchema(db,
               QStringLiteral("CREATE TABLE IF NOT EXISTS match_results (lotto_id INTEGER NOT NULL, issue TEXT NOT "
                              "NULL, no INTEGER NOT NULL, result TEXT NOT NULL, PRIMARY KEY (lotto_id, issue, no))"));
    execSchema(db,
               QStringLiteral("CREATE TABLE IF NOT EXISTS settled_orders (order_id INTEGER PRIMARY KEY, bonus_fen "
                              "INTEGER NOT NULL, settled_time REAL NOT NULL)"));
}

// Converts an order's SP sum to fen under the return rate and the order's multiple. A prize that
// does not fit 64 bits throws, and since nothing in settleIssue catches it, the whole settlement
// ends there rather than storing a wrapped amount.
qint64 toFen(const kivo::ExactDecimal& spSum, const kivo::ExactDecimal& rate, qint64 multiple)
{
    const std::optional<qint64> fen = kivo::fenToInt64(kivo::prizeFen(spSum, rate, multiple));
    if (!fen)
        throw KivoException(QStringLiteral("Prize beyond 64 bits"));
    return *fen;
}

// An order as settleIssue reads it. It is filled by position from the SELECT, so the fields, the
// column list and the initializer there must keep the same order.
struct Order
{
    qint64 id = 0;
    qint64 userId = 0;
    int lottoId = 0;
    int form = 0;
    QString contents;
    QString gameNos;
    QString passMode;
    QString uploadFile;
    qint64 multiple = 0;
    qint64 moneyFen = 0;
    int state = 0;
    qint64 togetherId = 0;
};

// Works out an order's prize without changing the database. An upload has its tickets in the
// uploads table and one pass mode on the order; other forms carry a mode in each line of contents.
qint64 orderPrizeFen(QSqlDatabase& db, const Order& o, const QMap<int, IssueMatch>& matches,
                     const QMap<int, MatchResult>& results, const kivo::ExactDecimal& rate)
{
    const Game& lotto = *gameById(o.lottoId);
    // The order's winning bets add up first; the total is rounded down to the fen once.
    kivo::ExactDecimal sum;
    if (o.form == 5) {
        // An upload: every line one ticket of one option per match.
        const QVariant stored
            = scalar(db, QStringLiteral("SELECT lines FROM uploads WHERE file_name = ?"), {o.uploadFile});
        for (const QString& raw : stored.toString().split(u'\n', Qt::SkipEmptyParts)) {
            std::vector<HitLine> lines;
            for (const QString& item : raw.trimmed().split(u'/')) {
                const qsizetype colon = item.indexOf(u':');
                // Takes the text after the colon without its first and last character: "12:[x]"
                // has its colon at 2 and size 6, so mid(4, 1) gives "x".
                const QString title = item.mid(colon + 2, item.size() - colon - 3);
                lines.push_back(hitOf(lotto, item.left(colon).trimmed().toInt(), {title}, false, matches, results));
            }
            sum = sum + contentSpSum(lines, o.passMode);
        }
        return toFen(sum, rate, o.multiple);
    }
    for (const QString& text : o.contents.split(u'\n', Qt::SkipEmptyParts)) {
        BetContent content;
        const QString code = parseBetContent(lotto, text, content);
        // Content that does not parse stops the settlement; skipping it would underpay the order
        // and still mark it settled.
        if (!code.isEmpty())
            throw KivoException(
                QStringLiteral("Order %1 has a content the service cannot read (%2)").arg(o.id).arg(code));
        std::vector<HitLine> lines;
        for (const BetLine& l : content.lines)
            lines.push_back(hitOf(lotto, l.id, l.titles, l.banker, matches, results));
        sum = sum + contentSpSum(lines, content.mode);
    }
    return toFen(sum, rate, o.multiple);
}

// The name is only used in ledger texts, so an id that gameById refuses falls back to its number
// instead of stopping a payment.
QString gameName(int lottoId)
{
    try {
        return gameById(lottoId)->lottoName();
    } catch (const KivoException&) {
        return QString::number(lottoId);
    }
}

// Pays a group buy's prize: the initiator's commission when the scheme won more than it cost, the rest to
// the share owners in proportion to their shares (what division leaves goes to the initiator).
void payTogether(QSqlDatabase& db, const Order& o, const QString& issue, qint64 prizeFen, double now)
{
    QSqlQuery t = exec(db,
                       QStringLiteral("SELECT user_id, initiator_shares, buyed_shares, commision_percent FROM "
                                      "togethers WHERE id = ?"),
                       {o.togetherId});
    if (!t.next())
        throw KivoException(QStringLiteral("Order %1 names a missing group buy").arg(o.id));
    const qint64 initiator = t.value(0).toLongLong();
    const qint64 initiatorShares = t.value(1).toLongLong();
    // Keeps the divisor below from being zero when no shares are recorded as sold.
    const qint64 soldShares = std::max<qint64>(1, t.value(2).toLongLong());
    const qint64 percent = std::clamp<qint64>(t.value(3).toLongLong(), 0, 100);
    t.finish();
    const QString what = QStringLiteral("%1 第%2期 合买%3").arg(gameName(o.lottoId), issue).arg(o.togetherId);
    // A prize of 100000 fen on a scheme that cost 20000, at 5 percent, gives a commission of 5000
    // and leaves 95000. A prize equal to the cost or below it carries none.
    const qint64 commission = prizeFen > o.moneyFen ? prizeFen * percent / 100 : 0;
    const qint64 rest = prizeFen - commission;
    // Share owners; joined shares would be listed here with their owners.
    const QList<QPair<qint64, qint64>> owners {{initiator, initiatorShares}};
    qint64 paid = 0;
    QMap<qint64, qint64> pay;
    for (const auto& [user, shares] : owners) {
        // The product of two 64-bit amounts can exceed 64 bits, so it is formed in cpp_int; the
        // division drops fractions of a fen.
        const qint64 part = static_cast<qint64>(cpp_int(rest) * shares / soldShares);
        pay[user] += part;
        paid += part;
    }
    // Makes the payments add up to exactly rest, so that together with the commission they equal
    // the prize.
    pay[initiator] += rest - paid;
    for (auto it = pay.constBegin(); it != pay.constEnd(); ++it)
        if (it.value() > 0)
            postMovement(db, {it.key(), 0, kind::Prize, o.id, it.value(), 0, what + QStringLiteral(" 返奖"), now});
    if (commission > 0)
        postMovement(db, {initiator, 0, kind::Commission, o.id, commission, 0, what + QStringLiteral(" 佣金"), now});
}

// Releases the money frozen for a group buy's order. The movement has an amount of 0 and a
// negative frozen part, so it only unfreezes. An order without a voucher reads as 0 and posts
// nothing.
void releaseBail(QSqlDatabase& db, const Order& o, const QString& issue, double now)
{
    const QVariant bail = scalar(db, QStringLiteral("SELECT freeze_fen FROM vouchers WHERE order_id = ?"), {o.id});
    if (bail.toLongLong() <= 0)
        return;
    postMovement(db,
                 {o.userId, 0, kind::OtherIncome, o.id, 0, -bail.toLongLong(),
                  QStringLiteral("%1 第%2期 合买%3 保底资金解冻").arg(gameName(o.lottoId), issue).arg(o.togetherId),
                  now});
}

} // namespace

// The normal form of a result, stored in match_results and compared as text on later runs. An
// entry of "02:1" becomes "2:1", but "2:1" and "2:1(1:0)" remain different results. A negative
// halfHome means that no half-time score is known.
QString MatchResult::text() const
{
    if (cancelled)
        return QStringLiteral("*");
    QString t = QStringLiteral("%1:%2").arg(home).arg(away);
    if (halfHome >= 0)
        t += QStringLiteral("(%1:%2)").arg(halfHome).arg(halfAway);
    return t;
}

// Reads entries such as "1=2:1(1:0),2=*". Empty entries between commas are skipped, but a list
// without a single result throws, as does any malformed entry.
QMap<int, MatchResult> parseResults(const QString& text)
{
    static const QRegularExpression score(QStringLiteral("^(\\d{1,2}):(\\d{1,2})(?:\\((\\d{1,2}):(\\d{1,2})\\))?$"));
    QMap<int, MatchResult> results;
    for (const QString& raw : text.split(u',', Qt::SkipEmptyParts)) {
        const QString item = raw.trimmed();
        const qsizetype eq = item.indexOf(u'=');
        bool ok = false;
        const int no = item.left(eq).toInt(&ok);
        // A missing "=" gives eq = -1 and is caught by eq <= 0. A repeated match number is refused
        // so that a later entry cannot silently replace an earlier one.
        if (eq <= 0 || !ok || no < 1 || no > 60 || results.contains(no))
            throw KivoException(QStringLiteral("Bad result '%1'").arg(item));
        const QString value = item.mid(eq + 1).trimmed();
        MatchResult r;
        if (value == QStringLiteral("*")) {
            r.cancelled = true;
        } else {
            const QRegularExpressionMatch m = score.match(value);
            if (!m.hasMatch())
                throw KivoException(QStringLiteral("Bad result '%1'").arg(item));
            r.home = m.captured(1).toInt();
            r.away = m.captured(2).toInt();
            if (m.hasCaptured(3)) {
                r.halfHome = m.captured(3).toInt();
                r.halfAway = m.captured(4).toInt();
                // Goals are never taken back during a match, so a half-time score above the final
                // one must be a typing error.
                if (r.halfHome > r.home || r.halfAway > r.away)
                    throw KivoException(QStringLiteral("Bad result '%1': half time above full time").arg(item));
            }
        }
        results.insert(no, r);
    }
    if (results.isEmpty())
        throw KivoException(QStringLiteral("No results"));
    return results;
}

// Maps a result to the index of the winning option in the game's titleList, or -1 when the result
// does not decide the game or the game is not handled here. Cancelled matches must be dealt with
// beforehand, as hitOf does.
int winningOption(int lottoId, const QString& memo, const MatchResult& r)
{
    const int goals = r.home + r.away;
    switch (lottoId) {
    case GameIdHandicapResult:
        // The handicap is added to the home goals: 1:0 with a handicap of -1 is judged as 0:0, a
        // draw.
        return outcome(r.home + handicapOf(memo), r.away);
    case GameIdTotalGoals:
        // Seven goals or more share the last option.
        return std::min(goals, 7);
    case GameIdGoalsOverUnderOddEven:
        // The first term separates 3 goals or more from fewer, the second odd from even: 2:1 gives
        // 0 + 0 = 0 and 1:1 gives 2 + 1 = 3.
        return (goals >= 3 ? 0 : 2) + (goals % 2 == 1 ? 0 : 1);
    case GameIdCorrectScore: {
        const int found = static_cast<int>(
            gameById(GameIdCorrectScore)->titleList().indexOf(QStringLiteral("%1:%2").arg(r.home).arg(r.away)));
        if (found >= 0)
            return found;
        // A score without its own title falls to the catch-all option of its outcome, at index 0,
        // 10 or 15. These indexes depend on the order of the titleList.
        return r.home > r.away ? 0 : (r.home == r.away ? 10 : 15);
    }
    case GameIdHalfFullTime:
        if (r.halfHome < 0)
            return -1;
        // Half time selects a block of three and full time the place in it: 1:0 at the break and
        // 1:1 at the end give 0 * 3 + 1 = 1.
        return outcome(r.halfHome, r.halfAway) * 3 + outcome(r.home, r.away);
    default:
        return -1;
    }
}

// Can be run again for the same issue: later runs may add results for further matches, but not
// change recorded ones, and they pay only orders that have no settled_orders row.
SettleSummary settleIssue(DevStore& store, const QString& issue, const QMap<int, MatchResult>& results, double now)
{
    SettleSummary summary;
    const QString rateText = store.setting(ReturnRateKey);
    const std::optional<kivo::ExactDecimal> rate = kivo::returnRateFromConfig(rateText);
    if (!rate)
        throw KivoException(QStringLiteral("Bad return rate '%1'").arg(rateText));
    // The tables must exist before the main transaction, which reads and writes both of them.
    store.exclusiveTransaction(ensureTables);
    store.transaction([&](QSqlDatabase& db) {
        // Bets on the issue hold it shared: once this holds it, every bet on it has committed or will be refused.
        lockKey(db, LockSpace::Issue, issue);
        // The accounts paid, locked at once in one order: two settlements never wait for each other crosswise.
        exec(db,
             QStringLiteral("SELECT id FROM users WHERE id IN (SELECT user_id FROM orders WHERE issue = ?) ORDER BY id")
                 + forUpdate(db),
             {issue});
        QSqlQuery issues
            = exec(db, QStringLiteral("SELECT id, lotto_id FROM issues WHERE issue = ? ORDER BY lotto_id"), {issue});
        QList<QPair<qint64, int>> games;
        while (issues.next())
            games.append({issues.value(0).toLongLong(), issues.value(1).toInt()});
        issues.finish();
        const bool haveOrders
            = scalar(db, QStringLiteral("SELECT 1 FROM orders WHERE issue = ? LIMIT 1"), {issue}).isValid();
        // The issue counts as unknown only when neither an issues row nor an order names it.
        if (games.isEmpty() && !haveOrders)
            throw KivoException(QStringLiteral("No issue %1").arg(issue));
        QMap<int, QMap<int, IssueMatch>> matchesOf;
        for (const auto& [issueId, lottoId] : games) {
            QSqlQuery q
                = exec(db, QStringLiteral("SELECT no, memo, bet_sp FROM matches WHERE issue_id = ?"), {issueId});
            while (q.next())
                matchesOf[lottoId].insert(q.value(0).toInt(),
                                          IssueMatch {q.value(1).toString(), textToSP(q.value(2).toString())});
            q.finish();
            for (auto r = results.constBegin(); r != results.constEnd(); ++r) {
                const QVariant before = scalar(
                    db, QStringLiteral("SELECT result FROM match_results WHERE lotto_id = ? AND issue = ? AND no = ?"),
                    {lottoId, issue, r.key()});
                // Orders may already have been paid on the recorded result, so a different one is
                // refused. An equal one passes, and the insert below then leaves the existing row
                // alone.
                if (before.isValid() && before.toString() != r->text())
                    throw KivoException(QStringLiteral("Match %1 of issue %2 was settled with %3 already")
                                            .arg(r.key())
                                            .arg(issue, before.toString()));
                exec(db,
                     QStringLiteral("INSERT INTO match_results (lotto_id, issue, no, result) VALUES (?, ?, ?, ?) ON "
                                    "CONFLICT DO NOTHING"),
                     {lottoId, issue, r.key(), r->text()});
            }
            // Nothing more is sold on a settled issue.
            exec(db, QStringLiteral("UPDATE issues SET state = 2 WHERE id = ?"), {issueId});
        }

        QSqlQuery q = exec(db,
                           QStringLiteral("SELECT o.id, o.user_id, o.lotto_id, o.form, o.contents, o.game_nos, "
                                          "o.pass_mode, o.upload_file, o.multiple, o.money_fen, o.state, "
                                          "o.together_id, s.order_id FROM orders o LEFT JOIN settled_orders s ON "
                                          "s.order_id = o.id WHERE o.issue = ? ORDER BY o.id"),
                           {issue});
        std::vector<Order> orders;
        while (q.next()) {
            // Column 12 comes from the joined settled_orders row; a value there means an earlier
            // run has dealt with the order. The order's state cannot tell this, because 3 is both
            // a state that gets settled and the one a losing order ends in.
            if (!q.value(12).isNull()) {
                ++summary.alreadySettled;
                continue;
            }
            Order o {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toInt(),    q.value(3).toInt(),
                     q.value(4).toString(),   q.value(5).toString(),   q.value(6).toString(), q.value(7).toString(),
                     q.value(8).toLongLong(), q.value(9).toLongLong(), q.value(10).toInt(),   q.value(11).toLongLong()};
            orders.push_back(o);
        }
        // The orders are held in memory and the query is finished before the loop below starts
        // writing to the same tables.
        q.finish();

        for (const Order& o : orders) {
            qint64 bonus = 0;
            if (o.state == 0 && o.togetherId != 0) {
                // A group buy not sold out by the draw is called off: the initiator's money comes back.
                const QVariant debit
                    = scalar(db, QStringLiteral("SELECT decuct_fen FROM vouchers WHERE order_id = ?"), {o.id});
                releaseBail(db, o, issue, now);
                // Only what the voucher shows as debited is returned; a missing voucher or a zero
                // debit posts no movement.
                if (debit.toLongLong() > 0)
                    postMovement(db,
                                 {o.userId, 0, kind::CancelRefund, o.id, debit.toLongLong(), 0,
                                  QStringLiteral("%1 第%2期 合买%3 未满员撤单退款")
                                      .arg(gameName(o.lottoId), issue)
                                      .arg(o.togetherId),
                                  now});
                exec(db, QStringLiteral("UPDATE orders SET state = -1 WHERE id = ?"), {o.id});
                exec(db, QStringLiteral("UPDATE togethers SET state = -1 WHERE id = ?"), {o.togetherId});
                ++summary.cancelled;
            } else if (o.state == 1 || o.state == 3) {
                bonus = orderPrizeFen(db, o, matchesOf.value(o.lottoId), results, *rate);
                if (o.togetherId != 0) {
                    // The frozen money is released whether or not the scheme won, since the draw
                    // ends its purpose.
                    releaseBail(db, o, issue, now);
                    if (bonus > 0)
                        payTogether(db, o, issue, bonus, now);
                } else if (bonus > 0) {
                    postMovement(db,
                                 {o.userId, 0, kind::Prize, o.id, bonus, 0,
                                  QStringLiteral("%1 第%2期 订单%3 返奖").arg(gameName(o.lottoId), issue).arg(o.id),
                                  now});
                }
                // State 4 marks a winning order and 3 one without a prize.
                exec(db, QStringLiteral("UPDATE orders SET state = ?, total_bonus_fen = ? WHERE id = ?"),
                     {bonus > 0 ? 4 : 3, bonus, o.id});
                // A drawn group buy is no longer open: it follows its order.
                if (o.togetherId != 0)
                    exec(db, QStringLiteral("UPDATE togethers SET state = ? WHERE id = ?"),
                         {bonus > 0 ? 4 : 3, o.togetherId});
                if (bonus > 0)
                    ++summary.won;
            } else {
                // Orders called off before the draw keep their state.
                continue;
            }
            // Written in the same transaction as the payments, so the mark and the money belong
            // together. The primary key makes a second settlement of an order fail. Called-off
            // group buys get a row with a bonus of 0.
            exec(db, QStringLiteral("INSERT INTO settled_orders (order_id, bonus_fen, settled_time) VALUES (?, ?, ?)"),
                 {o.id, bonus, now});
            ++summary.orders;
            summary.paidFen += bonus;
        }
    });
    return summary;
}

// Runs the settle command and returns its exit code: 0 when settled, 1 when the settlement is
// refused, 2 for a faulty command line or setting.
int settleMain(const QStringList& arguments)
{
    QString db;
    QString issue;
    QString results;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        // Options come in pairs, and the extra ++i below steps over the value. An option at the
        // end without a value yields an empty string, which the check after the loop answers with
        // the usage text.
        const QString value = i + 1 < arguments.size() ? arguments[i + 1] : QString();
        if (a == QStringLiteral("--db"))
            db = value;
        else if (a == QStringLiteral("--issue"))
            issue = value;
        else if (a == QStringLiteral("--results"))
            results = value;
        else {
            std::fprintf(stderr, "devservice settle: unknown argument '%s'\n", qPrintable(a));
            return 2;
        }
        ++i;
    }
    const auto usage = [] {
        std::fprintf(stderr,
                     "usage: devservice settle --db FILE --issue ISSUE --results N=RESULT,...\n"
                     "  RESULT: a score such as 2:1, with the half-time score as 2:1(1:0), or * (cancelled)\n");
        return 2;
    };
    if (db.isEmpty() || issue.isEmpty() || results.isEmpty())
        return usage();
    // A result that does not read is a mistake on the command line, told apart from a refused settlement.
    QMap<int, MatchResult> parsed;
    try {
        parsed = parseResults(results);
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice settle: %s\n", qPrintable(e.message()));
        return usage();
    }
    try {
        DevStore store(db);
        store.open();
        // The same check as at the service's start: a setting it would refuse is refused here too.
        checkSettings(store);
        const SettleSummary s = settleIssue(store, issue, parsed, kivo::toDayCount(QDateTime::currentDateTime()));
        // Amounts are kept in fen and printed with two decimals: 12305 appears as 123.05.
        std::printf("settled=%d\nwon=%d\ncancelled=%d\nalready-settled=%d\npaid=%lld.%02lld\n", s.orders, s.won,
                    s.cancelled, s.alreadySettled, static_cast<long long>(s.paidFen / 100),
                    static_cast<long long>(s.paidFen % 100));
        store.close();
        return 0;
    } catch (const SettingError& e) {
        // SettingError derives from KivoException, so it has to be caught first; otherwise a bad
        // setting would return 1 instead of 2.
        std::fprintf(stderr, "devservice settle: %s\n", qPrintable(e.message()));
        return 2;
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice settle: %s\n", qPrintable(e.message()));
        return 1;
    }
}

} // namespace dev
