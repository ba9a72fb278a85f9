/*
 * Fills an account that has no movements with a fixed set of demo orders and payments. It works in
 * two passes inside one transaction: first each deposit, purchase, refund and payout is queued as
 * a time and a closure, then the closures run sorted by time and post through postMovement. The
 * order matters because postMovement checks the balance at every step and records it before and
 * after. The purchase closure inserts the order row, whose id the later closures of that order
 * need.
 */
#include "DevDemoHistory.h"

#include "Clock.h"
#include "DevLedger.h"
#include "DevStore.h"
#include "Game.h"
#include "Games.h"

#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace dev {

namespace {

// One row of the demo table. The stake is chips * 200 * multiple in fen, so 1 chip at multiple 20
// costs 4000. The last four fields default to zero, and shares of 0 marks an order that is no
// group buy.
struct DemoOrder
{
    int day; // days before now
    int lotto;
    QString contents;
    int multiple;
    qint64 chips;
    // 4 gets a prize, -1 and -2 get the debit back; with other values only a bail release can
    // follow the bet.
    int state;
    qint64 bonusFen;
    // Group buys: shares bought by the initiator of all shares, bail in fen.
    int shares = 0;
    int initiatorShares = 0;
    qint64 bailFen = 0;
    int commisionPercent = 0;
};

} // namespace

void seedDemoHistory(DevStore& store, qint64 userId, qint64 finalBalanceFen, const QDateTime& now)
{
    store.exclusiveTransaction([&](QSqlDatabase& db) {
        if (scalar(db, QStringLiteral("SELECT 1 FROM account_changes WHERE user_id = ? LIMIT 1"), {userId}).isValid())
            return;
        const auto at = [&](int day, int hour, int minute) {
            QDateTime t = now.addDays(-day);
            t.setTime(QTime(hour, minute, (day * 7) % 60));
            return kivo::toDayCount(t);
        };
        const auto move = [&](int k, qint64 reason, qint64 fen, qint64 frozen, const QString& desc, double time) {
            postMovement(db, {userId, 0, k, reason, fen, frozen, desc, time});
        };
        const auto name = [](int lotto) { return gameById(lotto)->lottoName(); };

        // Each event at its time; replayed in time order so identifiers and balances follow the clock.
        std::vector<std::pair<double, std::function<void()>>> events;
        // The closures run before this function's scope ends, so db, move and at can be captured
        // by reference; values that belong to one turn of the loop below must be copied.
        const auto event = [&](double time, std::function<void()> f) { events.emplace_back(time, std::move(f)); };
        event(at(30, 9, 12), [&] { move(kind::Deposit, 0, 200000, 0, QStringLiteral("网上银行充值"), at(30, 9, 12)); });
        event(at(20, 16, 40),
              [&] { move(kind::Withdrawal, 0, 30000, 0, QStringLiteral("提款至招商银行(尾号8848)"), at(20, 16, 40)); });
        event(at(12, 20, 3), [&] { move(kind::Deposit, 0, 50000, 0, QStringLiteral("支付宝充值"), at(12, 20, 3)); });
        // 47 has no constant in kind, but isDebitKind lists it, so the 500 fen are taken out.
        event(at(2, 8, 30), [&] { move(47, 0, 500, 0, QStringLiteral("短信提醒服务费"), at(2, 8, 30)); });

        static const QList<DemoOrder> orders {
            {29, GameIdHandicapResult, QStringLiteral("1:[胜]/4:[平]；2串1"), 10, 1, 4, 8645},
            {27, GameIdTotalGoals, QStringLiteral("2:[2,3]/6:[1]；2串1"), 3, 2, 3, 0},
            {22, GameIdCorrectScore, QStringLiteral("5:[1:0,2:1]；单关"), 2, 2, -2, 0},
            {18, GameIdHalfFullTime, QStringLiteral("3:[胜-胜]/7:[平-胜]；2串1"), 20, 1, 4, 31200, 10, 10, 2000, 8},
            {15, GameIdGoalsOverUnderOddEven, QStringLiteral("8:[上+单,下+双]；单关"), 1, 2, 3, 0},
            {10, GameIdHandicapResult, QStringLiteral("2:[负]/9:[胜]/10:[胜]；3串1"), 5, 1, 4, 2340},
            {7, GameIdTotalGoals, QStringLiteral("1:[3]/3:[2]；2串1"), 8, 1, 1, 0},
            {5, GameIdCorrectScore, QStringLiteral("6:[2:0]；单关"), 1, 1, 4, 15925},
            {4, GameIdHandicapResult, QStringLiteral("4:[胜,平]/11:[负]；2串1"), 15, 2, -1, 0, 10, 5, 0, 5},
            {3, GameIdHalfFullTime, QStringLiteral("2:[负-负]；单关"), 12, 1, 3, 0},
        };
        std::vector<std::shared_ptr<qint64>> ids;
        int step = 0;
        for (const DemoOrder& d : orders) {
            ++step;
            // Hour and minute follow the row's place in the table: the first order, on day 29, is
            // bought at 11:05 and the tenth at 10:50.
            const double buy = at(d.day, 10 + step % 10, 5 * step);
            const double later = buy + 1.25;
            // The id exists only once the purchase closure has run; the shared pointer lets the
            // refund and payout closures, built now, read it then.
            auto orderId = std::make_shared<qint64>(0);
            const QString issue = now.addDays(-d.day - 1).toString(QStringLiteral("yyMMdd"));
            const qint64 moneyFen = d.chips * 200 * d.multiple;
            const bool together = d.shares > 0;
            // The user pays only the initiator's part: 6000 fen with 5 of 10 shares debits 3000. A
            // refund gives back this same figure.
            const qint64 debitFen = together ? moneyFen * d.initiatorShares / d.shares : moneyFen;
            const auto what = [&d, issue, orderId, name] {
                return QStringLiteral("%1 第%2期 订单%3").arg(name(d.lotto), issue).arg(*orderId);
            };
            event(buy, [&, d, buy, orderId, issue, moneyFen, together, debitFen, what] {
                // The part after the first full-width semicolon, such as 2串1, goes into pass_mode,
                // while contents keeps the whole text.
                const QString mode = d.contents.section(QStringLiteral("；"), 1);
                *orderId = insertId(
                    db,
                    QStringLiteral("INSERT INTO orders (user_id, login_id, lotto_id, issue, form, contents, "
                                   "pass_mode, multiple, chips, money_fen, open_depth, state, total_bonus_fen, "
                                   "consume_point, buy_time) VALUES (?, 0, ?, ?, 1, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?) "
                                   "RETURNING id"),
                    {userId, d.lotto, issue, d.contents, mode, d.multiple, d.chips, moneyFen, d.state, d.bonusFen,
                     moneyFen / 100, buy});
                qint64 togetherId = 0;
                if (together) {
                    togetherId = insertId(
                        db,
                        QStringLiteral("INSERT INTO togethers (order_id, user_id, title, description, money_fen, "
                                       "shares, share_money_fen, buyed_shares, initiator_shares, is_bail, "
                                       "bail_shares, bail_money_fen, commision_percent, is_advanced, delay_minutes, "
                                       "allow_nicknames, has_password, state) VALUES (?, ?, ?, '', ?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?, 0, 0, '', 0, ?) RETURNING id"),
                        {*orderId, userId, QStringLiteral("演示合买"), moneyFen, d.shares, moneyFen / d.shares,
                         d.initiatorShares, d.initiatorShares, d.bailFen > 0, d.bailFen > 0 ? 1 : 0, d.bailFen,
                         d.commisionPercent, d.state});
                    exec(db, QStringLiteral("UPDATE orders SET together_id = ? WHERE id = ?"), {togetherId, *orderId});
                }
                exec(db,
                     QStringLiteral(
                         "INSERT INTO vouchers (order_id, together_id, decuct_fen, freeze_fen) VALUES (?, ?, ?, ?)"),
                     {*orderId, togetherId, debitFen, d.bailFen});
                move(kind::Bet, *orderId, debitFen, d.bailFen,
                     what() + (together ? QStringLiteral(" 发起合买") : QString()), buy);
            });
            if (d.state == -1 || d.state == -2)
                event(buy + 0.1, [&, orderId, debitFen, buy, what] {
                    move(kind::CancelRefund, *orderId, debitFen, 0, what() + QStringLiteral(" 撤单退款"), buy + 0.1);
                });
            if (d.bailFen > 0)
                event(later, [&, d, orderId, later, what] {
                    // Amount 0 with a negative frozen change: the bail was never debited, only
                    // blocked, so releasing it leaves the balance as it is.
                    move(kind::OtherIncome, *orderId, 0, -d.bailFen, what() + QStringLiteral(" 保底资金解冻"), later);
                });
            if (d.state == 4)
                event(later, [&, d, orderId, later, together, what] {
                    // The prize and the commission add up to the bonus: 31200 at 8 percent gives
                    // 2496 commission and 28704 prize.
                    const qint64 commission = together ? d.bonusFen * d.commisionPercent / 100 : 0;
                    move(kind::Prize, *orderId, d.bonusFen - commission, 0, what() + QStringLiteral(" 返奖"), later);
                    if (commission > 0)
                        move(kind::Commission, *orderId, commission, 0, what() + QStringLiteral(" 佣金"), later);
                });
        }
        // Bail release and payout of one order share the same time; a stable sort keeps the
        // release first, as queued.
        std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& e : events)
            e.second();

        // Read back after the replay. The movements above add 264810 fen to the starting balance,
        // so from 0 a target of 300000 gets a deposit of 35190. A balance already at or above the
        // target gets no further movement.
        const qint64 balance
            = scalar(db, QStringLiteral("SELECT amount_fen FROM users WHERE id = ?"), {userId}).toLongLong();
        if (finalBalanceFen > balance)
            move(kind::Deposit, 0, finalBalanceFen - balance, 0, QStringLiteral("演示账户充值"), kivo::toDayCount(now));
        exec(db, QStringLiteral("UPDATE users SET latest_order_time = ? WHERE id = ?"), {at(3, 13, 0), userId});
    });
}

} // namespace dev
