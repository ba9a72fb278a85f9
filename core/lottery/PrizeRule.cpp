/*
 * Turns decimal text and float SP values into exact integers over a power of ten, combines them
 * and converts the result to fen. Values enter through parse() or spDecimal(), sums and products
 * keep full precision, and prizeFen() does the one division that rounds, after the bets have been
 * added up. The remaining functions write fen as text or narrow it to 64 bits. No state is kept
 * between calls.
 */
#include "PrizeRule.h"

#include "KivoException.h"

#include <cmath>
#include <limits>

namespace kivo {

namespace {

BigInt powerOfTen(int exponent)
{
    BigInt r = 1;
    for (int i = 0; i < exponent; ++i)
        r *= 10;
    return r;
}

QString bigToString(const BigInt& value)
{
    return QString::fromStdString(value.str());
}

} // namespace

std::optional<ExactDecimal> ExactDecimal::parse(QStringView text)
{
    text = text.trimmed();
    ExactDecimal d;
    bool seenPoint = false;
    bool seenDigit = false;
    for (const QChar c : text) {
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seenDigit = true;
        // "1.85" ends as units 185 with scale 2. "12." passes with scale 0, while a lone point is
        // refused because no digit was seen.
        d.units = d.units * 10 + (c.unicode() - u'0');
        if (seenPoint)
            ++d.scale;
    }
    if (!seenDigit)
        return std::nullopt;
    return d;
}

ExactDecimal ExactDecimal::rescaled(int newScale) const
{
    // Scales only grow here, since shrinking would need a division that could drop digits. Callers
    // pass the larger of two scales, so 1.5 and 1.50 are both compared as 150.
    if (newScale <= scale)
        return *this;
    return {units * powerOfTen(newScale - scale), newScale};
}

ExactDecimal ExactDecimal::operator+(const ExactDecimal& other) const
{
    const int s = std::max(scale, other.scale);
    return {rescaled(s).units + other.rescaled(s).units, s};
}

ExactDecimal ExactDecimal::operator*(const ExactDecimal& other) const
{
    return {units * other.units, scale + other.scale};
}

bool ExactDecimal::operator==(const ExactDecimal& other) const
{
    const int s = std::max(scale, other.scale);
    return rescaled(s).units == other.rescaled(s).units;
}

bool ExactDecimal::operator<(const ExactDecimal& other) const
{
    const int s = std::max(scale, other.scale);
    return rescaled(s).units < other.rescaled(s).units;
}

QString ExactDecimal::toString() const
{
    QString digits = bigToString(units);
    if (scale == 0)
        return digits;
    // Keeps at least one digit before the point: units 5 at scale 3 becomes "0005", which splits
    // into "0" and "005" and gives "0.005".
    if (digits.size() <= scale)
        digits.prepend(QString(scale - digits.size() + 1, u'0'));
    QString whole = digits.left(digits.size() - scale);
    QString fraction = digits.right(scale);
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + u'.' + fraction;
}

std::optional<ExactDecimal> returnRateFromConfig(const QString& value)
{
    if (value.trimmed().isEmpty())
        return ExactDecimal::parse(DefaultReturnRateText);
    return ExactDecimal::parse(value);
}

ExactDecimal spDecimal(float sp)
{
    // The negated test also catches NaN, which fails every ordering comparison, so it becomes zero
    // like a non-positive SP.
    if (!(sp > 0))
        return {};
    // A float times 1000 is exact in a double (24 + 10 bits), and nearbyint rounds half to even as printf's
    // "%.3f" does, so this is the schedule's three-decimal text without formatting it.
    const double thousandths = std::nearbyint(static_cast<double>(sp) * 1000.0);
    if (thousandths > 9e15)
        return *ExactDecimal::parse(QString::asprintf("%.3f", static_cast<double>(sp)));
    return {BigInt(static_cast<qint64>(thousandths)), 3};
}

BigInt prizeFen(const ExactDecimal& spProductSum, const ExactDecimal& rate, qint64 multiple)
{
    if (multiple <= 0)
        return 0;
    // Integer division of non-negative values floors: the only rounding, once per total.
    const BigInt numerator = spProductSum.units * rate.units * BetStakeFen * BigInt(multiple);
    // A sum of 3.8850 (38850, scale 4) at rate 0.65 (65, scale 2) and multiple 1 gives 505050000 /
    // 10^6, which is 505 fen.
    return numerator / powerOfTen(spProductSum.scale + rate.scale);
}

BigInt winningBetsFen(const QList<QStringList>& winningBets, const QString& rate, qint64 multiple)
{
    // An empty rate throws here instead of taking the default as returnRateFromConfig() does, and
    // a bad rate throws even when there are no winning bets.
    const auto parsedRate = ExactDecimal::parse(rate);
    if (!parsedRate)
        throw KivoException(QStringLiteral("Invalid return rate: %1").arg(rate));
    ExactDecimal sum;
    for (const QStringList& bet : winningBets) {
        ExactDecimal product = ExactDecimal::fromInteger(1);
        for (const QString& text : bet) {
            const auto sp = ExactDecimal::parse(text);
            if (!sp)
                throw KivoException(QStringLiteral("Invalid SP value: %1").arg(text));
            product = product * *sp;
        }
        sum = sum + product;
    }
    return prizeFen(sum, *parsedRate, multiple);
}

QString fenToDecimalText(const BigInt& fen)
{
    const BigInt yuan = fen / 100;
    const int cents = static_cast<int>(fen % 100);
    return bigToString(yuan) + u'.' + QString::number(cents).rightJustified(2, u'0');
}

QString formatFen(const BigInt& fen)
{
    QString yuan = bigToString(fen / 100);
    // Working from the right leaves the positions still to be visited unshifted, and stopping
    // before 0 keeps "678" from getting a leading comma.
    for (qsizetype i = yuan.size() - 3; i > 0; i -= 3)
        yuan.insert(i, u',');
    const int cents = static_cast<int>(fen % 100);
    return yuan + u'.' + QString::number(cents).rightJustified(2, u'0');
}

std::optional<qint64> fenToInt64(const BigInt& fen)
{
    // The comparison is made on BigInt, before narrowing. Negative amounts give nothing too.
    if (fen < 0 || fen > BigInt(std::numeric_limits<qint64>::max()))
        return std::nullopt;
    return static_cast<qint64>(fen);
}

} // namespace kivo
