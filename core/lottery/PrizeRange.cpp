#include "PrizeRange.h"

#include "BetPass.h"
#include "ovLottos.h"
#include "ovMatchList.h"

#include <QHash>
#include <algorithm>

namespace kivo {

namespace {

BigInt toBigInt(BetCount value)
{
    BigInt r = static_cast<quint64>(value >> 64);
    r <<= 64;
    r += static_cast<quint64>(value);
    return r;
}

// The prize of one outcome has the count's polynomial shape with SP values in place of option counts. A set
// S of s lines (every banker among them) that all hit pays prod(SP of S) once for every group of M lines
// holding it, and there are C(T - s, M - s) such groups. Summed over the checked modes:
//     prize(hit lines H) = sum over s of  c_s * e_{s-F}(SPs of the free lines in H) * prod(SPs of the bankers)
//     c_s = sum over checked modes having size s (F <= s <= M) of C(T - s, M - s)
// with e_k the k-th elementary symmetric sum, zero unless every banker hits.
class PrizePolynomial
{
public:
    PrizePolynomial(const std::vector<PrizeLine>& lines, const QStringList& modes)
    {
        const int total = static_cast<int>(lines.size());
        for (const PrizeLine& line : lines)
            m_fixed += line.fixed ? 1 : 0;
        m_coefficients.assign(static_cast<size_t>(total) + 1, 0);
        for (const QString& mode : modes) {
            const int m = PassMatchCount(mode);
            // The count refuses the same modes.
            if (m > total || m < m_fixed)
                throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
            for (int s : GetPassSizes(mode)) {
                if (s < m_fixed || s > m)
                    continue;
                m_coefficients[static_cast<size_t>(s)] += toBigInt(binomial(total - s, m - s));
            }
        }
        // Sums beyond the largest size are never needed (15 at most, however many lines).
        while (!m_coefficients.empty() && m_coefficients.back() == 0)
            m_coefficients.pop_back();
    }

    int fixedCount() const { return m_fixed; }
    // Smallest size with a bet, nothing when the modes make none.
    std::optional<int> smallestSize() const
    {
        for (size_t s = 0; s < m_coefficients.size(); ++s) {
            if (m_coefficients[s] != 0)
                return static_cast<int>(s);
        }
        return std::nullopt;
    }

    // Sum of the SP products of the winning bets when the given free lines and every banker hit with these SP
    // values. All values share one scale so that e_k is an integer over 10^(k x scale).
    ExactDecimal evaluate(std::vector<ExactDecimal> freeHits, std::vector<ExactDecimal> bankerHits) const
    {
        int scale = 0;
        for (const ExactDecimal& v : freeHits)
            scale = std::max(scale, v.scale);
        for (const ExactDecimal& v : bankerHits)
            scale = std::max(scale, v.scale);
        ExactDecimal bankerProduct = ExactDecimal::fromInteger(1);
        for (const ExactDecimal& v : bankerHits)
            bankerProduct = bankerProduct * v.rescaled(scale);

        const size_t maxK = m_coefficients.size() > static_cast<size_t>(m_fixed)
            ? std::min(m_coefficients.size() - 1 - static_cast<size_t>(m_fixed), freeHits.size())
            : 0;
        std::vector<BigInt> e(maxK + 1, 0);
        e[0] = 1;
        size_t seen = 0;
        for (const ExactDecimal& v : freeHits) {
            ++seen;
            const BigInt x = v.rescaled(scale).units;
            for (size_t j = std::min(seen, maxK); j >= 1; --j) {
                BigInt product = e[j - 1];
                product *= x;
                e[j] += product;
            }
        }
        ExactDecimal sum;
        for (size_t k = 0; k <= maxK; ++k) {
            const BigInt& c = m_coefficients[k + static_cast<size_t>(m_fixed)];
            if (c == 0 || e[k] == 0)
                continue;
            ExactDecimal term;
            term.units = c;
            term.units *= e[k];
            term.scale = static_cast<int>(k) * scale;
            sum = sum + term * bankerProduct;
        }
        return sum;
    }

private:
    int m_fixed = 0;
    std::vector<BigInt> m_coefficients; // c_s by size s
};

} // namespace

PrizeRange prizeRange(const std::vector<PrizeLine>& lines, const QStringList& modes, const ExactDecimal& rate,
                      qint64 multiple)
{
    PrizeRange range;
    const PrizePolynomial polynomial(lines, modes);
    const std::optional<int> smallestSize = polynomial.smallestSize();
    if (!smallestSize)
        return range;

    std::vector<ExactDecimal> bankersMax;
    std::vector<ExactDecimal> bankersMin;
    std::vector<ExactDecimal> freeMax;
    std::vector<ExactDecimal> forcedMin; // free lines that always hit
    std::vector<ExactDecimal> optionalMin; // free lines that may miss
    for (const PrizeLine& line : lines) {
        if (line.options <= 0) {
            // A banker without options makes no bet; a free one can never hit.
            if (line.fixed)
                return range;
            continue;
        }
        if (line.fixed) {
            bankersMax.push_back(line.highest);
            bankersMin.push_back(line.lowest);
            continue;
        }
        freeMax.push_back(line.highest);
        (line.alwaysHits ? forcedMin : optionalMin).push_back(line.lowest);
    }
    const int need = *smallestSize - polynomial.fixedCount();
    if (need > static_cast<int>(freeMax.size()))
        return range;
    range.hasBets = true;

    // Maximum: every term grows with each SP and with each further hit line, so every line ends with its
    // highest chosen SP.
    range.maxFen = prizeFen(polynomial.evaluate(freeMax, bankersMax), rate, multiple);

    // Minimum over the outcomes with a winning bet. Every bet needs all bankers, and the cheapest sizes need
    // `need` free lines. The prize polynomial has non-negative coefficients, so for any SP values (below 1
    // too): dropping a hit line never raises it (e_k of a subset is at most e_k of the set) and a smaller SP
    // never raises it. The cheapest outcome therefore lets every line hit with its smallest chosen SP and
    // hits as few lines as it must: the lines that cannot miss, then the free lines with the smallest
    // smallest-SP until `need` free lines hit. Without lines that cannot miss this is exactly `need` lines,
    // whose prize is c_s x their SP product x the bankers' product (e_k of k values is their product).
    std::sort(optionalMin.begin(), optionalMin.end());
    std::vector<ExactDecimal> hits = forcedMin;
    for (size_t i = 0; static_cast<int>(hits.size()) < need && i < optionalMin.size(); ++i)
        hits.push_back(optionalMin[i]);
    range.minFen = prizeFen(polynomial.evaluate(hits, bankersMin), rate, multiple);
    return range;
}

std::optional<std::vector<PrizeLine>> prizeLines(const TovOrderList& orders, const TovMatchList& schedule,
                                                 const TovBaseLotto& lotto)
{
    QHash<int, const TovMatchItem*> matches;
    for (int m = 0; m < schedule.Count(); ++m)
        matches.insert(schedule.Items(m)->FID, schedule.Items(m));
    QHash<QString, int> columns;
    for (qsizetype c = 0; c < lotto.TitleList().size(); ++c)
        columns.insert(lotto.TitleList().at(c), static_cast<int>(c));
    std::vector<PrizeLine> lines;
    lines.reserve(static_cast<size_t>(orders.Count()));
    for (int i = 0; i < orders.Count(); ++i) {
        const TovOrderItem* order = orders.Items(i);
        const TovMatchItem* match = matches.value(order->ID());
        if (match == nullptr)
            return std::nullopt;
        PrizeLine line;
        line.fixed = order->Fixed();
        // The decimal texts keep the floats' order, so the extreme floats give the extreme SP values.
        float lowest = 0;
        float highest = 0;
        for (const QString& title : order->OrderMemo().split(u',', Qt::SkipEmptyParts)) {
            const int column = columns.value(title, -1);
            if (column < 0 || column >= match->BetSP().size())
                return std::nullopt;
            const float sp = match->BetSP().at(column);
            lowest = line.options == 0 ? sp : std::min(lowest, sp);
            highest = line.options == 0 ? sp : std::max(highest, sp);
            ++line.options;
        }
        line.lowest = spDecimal(lowest);
        line.highest = spDecimal(highest);
        line.alwaysHits = line.options > 0 && line.options >= lotto.OptionCount();
        lines.push_back(std::move(line));
    }
    return lines;
}

QString prizeRangeText(const PrizeRange& range)
{
    if (!range.hasBets)
        return {};
    if (range.minFen == range.maxFen)
        return formatFen(range.maxFen) + QStringLiteral("元");
    return formatFen(range.minFen) + QStringLiteral(" - ") + formatFen(range.maxFen) + QStringLiteral("元");
}

} // namespace kivo
