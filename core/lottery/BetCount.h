#pragma once

#include "KivoException.h"

#include <QString>
#include <cstdint>

// Exact bet counts. Counts of large slips exceed 64 bits (60 matches under 15串1 reach ~10^21), so every count
// that can reach a message, the summary or the service is a 128-bit unsigned integer with checked arithmetic.
__extension__ typedef unsigned __int128 BetCount;

namespace kivo {

inline BetCount checkedAdd(BetCount a, BetCount b)
{
    BetCount r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throw KivoException(QStringLiteral("Bet count overflow"));
    return r;
}

inline BetCount checkedMul(BetCount a, BetCount b)
{
    BetCount r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        throw KivoException(QStringLiteral("Bet count overflow"));
    return r;
}

QString toString(BetCount value);
// Parses a decimal text; false on anything else or on overflow.
bool parseBetCount(const QString& text, BetCount& value);
// True when the value fits a signed 32-bit / 64-bit integer.
inline bool fitsInt32(BetCount v)
{
    return v <= static_cast<BetCount>(INT32_MAX);
}
inline bool fitsInt64(BetCount v)
{
    return v <= static_cast<BetCount>(INT64_MAX);
}

} // namespace kivo
