#pragma once

#include "BetCount.h"

#include <QList>
#include <QString>
#include <vector>

class SlipLine;
class SlipLines;

// One bet line as the counting sees it: its number of chosen options and its banker flag.
struct PassLine
{
    int options = 0;
    bool fixed = false;
};

// M of a mode: 1 for a name containing "单关", 2 for "二关", 3 for "三关", else its leading decimal digits.
// A name without them (for example "单场比分") raises an EConvertError.
int passMatchCount(const QString& mode);
// N of a mode: 1 for "单关", "二关" and "三关", else its trailing decimal digits (EConvertError without them).
int passBetCount(const QString& mode);
// Sub-group sizes that make up a mode; empty for a name the table does not know.
QList<int> getPassSizes(const QString& mode);
// Commas in the option text plus 1; 0 for an empty text.
int orderOptionCount(const QString& orderMemo);
int orderOptionCount(const SlipLine& item);
std::vector<PassLine> passLines(const SlipLines& orders);

// Counts bets of any number of modes for one slip.
//
// A mode's count is the sum, over every group of M lines that holds all F bankers and every sub-group of each
// size s of the mode (bankers always included), of the product of the option counts. A set S of s - F free
// lines lies in C(T - s, M - s) groups, so the sum is
//     sum over s of  e_{s-F}(free option counts) * C(T - s, M - s) * (product of the bankers' option counts)
// with e_k the k-th elementary symmetric sum. The sums are computed once per slip and shared by every mode, so
// counting all modes of a 60-line slip takes microseconds instead of enumerating up to 10^13 groups.
// Arithmetic is exact 128-bit; an overflow raises "Bet count overflow".
class PassCounter
{
public:
    explicit PassCounter(std::vector<PassLine> lines);
    explicit PassCounter(const SlipLines& orders);

    // Raises for a mode without M (see passMatchCount) and, as the group count does, with
    // "nfixed must less than N,n Must Less than M" when M exceeds the lines or falls below the bankers.
    // A size smaller than the banker count has no sub-group holding every banker and adds nothing.
    BetCount count(const QString& mode);

    int total() const { return m_total; }
    int fixedCount() const { return m_fixed; }

private:
    void ensureSymmetricSums(int k);

    std::vector<int> m_free;
    std::vector<int> m_bankers;
    int m_total = 0;
    int m_fixed = 0;
    std::vector<BetCount> m_e; // e_0 .. e_K of the free lines' option counts
    bool m_haveBankerProduct = false;
    BetCount m_bankerProduct = 1;
};

// The bets one pass mode produces from the bet lines (see PassCounter::count).
BetCount countPassBets(const QString& PassMode, const SlipLines& orders);
void countPassBets(const QString& PassMode, const SlipLines& orders, BetCount& count);
BetCount countPassBets(const QString& PassMode, const std::vector<PassLine>& lines);

namespace kivo {
// Exact binomial coefficient; 0 when k < 0 or k > n.
BetCount binomial(int n, int k);
} // namespace kivo
