#pragma once

#include <QString>
#include <QtGlobal>

// Money on screen and in sums is whole fen. The service's balances and amounts travel as doubles in yuan; each
// of them stands for a whole number of fen, taken once at the edge with yuanToFen and never computed in
// floating point afterwards.
namespace kivo {

// The nearest whole fen of an amount in yuan; 0 for a value that is not finite or lies beyond ±9×10^16 fen.
qint64 yuanToFen(double yuan);
// "1,234.50", "-1,500.00": thousands grouped by commas, two decimals.
QString groupedFenText(qint64 fen);
// "1234.50", "-12.50": two decimals, no grouping.
QString fenText(qint64 fen);
// "987.5", "1000", "-0.05": the shortest decimal text of the amount in yuan.
QString shortFenText(qint64 fen);

} // namespace kivo
