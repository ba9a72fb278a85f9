#pragma once

#include "BetCount.h"
#include "DelimitedText.h"

#include <QString>
#include <QStringList>

class IPrompter;
class Game;
class SlipLines;

// Disclosure choices of a bet (their captions are what the bet slip shows).
namespace BetDisclosure {
inline const QString Public = QStringLiteral("公开");
inline const QString AfterStart = QStringLiteral("开赛后公开");
inline const QString AfterPrize = QStringLiteral("返奖结束后公开");
inline const QString FollowersOnly = QStringLiteral("仅对跟单者公开(合买)");
inline const QString Secret = QStringLiteral("永久保密 ");
} // namespace BetDisclosure

namespace kivo {
// A balance as it travels (yuan in a double) in whole fen: 12.34 yuan is 1234 fen, not 1233.99...; 0 when not finite.
qint64 yuanToFen(double yuan);
} // namespace kivo

// Matches one ticket can carry, by game ID (44 → 15, 45, 46, 48 → 6, 47 → 3); 0 for any other game.
int singleTicketMaxMatches(int lottoID);

// The bet slip's bet as a plain object: the game, its bet lines, the checked pass modes in display order, the
// multiple, the disclosure choice and the session user's balance. It counts, composes the bet text and runs the
// checks; messages and questions go through the prompter.
//
// Counts are exact. The order list's 32-bit Chips and orderMoney receive the counts capped at the 32-bit
// maximum; chips(), orderMoney() and ticketCount() hold the exact values that the summary, the messages and the
// bet text use (a bet above 10000 bets is refused before it is sent).
class BetScheme
{
public:
    BetScheme(const Game& lotto, IPrompter& prompter);
    BetScheme(const BetScheme&) = delete;
    BetScheme& operator=(const BetScheme&) = delete;

    // The bet slip's order list (not owned); nothing set reads as an empty slip.
    void setOrders(SlipLines* orders) { m_orders = orders; }
    SlipLines* orders() const { return m_orders; }
    const Game& lotto() const { return m_lotto; }

    // Checked pass modes in the order the bet slip shows them.
    void setCheckedModes(const QStringList& modes) { m_checkedModes = modes; }
    const QStringList& checkedModes() const { return m_checkedModes; }
    // The multiple field (1 and up on the bet slip; below 0 counts as 0).
    void setMultiple(int multiple) { m_multiple = multiple; }
    int multiple() const { return m_multiple; }
    // Caption of the checked disclosure choice; empty when none is checked.
    void setDisclosure(const QString& caption) { m_disclosure = caption; }
    const QString& disclosure() const { return m_disclosure; }
    // The session user's AmountFund and FrozenFund, in yuan.
    void setUserBalance(double amountFund, double frozenFund);

    // "2串1"/"3串1" become "二关"/"三关" when one ticket carries all groups.
    QString translatePassMode(const QString& mode) const;
    // Counts the checked modes (as translated), sets the order list's Multiple, orderMoney, Memo and Chips.
    BetCount calcChips();
    // Tickets of the modes in the order list's Memo.
    BetCount calcTicketCount() const;
    // Recount after a mode was (un)checked or the multiple changed: counts, tickets, minutes before end of sale
    // and the summary text. With no bets the ticket count and the minutes are 0.
    void recount();
    // Bet contents (one per mode of the list's Memo), the ticket count and the minutes, as comma text.
    QString buildBetText(const SlipLines& orders) const;
    QString buildBetText() const;
    bool checkBetSlip();
    bool confirmPersonalBet();
    // InitiatorMoney and BailMoney of the group-buy settings, in fen.
    bool checkTogetherBalance(qint64 initiatorMoney, qint64 bailMoney);
    int getOrderOpenDepth() const;

    BetCount chips() const { return m_chips; }
    BetCount orderMoney() const { return m_orderMoney; }
    BetCount ticketCount() const { return m_ticketCount; }
    int preEndMinutes() const { return m_preEndMinutes; }
    BetCount optionTotal() const { return m_optionTotal; }
    const QString& summaryText() const { return m_summary; }
    const QString& memo() const { return m_memo; }

    // Bet line text: "%d:[%s]", or "@%d:[%s]" for a banker.
    static QString lineText(int id, const QString& orderMemo, bool fixed);

private:
    int lineCount() const;
    int fixedCount() const;
    // The list's own values once it has been rebuilt since the last count (a rebuild empties Memo and Chips).
    bool listRebuilt() const;
    QString currentMemo() const;
    BetCount currentChips() const;
    BetCount currentOrderMoney() const;

    const Game& m_lotto;
    IPrompter& m_prompter;
    SlipLines* m_orders = nullptr;
    QStringList m_checkedModes;
    int m_multiple = 1;
    QString m_disclosure;
    qint64 m_amountFundFen = 0;
    qint64 m_frozenFundFen = 0;

    QString m_memo; // modes as sent, comma-separated (also the order list's Memo)
    BetCount m_chips = 0;
    BetCount m_orderMoney = 0;
    BetCount m_optionTotal = 0;
    BetCount m_ticketCount = 0;
    int m_preEndMinutes = 0;
    QString m_summary;
};
