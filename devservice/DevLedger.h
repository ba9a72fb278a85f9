#pragma once

#include <QSqlDatabase>
#include <QString>

// The account ledger: every change of a user's money is one account_changes row written in the same
// transaction as the balance it changes, so the rows of an account replay to its balance.
namespace dev {

// Movement kinds of the statement's kind table that the service writes.
namespace kind {
inline constexpr int Deposit = 40;
inline constexpr int Withdrawal = 41;
inline constexpr int Bet = 43;
inline constexpr int Prize = 44;
inline constexpr int CancelRefund = 45;
inline constexpr int Commission = 46;
inline constexpr int OtherIncome = 48;
} // namespace kind

// True for the kinds whose AMOUNT takes money out of the account (41, 43, 47, 51, 2000010048).
bool isDebitKind(qint64 reasonType);

struct Movement
{
    qint64 userId = 0;
    qint64 loginId = 0;
    int kind = 0;
    qint64 reasonId = 0;
    // Positive; its direction follows from the kind.
    qint64 amountFen = 0;
    // Change of the frozen part (a bail frozen or released); the available money is amount - frozen.
    qint64 frozenDeltaFen = 0;
    QString description;
    double time = 0;
};

// Applies the movement to the user's balance and writes its row; call inside a transaction. Raises
// KivoException when the user is missing or the balance would go below the frozen part or zero.
void postMovement(QSqlDatabase& db, const Movement& m);

} // namespace dev
