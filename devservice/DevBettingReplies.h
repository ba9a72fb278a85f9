#pragma once

#include "MainContract.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

// What the betting service's operations share: the replies and the statement line.
namespace dev {

inline std::unique_ptr<MainContract::CommandResult> success(const QString& tag = {})
{
    auto r = std::make_unique<MainContract::CommandResult>();
    r->Result = true;
    r->StrTag = tag;
    return r;
}

inline std::unique_ptr<MainContract::CommandResult> refusal(const QString& code)
{
    auto r = std::make_unique<MainContract::CommandResult>();
    r->Result = false;
    r->ErrorCode = 1;
    r->StrTag = code;
    return r;
}

// Yuan of a fen amount.
inline double yuan(qint64 fen)
{
    return static_cast<double>(fen) / 100.0;
}

// Writes one line of the account statement: the money and frozen money before and after the movement.
void addMovement(QSqlDatabase& db, qint64 userId, qint64 loginId, int kind, qint64 reasonId, qint64 amountFen,
                 qint64 fundBefore, qint64 fundAfter, qint64 frozenBefore, qint64 frozenAfter, const QString& desc,
                 double time);

} // namespace dev
