#pragma once

#include "BetPass.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// Counting by enumeration: every group of M lines, every sub-group of each size of the mode, materialised as
// byte rows. Exponential in the number of lines, so it only serves as the reference that the exact count is
// checked against on small slips.
class TBasePassvote
{
public:
    TBasePassvote() = default;
    virtual ~TBasePassvote() = default;
    TBasePassvote(const TBasePassvote&) = delete;
    TBasePassvote& operator=(const TBasePassvote&) = delete;

    // Copies the lines, bankers first (in reverse of their slip order), free lines in order.
    void PrepareVote(const QString& passMode, const std::vector<PassLine>& orders);
    void PrepareVote(const QString& passMode, const TovOrderList& orders);
    // Builds the groups and sub-groups, then Calc. Raises like the exact count for a mode without M or with M
    // above the lines or below the bankers.
    void Execute();

    // Refuses to materialise more rows than this (the reference is for small slips).
    static constexpr BetCount MaxRows = 5'000'000;

protected:
    virtual void Calc() = 0;

    std::vector<PassLine> FOrders;
    std::vector<std::uint8_t> FCombos; // rows of M - F free-line indexes
    std::vector<std::uint8_t> FSubs; // rows of positions within a group, padded with 255
    int FRowWidth = 0;
    size_t FComboCount = 0; // rows may be zero bytes wide (M = F), so the rows are counted
    size_t FSubCount = 0;
    int FTotal = 0;
    int FPassCount = 0;
    int FFixedCount = 0;
    QString FPassMode;

private:
    void BuildCombos(int n, int k);
    void BuildSubs(int width, const QString& passMode);
};

class TPassVoteCalc final : public TBasePassvote
{
public:
    BetCount VoteCount() const { return FVoteCount; }

protected:
    void Calc() override;

private:
    BetCount FVoteCount = 0;
};

// Enumerating count of one mode (same result as CalcPassVote, for cross-checks).
BetCount enumPassVote(const QString& passMode, const std::vector<PassLine>& lines);
