#pragma once

#include <QDateTime>

class DevStore;

namespace dev {

// Gives a user without any movement thirty days of history: deposits, a withdrawal, won, lost and cancelled
// orders of several games, a group buy and an expense, every one in the ledger, all older than a day. A
// last deposit at now brings the balance to finalBalanceFen. A user with movements is left alone.
void seedDemoHistory(DevStore& store, qint64 userId, qint64 finalBalanceFen, const QDateTime& now);

} // namespace dev
