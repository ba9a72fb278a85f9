#pragma once

#include <QtGlobal>

namespace kivo {

// Smallest share of a group buy, in percent, its initiator must take for the given commission percent;
// 0 for a commission outside the offered range.
int minInitiatorPercent(qint64 commision);

} // namespace kivo
