#include "PrizeRange.h"

#include "BetPass.h"
#include "Game.h"
#include "MatchList.h"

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
            const int m = passMatchCount(mode);
            // The count refuses the same modes.
            if (m > total || m < m_fixed)
                throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
            for (int s : getPassSizes(mode)) {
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
    ExactDecimal evaluate(const std::vector<ExactDecimal>& freeHits, const std::vector<ExactDecimal>& bankerHits) const
    {
        int scale = 0;
        for (const ExactDecimal& v : freeHits)
            scale = std::max(scale, v.scale);
        for (const ExactDecimal& v : bankerHits)
            scale = std::max(scale, v.scale);
        HitSums sums(*this, scale);
        for (const ExactDecimal& v : freeHits)
            sums.add(v);
        return sums.total(product(bankerHits, scale));
    }

    static ExactDecimal product(const std::vector<ExactDecimal>& values, int scale)
    {
        ExactDecimal result = ExactDecimal::fromInteger(1);
        for (const ExactDecimal& v : values)
            result = result * v.rescaled(scale);
        return result;
    }

    // The elementary symmetric sums e_0 .. e_maxK of the hit free lines' SP values, one hit line added at a
    // time (O(maxK) each), and the prize sum they give.
    class HitSums
    {
    public:
        HitSums(const PrizePolynomial& polynomial, int scale)
            : m_scale(scale)
        {
            const size_t sizes = polynomial.m_coefficients.size();
            const auto fixed = static_cast<size_t>(polynomial.m_fixed);
            m_e.assign(sizes > fixed ? sizes - fixed : 1, 0);
            m_e[0] = 1;
            // e_k is an integer over 10^(k x scale): the weights c_{k+F} x 10^((K - k) x scale) bring every term
            // to the one scale K x scale, so a total is a plain integer sum.
            const size_t top = m_e.size() - 1;
            const BigInt step = ExactDecimal {1, 0}.rescaled(scale).units;
            BigInt power = 1;
            m_weights.assign(m_e.size(), 0);
            for (size_t k = top + 1; k-- > 0;) {
                if (k + fixed < sizes)
                    m_weights[k] = polynomial.m_coefficients[k + fixed] * power;
                power *= step;
            }
        }

        void add(const ExactDecimal& value)
        {
            ++m_seen;
            const BigInt x = value.rescaled(m_scale).units;
            for (size_t j = std::min(m_seen, m_e.size() - 1); j >= 1; --j) {
                BigInt term = m_e[j - 1];
                term *= x;
                m_e[j] += term;
            }
        }

        // Sum over k of c_{k+F} x e_k x the bankers' product (already at the scale).
        ExactDecimal total(const ExactDecimal& bankerProduct) const
        {
            ExactDecimal sum {0, static_cast<int>(m_e.size() - 1) * m_scale};
            for (size_t k = 0; k < m_e.size(); ++k) {
                if (m_weights[k] != 0 && m_e[k] != 0)
                    sum.units += m_weights[k] * m_e[k];
            }
            return sum * bankerProduct;
        }

    private:
        int m_scale = 0;
        size_t m_seen = 0;
        std::vector<BigInt> m_e;
        std::vector<BigInt> m_weights;
    };

private:
    int m_fixed = 0;
    std::vector<BigInt> m_coefficients; // c_s by size s
};

} // namespace

namespace {

// The lines as the prize bounds take them: each line's lowest and highest SP, bankers apart, free lines that
// cannot miss apart from those that can (the latter sorted: highest SPs falling, lowest SPs rising). Lines
// without options never hit and are left out.
struct LineGroups
{
    std::vector<ExactDecimal> bankersMax;
    std::vector<ExactDecimal> bankersMin;
    bool bankerCanMiss = false;
    std::vector<ExactDecimal> forcedMax;
    std::vector<ExactDecimal> forcedMin;
    std::vector<ExactDecimal> optionalMax;
    std::vector<ExactDecimal> optionalMin;
    // The largest scale of the values.
    int scale = 0;

    int freeCount() const { return static_cast<int>(forcedMax.size() + optionalMax.size()); }
};

// Nothing when a banker has no options: it makes no bet.
std::optional<LineGroups> groupLines(const std::vector<PrizeLine>& lines)
{
    LineGroups groups;
    for (const PrizeLine& line : lines) {
        if (line.options <= 0) {
            if (line.fixed)
                return std::nullopt;
            continue;
        }
        groups.scale = std::max({groups.scale, line.lowest.scale, line.highest.scale});
        if (line.fixed) {
            groups.bankersMax.push_back(line.highest);
            groups.bankersMin.push_back(line.lowest);
            groups.bankerCanMiss = groups.bankerCanMiss || !line.alwaysHits;
        } else if (line.alwaysHits) {
            groups.forcedMax.push_back(line.highest);
            groups.forcedMin.push_back(line.lowest);
        } else {
            groups.optionalMax.push_back(line.highest);
            groups.optionalMin.push_back(line.lowest);
        }
    }
    std::sort(groups.optionalMax.begin(), groups.optionalMax.end(),
              [](const ExactDecimal& a, const ExactDecimal& b) { return b < a; });
    std::sort(groups.optionalMin.begin(), groups.optionalMin.end());
    return groups;
}

// What both bounds start from: the prize polynomial of the modes, the grouped lines, and how many free lines
// the cheapest bets need.
struct SlipPrizeParts
{
    PrizePolynomial polynomial;
    LineGroups groups;
    int need = 0;
};

// Nothing when the slip makes no bet. Raises like PassCounter::count for a mode the lines cannot make.
std::optional<SlipPrizeParts> slipPrizeParts(const std::vector<PrizeLine>& lines, const QStringList& modes)
{
    PrizePolynomial polynomial(lines, modes);
    const std::optional<int> smallestSize = polynomial.smallestSize();
    std::optional<LineGroups> groups = groupLines(lines);
    if (!smallestSize || !groups)
        return std::nullopt;
    const int need = *smallestSize - polynomial.fixedCount();
    if (need > groups->freeCount())
        return std::nullopt;
    return SlipPrizeParts {std::move(polynomial), std::move(*groups), need};
}

} // namespace

PrizeRange prizeRange(const std::vector<PrizeLine>& lines, const QStringList& modes, const ExactDecimal& rate,
                      qint64 multiple)
{
    PrizeRange range;
    const std::optional<SlipPrizeParts> parts = slipPrizeParts(lines, modes);
    if (!parts)
        return range;
    const PrizePolynomial& polynomial = parts->polynomial;
    const LineGroups* groups = &parts->groups;
    const int need = parts->need;
    range.hasBets = true;

    // Maximum: every term grows with each SP and with each further hit line, so every line ends with its
    // highest chosen SP.
    std::vector<ExactDecimal> freeMax = groups->forcedMax;
    freeMax.insert(freeMax.end(), groups->optionalMax.begin(), groups->optionalMax.end());
    range.maxFen = prizeFen(polynomial.evaluate(freeMax, groups->bankersMax), rate, multiple);

    // Minimum over the outcomes with a winning bet. Every bet needs all bankers, and the cheapest sizes need
    // `need` free lines. The prize polynomial has non-negative coefficients, so for any SP values (below 1
    // too): dropping a hit line never raises it (e_k of a subset is at most e_k of the set) and a smaller SP
    // never raises it. The cheapest outcome therefore lets every line hit with its smallest chosen SP and
    // hits as few lines as it must: the lines that cannot miss, then the free lines with the smallest
    // smallest-SP until `need` free lines hit. Without lines that cannot miss this is exactly `need` lines,
    // whose prize is c_s x their SP product x the bankers' product (e_k of k values is their product).
    std::vector<ExactDecimal> hits = groups->forcedMin;
    for (size_t i = 0; static_cast<int>(hits.size()) < need && i < groups->optionalMin.size(); ++i)
        hits.push_back(groups->optionalMin[i]);
    range.minFen = prizeFen(polynomial.evaluate(hits, groups->bankersMin), rate, multiple);
    return range;
}

std::vector<PrizeForHits> prizeByHits(const std::vector<PrizeLine>& lines, const QStringList& modes,
                                      const ExactDecimal& rate, qint64 multiple)
{
    // With exactly k hit lines, a bet wins only when every banker is among them and enough free lines are.
    // prize(H) grows with every SP and with every further hit line (non-negative coefficients), and for a
    // fixed number m of hit free lines each e_j is largest for the m largest values and smallest for the m
    // smallest (each grows with each of its arguments). So for k hits:
    //   most:  every banker and every free line that cannot miss, then the free lines with the largest
    //          highest SP up to k, all at their highest SP;
    //   least: 0 when the k hits can leave out a banker that can miss (k below all lines that can hit);
    //          else the same with the free lines of the smallest lowest SP, at their lowest SP.
    // Adding the free lines one by one in those two orders gives every row from one pass of the sums.
    std::vector<PrizeForHits> rows;
    const std::optional<SlipPrizeParts> parts = slipPrizeParts(lines, modes);
    if (!parts)
        return rows;
    const PrizePolynomial& polynomial = parts->polynomial;
    const LineGroups* groups = &parts->groups;
    const int need = parts->need;

    const int bankers = static_cast<int>(groups->bankersMax.size());
    const int forced = static_cast<int>(groups->forcedMax.size());
    PrizePolynomial::HitSums most(polynomial, groups->scale);
    PrizePolynomial::HitSums least(polynomial, groups->scale);
    for (size_t i = 0; i < groups->forcedMax.size(); ++i) {
        most.add(groups->forcedMax[i]);
        least.add(groups->forcedMin[i]);
    }
    const ExactDecimal bankersMost = PrizePolynomial::product(groups->bankersMax, groups->scale);
    const ExactDecimal bankersLeast = PrizePolynomial::product(groups->bankersMin, groups->scale);
    const int first = bankers + std::max(need, forced);
    const int last = bankers + groups->freeCount();
    rows.reserve(static_cast<size_t>(last - first + 1));
    for (int k = bankers + forced;; ++k) {
        if (k >= first) {
            PrizeForHits row;
            row.hits = k;
            row.maxFen = prizeFen(most.total(bankersMost), rate, multiple);
            if (!groups->bankerCanMiss || k == last)
                row.minFen = prizeFen(least.total(bankersLeast), rate, multiple);
            rows.push_back(std::move(row));
        }
        if (k == last)
            break;
        const auto next = static_cast<size_t>(k - bankers - forced);
        most.add(groups->optionalMax[next]);
        least.add(groups->optionalMin[next]);
    }
    return rows;
}

std::optional<std::vector<PrizeLine>> prizeLines(const SlipLines& orders, const MatchList& schedule, const Game& lotto)
{
    QHash<int, const MatchRow*> matches;
    // The first row of a match number counts, as in the bet slip's grid.
    for (int m = 0; m < schedule.count(); ++m) {
        if (!matches.contains(schedule.items(m)->FID))
            matches.insert(schedule.items(m)->FID, schedule.items(m));
    }
    QHash<QString, int> columns;
    for (qsizetype c = 0; c < lotto.titleList().size(); ++c)
        columns.insert(lotto.titleList().at(c), static_cast<int>(c));
    std::vector<PrizeLine> lines;
    lines.reserve(static_cast<size_t>(orders.count()));
    for (int i = 0; i < orders.count(); ++i) {
        const SlipLine* order = orders.items(i);
        const MatchRow* match = matches.value(order->ID());
        if (match == nullptr)
            return std::nullopt;
        PrizeLine line;
        line.fixed = order->fixed();
        // The decimal texts keep the floats' order, so the extreme floats give the extreme SP values.
        float lowest = 0;
        float highest = 0;
        for (const QString& title : order->orderMemo().split(u',', Qt::SkipEmptyParts)) {
            const int column = columns.value(title, -1);
            if (column < 0 || column >= match->betSP().size())
                return std::nullopt;
            const float sp = match->betSP().at(column);
            lowest = line.options == 0 ? sp : std::min(lowest, sp);
            highest = line.options == 0 ? sp : std::max(highest, sp);
            ++line.options;
        }
        line.lowest = spDecimal(lowest);
        line.highest = spDecimal(highest);
        line.alwaysHits = line.options > 0 && line.options >= lotto.optionCount();
        lines.push_back(std::move(line));
    }
    return lines;
}

namespace {

QString rangeText(const BigInt& minFen, const BigInt& maxFen)
{
    if (minFen == maxFen)
        return formatFen(maxFen) + QStringLiteral("元");
    return formatFen(minFen) + QStringLiteral(" - ") + formatFen(maxFen) + QStringLiteral("元");
}

} // namespace

QString prizeRangeText(const PrizeRange& range)
{
    return range.hasBets ? rangeText(range.minFen, range.maxFen) : QString();
}

QString prizeForHitsText(const PrizeForHits& row)
{
    return rangeText(row.minFen, row.maxFen);
}

} // namespace kivo
