/*
 * Applies one movement to a user's balance: the new figures are worked out and checked first, then
 * the user is updated and a ledger row added with the values before and after. isDebitKind alone
 * decides the sign, so a debit kind not listed there would add money.
 */
#include "DevLedger.h"

#include "DevStore.h"
#include "KivoException.h"

namespace dev {

bool isDebitKind(qint64 reasonType)
{
    return reasonType == 41 || reasonType == 43 || reasonType == 47 || reasonType == 51 || reasonType == 2000010048;
}

void postMovement(QSqlDatabase& db, const Movement& m)
{
    if (m.amountFen < 0)
        throw KivoException(QStringLiteral("Negative movement %1").arg(m.amountFen));
    // Read with forUpdate because the new balance is computed here: another transaction's change
    // between this read and the update would be overwritten.
    QSqlQuery q
        = exec(db, QStringLiteral("SELECT amount_fen, frozen_fen FROM users WHERE id = ?") + forUpdate(db), {m.userId});
    if (!q.next())
        throw KivoException(QStringLiteral("No user %1").arg(m.userId));
    const qint64 amount = q.value(0).toLongLong();
    const qint64 frozen = q.value(1).toLongLong();
    q.finish();
    const qint64 after = isDebitKind(m.kind) ? amount - m.amountFen : amount + m.amountFen;
    const qint64 frozenAfter = frozen + m.frozenDeltaFen;
    // Checked before either write. With 1000 fen and 200 frozen, a bet of 300 that freezes 500
    // more just passes, at 700 of 700.
    if (after < 0 || frozenAfter < 0 || frozenAfter > after)
        throw KivoException(
            QStringLiteral("Movement of user %1 leaves %2 with %3 frozen").arg(m.userId).arg(after).arg(frozenAfter));
    exec(db, QStringLiteral("UPDATE users SET amount_fen = ?, frozen_fen = ? WHERE id = ?"),
         {after, frozenAfter, m.userId});
    exec(db,
         QStringLiteral("INSERT INTO account_changes (user_id, login_id, reason_type, reason_id, amount_fen, "
                        "fund_before, fund_after, frozen_before, frozen_after, reason_desc, change_time) VALUES "
                        "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
         {m.userId, m.loginId, m.kind, m.reasonId, m.amountFen, amount, after, frozen, frozenAfter, m.description,
          m.time});
}

} // namespace dev
