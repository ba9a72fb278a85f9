#include "Money.h"

#include <cmath>

namespace {

constexpr double LargestFen = 9e16;

// Yuan digits and the two fen digits of the magnitude, and whether the amount is below zero.
struct Parts
{
    bool negative;
    QString yuan;
    QString cents;
};

Parts parts(qint64 fen)
{
    // The magnitude in unsigned arithmetic, so the most negative value has one too.
    const quint64 magnitude = fen < 0 ? 0 - static_cast<quint64>(fen) : static_cast<quint64>(fen);
    return {fen < 0, QString::number(magnitude / 100), QString::number(magnitude % 100).rightJustified(2, u'0')};
}

} // namespace

namespace kivo {

qint64 yuanToFen(double yuan)
{
    const double fen = yuan * 100.0;
    if (!std::isfinite(fen) || std::fabs(fen) > LargestFen)
        return 0;
    return static_cast<qint64>(std::llround(fen));
}

QString groupedFenText(qint64 fen)
{
    Parts p = parts(fen);
    for (qsizetype i = p.yuan.size() - 3; i > 0; i -= 3)
        p.yuan.insert(i, u',');
    return (p.negative ? QStringLiteral("-") : QString()) + p.yuan + u'.' + p.cents;
}

QString fenText(qint64 fen)
{
    const Parts p = parts(fen);
    return (p.negative ? QStringLiteral("-") : QString()) + p.yuan + u'.' + p.cents;
}

QString shortFenText(qint64 fen)
{
    Parts p = parts(fen);
    QString text = (p.negative ? QStringLiteral("-") : QString()) + p.yuan;
    if (p.cents.endsWith(u'0'))
        p.cents.chop(1);
    if (p.cents != QStringLiteral("0"))
        text += u'.' + p.cents;
    return text;
}

} // namespace kivo
