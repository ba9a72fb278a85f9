/*
 * Turns a bet slip's lines, checked pass modes and multiple into bet count, amount, tickets,
 * summary and bet text, and decides whether the bet may go out. A recount runs the counting steps
 * in order, storing the results here and copying memo, multiple, amount and count into the order
 * list. The checks before a bet read those results back through accessors that switch to the
 * list's own values once its memo differs from the one stored here. The bet text takes its ticket
 * count and minutes from the last recount, so that must come first.
 */
#include "BetScheme.h"

#include "BetPass.h"
#include "Game.h"
#include "Prompter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString NoModeText = QStringLiteral("没有选择过关方式,请选择过关方式!");
const QString TooManyBetsText = QStringLiteral("单注投注不能超过2万元!");
const QString NoBalanceText = QStringLiteral("对不起,您的可用余额不足,请及时充值!");

// Counted before the multiple: 10000 bets at 2 yuan make the 20000 yuan that TooManyBetsText
// names.
constexpr BetCount MaxChipsPerBet = 10000;

// Signed 128-bit type for fen arithmetic, so adding two qint64 amounts cannot overflow and a
// difference may go below zero. The __extension__ keyword keeps pedantic builds quiet about the
// non-standard type.
__extension__ typedef __int128 WideInt;

// Saturates instead of wrapping, because the order list stores plain ints: a count of 3000000000
// becomes 2147483647, not a negative number.
int cap32(BetCount v)
{
    return kivo::fitsInt32(v) ? static_cast<int>(v) : std::numeric_limits<int>::max();
}

qint64 toFen(double yuan)
{
    return kivo::yuanToFen(yuan);
}

} // namespace

qint64 kivo::yuanToFen(double yuan)
{
    // llround has no defined result for NaN or infinity, so these are caught before the
    // conversion.
    if (!std::isfinite(yuan))
        return 0;
    return static_cast<qint64>(std::llround(yuan * 100.0));
}

int singleTicketMaxMatches(int lottoID)
{
    switch (lottoID) {
    case 44:
        return 15;
    case 45:
    case 46:
    case 48:
        return 6;
    case 47:
        return 3;
    default:
        // With 0, a slip that has lines fails the size test in calcTicketCount, so an unlisted
        // game is counted by combinations.
        return 0;
    }
}

BetScheme::BetScheme(const Game& lotto, IPrompter& prompter)
    : m_lotto(lotto)
    , m_prompter(prompter)
{ }

void BetScheme::setUserBalance(double amountFund, double frozenFund)
{
    m_amountFundFen = toFen(amountFund);
    m_frozenFundFen = toFen(frozenFund);
}

int BetScheme::lineCount() const
{
    return m_orders == nullptr ? 0 : m_orders->count();
}

int BetScheme::fixedCount() const
{
    return m_orders == nullptr ? 0 : m_orders->fixedCount();
}

bool BetScheme::listRebuilt() const
{
    // The memo serves as the marker: calcChips writes the same text to both places, so a
    // difference means the list was replaced or changed since then.
    return m_orders != nullptr && m_orders->memo() != m_memo;
}

QString BetScheme::currentMemo() const
{
    return listRebuilt() ? m_orders->memo() : m_memo;
}

BetCount BetScheme::currentChips() const
{
    if (listRebuilt())
        return static_cast<BetCount>(std::max(m_orders->chips(), 0));
    return m_chips;
}

BetCount BetScheme::currentOrderMoney() const
{
    if (listRebuilt())
        return static_cast<BetCount>(std::max(m_orders->orderMoney(), 0));
    return m_orderMoney;
}

QString BetScheme::lineText(int id, const QString& orderMemo, bool fixed)
{
    return (fixed ? QStringLiteral("@%1:[%2]") : QStringLiteral("%1:[%2]")).arg(id).arg(orderMemo);
}

QString BetScheme::translatePassMode(const QString& mode) const
{
    const bool two = mode == QStringLiteral("2串1");
    if (!two && mode != QStringLiteral("3串1"))
        return mode;
    const int id = m_lotto.lottoID();
    const int t = lineCount();
    // Stays 0 for games outside the two branches, 47 among them, and 0 means no translation.
    int maxLines = 0;
    if (id == 44)
        maxLines = 15;
    else if (id == 45 || id == 46 || id == 48)
        maxLines = 6;
    // The short name needs a slip without bankers that fits on one ticket and has more lines than
    // the mode spans. In game 45, four lines turn 2串1 into 二关, while two lines or seven leave it
    // as it is.
    if (fixedCount() > 0 || maxLines == 0 || t > maxLines || passMatchCount(mode) >= t)
        return mode;
    return two ? QStringLiteral("二关") : QStringLiteral("三关");
}

BetCount BetScheme::calcChips()
{
    QStringList sent;
    BetCount chips = 0;
    if (!m_checkedModes.isEmpty()) {
        // PassCounter takes a list by reference, so an unset order list is replaced by an empty
        // one, declared first so that it outlives the counter.
        SlipLines empty;
        PassCounter counter(m_orders != nullptr ? *m_orders : empty);
        for (const QString& entry : m_checkedModes) {
            const QString mode = translatePassMode(entry);
            sent << mode;
            chips = kivo::checkedAdd(chips, counter.count(mode));
        }
    }
    m_chips = chips;
    const BetCount multiple = m_multiple > 0 ? static_cast<BetCount>(m_multiple) : 0;
    // Each bet costs 2 yuan: 6 bets with multiple 5 make 6 * 2 * 5 = 60 yuan. A multiple of 0 or
    // less makes the amount 0 but leaves the bet count alone.
    m_orderMoney = kivo::checkedMul(kivo::checkedMul(chips, 2), multiple);
    m_memo = sent.join(u',');
    if (m_orders != nullptr) {
        m_orders->setMultiple(m_multiple);
        m_orders->setOrderMoney(cap32(m_orderMoney));
        // Storing the same memo in the list makes listRebuilt false again, so the exact 128-bit
        // values here are used rather than the capped copies.
        m_orders->setMemo(m_memo);
        m_orders->setChips(cap32(m_chips));
    }
    return m_chips;
}

BetCount BetScheme::calcTicketCount() const
{
    const int t = lineCount();
    const int f = fixedCount();
    const QString singles = QStringLiteral("单关,二关,三关");
    BetCount tickets = 0;
    for (const QString& mode : currentMemo().split(u',', Qt::SkipEmptyParts)) {
        // These modes put the whole slip on one ticket, provided there is no banker and the lines
        // fit the game's ticket.
        if (singles.contains(mode) && t <= singleTicketMaxMatches(m_lotto.lottoID()) && f == 0) {
            tickets = kivo::checkedAdd(tickets, 1);
            continue;
        }
        const int m = passMatchCount(mode);
        // Bankers are on every ticket, so only the other lines are combined: five lines with one
        // banker and a mode of three matches give C(4, 2) = 6 tickets. A mode spanning exactly the
        // whole slip is one ticket. A mode larger than the slip, or smaller than the banker count,
        // makes combinCount raise.
        if (t - f == m - f)
            tickets = kivo::checkedAdd(tickets, 1);
        else
            tickets = kivo::checkedAdd(tickets, Combinations::combinCount(t - f, m - f, 0));
    }
    return tickets;
}

void BetScheme::recount()
{
    BetCount options = 0;
    for (int i = 0; i < lineCount(); ++i)
        options += static_cast<BetCount>(m_orders->items(i)->orderMemo().count(u',') + 1);
    m_optionTotal = options;

    // Must run before calcTicketCount, which reads the memo that calcChips stores.
    if (calcChips() == 0) {
        m_ticketCount = 0;
        m_preEndMinutes = 0;
        m_prompter.showInfo(NoModeText);
    } else {
        m_ticketCount = calcTicketCount();
        // Average amount per ticket below 32 yuan, compared without rounding.
        const bool smallTickets = m_orderMoney < kivo::checkedMul(m_ticketCount, 32);
        // With 10 tickets the limit is 320 yuan: an amount of 300 gives 15 minutes, exactly 320
        // gives 0.
        m_preEndMinutes = smallTickets ? 15 : 0;
    }

    m_summary = QStringLiteral("投注场数: %1 场\r\n注    数: %2 注\r\n选 项 数: %3 项\r\n投注金额: %4 元\r\n"
                               "停售时间:赛前10分钟")
                    .arg(lineCount())
                    .arg(kivo::toString(m_chips), kivo::toString(m_optionTotal), kivo::toString(m_orderMoney));
}

QString BetScheme::buildBetText(const SlipLines& orders) const
{
    QStringList lines;
    for (int i = 0; i < orders.count(); ++i) {
        const SlipLine* item = orders.items(i);
        lines << lineText(item->ID(), item->orderMemo(), item->fixed());
    }
    const QString content = kivo::delimitedText(lines, u'/');
    QStringList items;
    for (const QString& mode : orders.memo().split(u',', Qt::SkipEmptyParts))
        items << content + QStringLiteral("；") + mode;
    items << kivo::toString(m_ticketCount) << QString::number(m_preEndMinutes);
    return kivo::commaText(items);
}

QString BetScheme::buildBetText() const
{
    if (m_orders != nullptr)
        return buildBetText(*m_orders);
    SlipLines empty;
    empty.setMemo(m_memo);
    return buildBetText(empty);
}

bool BetScheme::checkBetSlip()
{
    if (currentMemo().isEmpty()) {
        m_prompter.showInfo(NoModeText);
        return false;
    }
    const BetCount chips = currentChips();
    // The limit itself passes: 10000 bets are accepted, 10001 refused.
    if (chips > MaxChipsPerBet) {
        m_prompter.showInfo(TooManyBetsText);
        return false;
    }
    // Modes without a single bet fail here with no message.
    return chips > 0;
}

bool BetScheme::confirmPersonalBet()
{
    if (!checkBetSlip())
        return false;
    if (m_disclosure == BetDisclosure::FollowersOnly) {
        m_prompter.showInfo(u'"' + m_disclosure + QStringLiteral("\"只在发起合买时有效!"));
        return false;
    }
    const BetCount money = currentOrderMoney();
    const WideInt available = static_cast<WideInt>(m_amountFundFen) - m_frozenFundFen;
    const WideInt wanted = static_cast<WideInt>(money) * 100;
    // Spending the balance to the last fen is allowed: 100 yuan with 20 frozen leaves 8000 fen, so
    // 80 yuan passes and 82 is refused.
    if (money > static_cast<BetCount>(std::numeric_limits<qint64>::max()) || wanted > available) {
        m_prompter.showInfo(NoBalanceText);
        return false;
    }
    return m_prompter.askYesNo(QStringLiteral("投注金额:") + kivo::toString(money) + QStringLiteral("元\r\n确认投注?"));
}

bool BetScheme::checkTogetherBalance(qint64 initiatorMoney, qint64 bailMoney)
{
    // Widened before adding, since the sum of two qint64 amounts may exceed 64 bits. An exact
    // match with the fund passes.
    const WideInt wanted = static_cast<WideInt>(initiatorMoney) + bailMoney;
    if (wanted <= m_amountFundFen)
        return true;
    m_prompter.showInfo(NoBalanceText);
    return false;
}

int BetScheme::getOrderOpenDepth() const
{
    if (m_disclosure == BetDisclosure::Public)
        return 9;
    if (m_disclosure == BetDisclosure::AfterStart)
        return 3;
    if (m_disclosure == BetDisclosure::AfterPrize)
        return 2;
    if (m_disclosure == BetDisclosure::FollowersOnly)
        return 1;
    // Reached by the Secret caption, by an empty choice and by text that matches no caption
    // exactly.
    return 0;
}
