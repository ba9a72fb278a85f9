/*
 * Counts the bets of a pass mode by writing out the combinations and adding up their products.
 * PrepareVote puts the bankers at the front of FOrders, Execute checks the sizes and fills FCombos
 * and FSubs, and Calc joins the two tables: a sub-group row holds positions in a group row, which
 * in turn holds free-line indexes. Bankers are in neither table, so Calc multiplies them in
 * separately. enumPassVote runs these steps in the order they need.
 */
#include "BetPassEnum.h"

#include "ovLottos.h"

#include <algorithm>

namespace {

constexpr std::uint8_t Pad = 255;

// Lexicographic successor of a k-combination of n; false at the end.
bool nextCombination(int n, std::vector<std::uint8_t>& c)
{
    const int k = static_cast<int>(c.size());
    for (int i = k - 1; i >= 0; --i) {
        const auto idx = static_cast<size_t>(i);
        // Column i can rise to n - k + i at most. With n = 4, {0, 3} has its last column at the
        // limit, so column 0 goes to 1 and the column after it restarts at 2: {1, 2}.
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
    // With k = 0 the callback still runs once, with an empty row.
    do {
        callback(c);
    } while (nextCombination(n, c));
}

} // namespace

void TBasePassvote::PrepareVote(const QString& passMode, const std::vector<PassLine>& orders)
{
    FOrders.clear();
    FPassMode = passMode;
    for (const PassLine& line : orders) {
        if (line.fixed)
            FOrders.insert(FOrders.begin(), line);
        else
            FOrders.push_back(line);
    }
    FFixedCount = 0;
    for (const PassLine& line : FOrders)
        FFixedCount += line.fixed ? 1 : 0;
    FTotal = static_cast<int>(FOrders.size());
    FPassCount = PassMatchCount(passMode);
}

void TBasePassvote::PrepareVote(const QString& passMode, const TovOrderList& orders)
{
    PrepareVote(passMode, passLines(orders));
}

void TBasePassvote::BuildCombos(int n, int k)
{
    if (k > n || k < 0)
        throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
    // With n at most 255 the highest index is 254, which fits a byte.
    if (n > 255 || kivo::binomial(n, k) > MaxRows)
        throw KivoException(QStringLiteral("Too many groups to enumerate"));
    FRowWidth = k;
    FCombos.clear();
    FComboCount = 0;
    enumCombinations(n, k, [this](const std::vector<std::uint8_t>& c) {
        FCombos.insert(FCombos.end(), c.begin(), c.end());
        ++FComboCount;
    });
}

void TBasePassvote::BuildSubs(int width, const QString& passMode)
{
    FSubs.clear();
    FSubCount = 0;
    for (int s : GetPassSizes(passMode)) {
        // Each sub-group contains all bankers, so a row holds just its free lines. One banker,
        // width 2 and size 2 give k = 1 and the rows {0, 255} and {1, 255}.
        const int k = s - FFixedCount;
        // No sub-group of this size holds every banker.
        if (k < 0 || k > width)
            continue;
        enumCombinations(width, k, [this, width](const std::vector<std::uint8_t>& c) {
            std::vector<std::uint8_t> row(static_cast<size_t>(width), Pad);
            std::copy(c.begin(), c.end(), row.begin());
            FSubs.insert(FSubs.end(), row.begin(), row.end());
            ++FSubCount;
        });
    }
}

void TBasePassvote::Execute()
{
    if (FPassCount > FTotal || FPassCount < FFixedCount)
        throw KivoException(QStringLiteral("nfixed must less than N,n Must Less than M"));
    BuildCombos(FTotal - FFixedCount, FPassCount - FFixedCount);
    BuildSubs(FPassCount - FFixedCount, FPassMode);
    Calc();
}

void TPassVoteCalc::Calc()
{
    BetCount sum = 0;
    const size_t w = static_cast<size_t>(FRowWidth);
    const auto fixed = static_cast<size_t>(FFixedCount);
    for (size_t g = 0; g < FComboCount; ++g) {
        for (size_t si = 0; si < FSubCount; ++si) {
            BetCount p = 1;
            for (size_t b = 0; b < w; ++b) {
                const std::uint8_t pos = FSubs[si * w + b];
                // Pads fill the end of a row, so the first one ends the sub-group.
                if (pos == Pad)
                    break;
                p = kivo::checkedMul(p,
                                     static_cast<BetCount>(std::max(FOrders[fixed + FCombos[g * w + pos]].options, 0)));
            }
            // Bankers with 2 options and chosen free lines with 3 and 1 make 3 * 1 * 2 = 6 bets.
            for (size_t l = 0; l < fixed; ++l)
                p = kivo::checkedMul(p, static_cast<BetCount>(std::max(FOrders[l].options, 0)));
            sum = kivo::checkedAdd(sum, p);
        }
    }
    FVoteCount = sum;
}

BetCount enumPassVote(const QString& passMode, const std::vector<PassLine>& lines)
{
    TPassVoteCalc calc;
    calc.PrepareVote(passMode, lines);
    calc.Execute();
    return calc.VoteCount();
}
