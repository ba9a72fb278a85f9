/*
 * Converts 128-bit bet counts to and from decimal text one digit at a time.
 */
#include "BetCount.h"

#include <algorithm>

namespace kivo {

QString toString(BetCount value)
{
    if (value == 0)
        return QStringLiteral("0");
    QString digits;
    while (value != 0) {
        digits.append(QChar(u'0' + static_cast<char16_t>(value % 10)));
        value /= 10;
    }
    // Digits were collected lowest first, so 120 stands as "021" until reversed.
    std::reverse(digits.begin(), digits.end());
    return digits;
}

bool parseBetCount(const QString& text, BetCount& value)
{
    if (text.isEmpty())
        return false;
    BetCount result = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        if (__builtin_mul_overflow(result, BetCount(10), &result))
            return false;
        if (__builtin_add_overflow(result, BetCount(c.unicode() - u'0'), &result))
            return false;
    }
    // Written only after the whole text has passed, so a failed parse leaves the caller's value
    // untouched.
    value = result;
    return true;
}

} // namespace kivo
