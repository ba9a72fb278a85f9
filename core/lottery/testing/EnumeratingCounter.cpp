/*
 * Finds the number of bets in a pass mode the long way, by listing groups and sub-groups as byte
 * rows and summing a product for each pairing. prepareVote must come first, since execute takes
 * the line counts and the mode from the members it sets. execute then builds both tables before it
 * calls the virtual calc, which reads them through m_rowWidth and the two row counts.
 * enumeratePassBets wraps the whole sequence for one mode.
 */
#include "EnumeratingCounter.h"

#include "Game.h"

#include <algorithm>

namespace {

constexpr std::uint8_t Pad = 255;

// Lexicographic successor of a k-combination of n; false at the end.
bool nextCombination(int n, std::vector<std::uint8_t>& c)
{
    const int k = static_cast<int>(c.size());
    for (int i = k - 1; i >= 0; --i) {
        const auto idx = static_cast<size_t>(i);
        // The limit leaves room for the larger values to the right: with n = 5 and k = 3 the
        // columns stop at 2, 3 and 4, and {2, 3, 4} is the last row.
        if (c[idx] < (n - 1) - (k - 1 - i)) {
            ++c[idx];
            for (int j = i + 1; j < k; ++j)
                c[static_cast<size_t>(j)] = static_cast<std::uint8_t>(c[idx] + (j - i));
            return true;
        }
    }
    return false;
}

template<class F>
void enumCombinations(int n, int k, F&& callback)
{
    std::vector<std::uint8_t> c(static_cast<size_t>(k));
    for (int i = 0; i < k; ++i)
        c[static_cast<size_t>(i)] = static_cast<std::uint8_t>(i);
    do {
        callback(c);
    } while (nextCombination(n, c));
}

} // namespace

void EnumeratingCounter::prepareVote(const QString& passMode, const std::vector<PassLine>& orders)
{
    m_orders.clear();
    m_passMode = passMode;
    // The bankers must end up in front, because calc takes the first m_fixedCount entries as
    // bankers and adds that count to reach a free line.
    for (const PassLine& line : orders) {
        if (line.fixed)
            m_orders.insert(m_orders.begin(), line);
        else
            m_orders.push_back(line);
    }
    m_fixedCount = 0;
    for (const PassLine& line : m_orders)
        m_fixedCount += line.fixed ? 1 : 0;
    m_total = static_cast<int>(m_orders.size());
    m_passCount = passMatchCount(passMode);
}

void EnumeratingCounter::prepareVote(const QString& passMode, const SlipLines& orders)
{
    prepareVote(passMode, passLines(orders));
}

void EnumeratingCounter::buildCombos(int n, int k)
{
    if (k > n || k < 0)
        throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
    if (n > 255 || kivo::binomial(n, k) > MaxRows)
        throw KivoException(QStringLiteral("Too many groups to enumerate"));
    m_rowWidth = k;
    m_combos.clear();
    m_comboCount = 0;
    // Three free lines taken two at a time are stored as 0 1 0 2 1 2, with m_comboCount = 3.
    enumCombinations(n, k, [this](const std::vector<std::uint8_t>& c) {
        m_combos.insert(m_combos.end(), c.begin(), c.end());
        ++m_comboCount;
    });
}

void EnumeratingCounter::buildSubs(int width, const QString& passMode)
{
    m_subs.clear();
    m_subCount = 0;
    for (int s : getPassSizes(passMode)) {
        const int k = s - m_fixedCount;
        // No sub-group of this size holds every banker.
        if (k < 0 || k > width)
            continue;
        enumCombinations(width, k, [this, width](const std::vector<std::uint8_t>& c) {
            // Padding gives rows of different sizes the same width, so calc can find row si at si
            // * w.
            std::vector<std::uint8_t> row(static_cast<size_t>(width), Pad);
            std::copy(c.begin(), c.end(), row.begin());
            m_subs.insert(m_subs.end(), row.begin(), row.end());
            ++m_subCount;
        });
    }
}

void EnumeratingCounter::execute()
{
    if (m_passCount > m_total || m_passCount < m_fixedCount)
        throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
    buildCombos(m_total - m_fixedCount, m_passCount - m_fixedCount);
    buildSubs(m_passCount - m_fixedCount, m_passMode);
    calc();
}

void EnumeratingPassCounter::calc()
{
    BetCount sum = 0;
    const size_t w = static_cast<size_t>(m_rowWidth);
    const auto fixed = static_cast<size_t>(m_fixedCount);
    for (size_t g = 0; g < m_comboCount; ++g) {
        for (size_t si = 0; si < m_subCount; ++si) {
            BetCount p = 1;
            for (size_t b = 0; b < w; ++b) {
                const std::uint8_t pos = m_subs[si * w + b];
                if (pos == Pad)
                    break;
                // Two lookups: pos picks a column of group g, and the index there picks the free
                // line. A negative option count is taken as 0, which makes the product 0.
                p = kivo::checkedMul(
                    p, static_cast<BetCount>(std::max(m_orders[fixed + m_combos[g * w + pos]].options, 0)));
            }
            for (size_t l = 0; l < fixed; ++l)
                p = kivo::checkedMul(p, static_cast<BetCount>(std::max(m_orders[l].options, 0)));
            // A sub-group that occurs in several groups is added once for each of them.
            sum = kivo::checkedAdd(sum, p);
        }
    }
    m_voteCount = sum;
}

BetCount enumeratePassBets(const QString& passMode, const std::vector<PassLine>& lines)
{
    EnumeratingPassCounter calc;
    calc.prepareVote(passMode, lines);
    calc.execute();
    return calc.voteCount();
}
