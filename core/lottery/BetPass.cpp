/*
 * Counts the bets a pass mode produces on a slip without listing the combinations. The mode name
 * gives M through passMatchCount and the sub-group sizes through getPassSizes. PassCounter splits
 * the lines into bankers and free lines, and its count method adds one term per size. The
 * symmetric sums and the banker product are computed on demand and kept for later modes, so count
 * changes the object and one counter needs a lock if threads share it.
 */
#include "BetPass.h"

#include "Game.h"

#include <QHash>
#include <algorithm>

namespace {

QString convertErrorText(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

// Reads a run of decimal digits; an empty or too long run is the platform's conversion error.
int digitsToInt(const QString& whole, const QString& digits)
{
    bool ok = false;
    const int value = digits.toInt(&ok);
    if (digits.isEmpty() || !ok)
        throw KivoException(convertErrorText(whole), QStringLiteral("EConvertError"));
    return value;
}

// Accepts ASCII digits only, whereas QChar::isDigit also takes the decimal digits of other
// scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Maps exact mode names to their sub-group sizes; built once, on the first call.
const QHash<QString, QList<int>>& passSizeTable()
{
    static const QHash<QString, QList<int>> table = [] {
        QHash<QString, QList<int>> t {
            {QStringLiteral("单场比分"), {1}},
            {QStringLiteral("单关"), {1}},
            {QStringLiteral("2串1"), {2}},
            {QStringLiteral("2串3"), {1, 2}},
            {QStringLiteral("3串1"), {3}},
            {QStringLiteral("3串2"), {2}},
            {QStringLiteral("3串4"), {2, 3}},
            {QStringLiteral("3串7"), {1, 2, 3}},
            {QStringLiteral("4串1"), {4}},
            {QStringLiteral("4串2"), {2}},
            {QStringLiteral("4串5"), {3, 4}},
            {QStringLiteral("4串11"), {2, 3, 4}},
            {QStringLiteral("4串15"), {1, 2, 3, 4}},
            {QStringLiteral("5串1"), {5}},
            {QStringLiteral("5串2"), {2}},
            {QStringLiteral("5串6"), {4, 5}},
            {QStringLiteral("5串16"), {3, 4, 5}},
            {QStringLiteral("5串26"), {2, 3, 4, 5}},
            {QStringLiteral("5串31"), {1, 2, 3, 4, 5}},
            {QStringLiteral("6串1"), {6}},
            {QStringLiteral("6串2"), {2}},
            {QStringLiteral("6串7"), {5, 6}},
            {QStringLiteral("6串22"), {4, 5, 6}},
            {QStringLiteral("6串42"), {3, 4, 5, 6}},
            {QStringLiteral("6串57"), {2, 3, 4, 5, 6}},
            {QStringLiteral("6串63"), {1, 2, 3, 4, 5, 6}},
        };
        // Adds "7串1" to "15串1", each with M as its single size.
        for (int m = 7; m <= 15; ++m)
            t.insert(QStringLiteral("%1串1").arg(m), {m});
        return t;
    }();
    return table;
}

} // namespace

// The named modes are tested first, so digits in such a name have no effect. Otherwise "4串11"
// gives 4, and a name without leading digits passes an empty run to digitsToInt, which throws.
int passMatchCount(const QString& mode)
{
    if (mode.contains(QStringLiteral("单关")))
        return 1;
    if (mode.contains(QStringLiteral("二关")))
        return 2;
    if (mode.contains(QStringLiteral("三关")))
        return 3;
    qsizetype n = 0;
    while (n < mode.size() && isDigit(mode[n]))
        ++n;
    return digitsToInt(mode, mode.left(n));
}

int passBetCount(const QString& mode)
{
    if (mode.contains(QStringLiteral("单关")) || mode.contains(QStringLiteral("二关"))
        || mode.contains(QStringLiteral("三关")))
        return 1;
    // Walks back from the end over the digits, so "4串11" gives 11.
    qsizetype start = mode.size();
    while (start > 0 && isDigit(mode[start - 1]))
        --start;
    return digitsToInt(mode, mode.mid(start));
}

QList<int> getPassSizes(const QString& mode)
{
    const auto& table = passSizeTable();
    const auto it = table.constFind(mode);
    if (it != table.constEnd())
        return it.value();
    if (mode.contains(QStringLiteral("二关")))
        return {2};
    if (mode.contains(QStringLiteral("三关")))
        return {3};
    return {};
}

// Counts separators rather than values, so an empty piece counts too: "3,,1" gives 3.
int orderOptionCount(const QString& orderMemo)
{
    if (orderMemo.isEmpty())
        return 0;
    return static_cast<int>(orderMemo.count(u',')) + 1;
}

int orderOptionCount(const SlipLine& item)
{
    return orderOptionCount(item.orderMemo());
}

std::vector<PassLine> passLines(const SlipLines& orders)
{
    std::vector<PassLine> lines;
    lines.reserve(static_cast<size_t>(orders.count()));
    for (int i = 0; i < orders.count(); ++i) {
        const SlipLine* item = orders.items(i);
        lines.push_back({orderOptionCount(*item), item->fixed()});
    }
    return lines;
}

namespace kivo {

BetCount binomial(int n, int k)
{
    if (k < 0 || n < 0 || k > n)
        return 0;
    // C(n, k) equals C(n, n - k), so the shorter side is computed: C(10, 8) takes two steps, 9 and
    // then 9 * 10 / 2 = 45.
    k = std::min(k, n - k);
    BetCount r = 1;
    // r stays C(n - k + i, i) after each step, so every division is exact.
    for (int i = 1; i <= k; ++i)
        r = checkedMul(r, static_cast<BetCount>(n - k + i)) / static_cast<BetCount>(i);
    return r;
}

} // namespace kivo

PassCounter::PassCounter(std::vector<PassLine> lines)
{
    // A negative option count becomes 0 here, because the later cast to the unsigned BetCount
    // would turn it into a huge number.
    for (const PassLine& line : lines) {
        if (line.fixed)
            m_bankers.push_back(std::max(line.options, 0));
        else
            m_free.push_back(std::max(line.options, 0));
    }
    m_total = static_cast<int>(lines.size());
    m_fixed = static_cast<int>(m_bankers.size());
}

PassCounter::PassCounter(const SlipLines& orders)
    : PassCounter(passLines(orders))
{ }

void PassCounter::ensureSymmetricSums(int k)
{
    // e_j does not depend on how many sums were asked for, so a smaller k reuses the stored ones;
    // a larger k rebuilds them all.
    if (k < static_cast<int>(m_e.size()))
        return;
    // Each e_j only grows as lines are added, so an intermediate overflow means the result overflows too.
    std::vector<BetCount> e(static_cast<size_t>(k) + 1, 0);
    e[0] = 1;
    int seen = 0;
    for (int x : m_free) {
        ++seen;
        const BetCount bx = static_cast<BetCount>(x);
        // j runs downwards so that e[j - 1] does not yet include this line; upwards, a line could
        // be picked twice. With options 2 and 3, the second line makes e_2 = 0 + 2 * 3 = 6 and
        // then e_1 = 2 + 3 = 5.
        for (int j = std::min(seen, k); j >= 1; --j)
            e[static_cast<size_t>(j)]
                = kivo::checkedAdd(e[static_cast<size_t>(j)], kivo::checkedMul(e[static_cast<size_t>(j) - 1], bx));
    }
    m_e = std::move(e);
}

BetCount PassCounter::count(const QString& mode)
{
    const int m = passMatchCount(mode);
    // The same refusal as counting the groups of M - F among T - F free lines.
    if (m > m_total || m < m_fixed)
        throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));

    // Example: "3串4" has sizes 2 and 3. On four free lines of two options each, size 2 adds e_2 *
    // C(2, 1) = 24 * 2 = 48 and size 3 adds e_3 * C(1, 0) = 32, so the result is 80.
    const QList<int> sizes = getPassSizes(mode);
    BetCount sum = 0;
    for (int s : sizes) {
        const int k = s - m_fixed;
        // Keeps the index into m_e and the binomial's arguments in range. With three bankers, size
        // 2 of "4串11" gives k = -1 and is skipped, while sizes 3 and 4 still count.
        if (k < 0 || s > m || k > static_cast<int>(m_free.size()))
            continue;
        ensureSymmetricSums(k);
        // The flag is needed because any value, 0 included, can be a real product. It is set last,
        // so after an overflow the next call tries again. Without bankers the product stays 1.
        if (!m_haveBankerProduct) {
            BetCount product = 1;
            for (int b : m_bankers)
                product = kivo::checkedMul(product, static_cast<BetCount>(b));
            m_bankerProduct = product;
            m_haveBankerProduct = true;
        }
        BetCount term = kivo::checkedMul(m_e[static_cast<size_t>(k)], kivo::binomial(m_total - s, m - s));
        term = kivo::checkedMul(term, m_bankerProduct);
        sum = kivo::checkedAdd(sum, term);
    }
    return sum;
}

// Builds a counter for a single mode; to count several modes on one slip, keep one PassCounter so
// they share the sums.
BetCount countPassBets(const QString& PassMode, const std::vector<PassLine>& lines)
{
    PassCounter counter(lines);
    return counter.count(PassMode);
}

BetCount countPassBets(const QString& PassMode, const SlipLines& orders)
{
    PassCounter counter(orders);
    return counter.count(PassMode);
}

void countPassBets(const QString& PassMode, const SlipLines& orders, BetCount& count)
{
    count = countPassBets(PassMode, orders);
}
