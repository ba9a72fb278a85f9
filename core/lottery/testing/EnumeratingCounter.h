#pragma once

#include "BetPass.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

// Counting by enumeration: every group of M lines, every sub-group of each size of the mode, materialised as
// byte rows. Exponential in the number of lines, so it only serves as the reference that the exact count is
// checked against on small slips.
class EnumeratingCounter
{
public:
    EnumeratingCounter() = default;
    virtual ~EnumeratingCounter() = default;
    EnumeratingCounter(const EnumeratingCounter&) = delete;
    EnumeratingCounter& operator=(const EnumeratingCounter&) = delete;

    // Copies the lines, bankers first (in reverse of their slip order), free lines in order.
    void prepareVote(const QString& passMode, const std::vector<PassLine>& orders);
    void prepareVote(const QString& passMode, const SlipLines& orders);
    // Builds the groups and sub-groups, then Calc. Raises like the exact count for a mode without M or with M
    // above the lines or below the bankers.
    void execute();

    // Refuses to materialise more rows than this (the reference is for small slips).
    static constexpr BetCount MaxRows = 5'000'000;

protected:
    virtual void calc() = 0;

    std::vector<PassLine> m_orders;
    std::vector<std::uint8_t> m_combos; // rows of M - F free-line indexes
    std::vector<std::uint8_t> m_subs; // rows of positions within a group, padded with 255
    int m_rowWidth = 0;
    size_t m_comboCount = 0; // rows may be zero bytes wide (M = F), so the rows are counted
    size_t m_subCount = 0;
    int m_total = 0;
    int m_passCount = 0;
    int m_fixedCount = 0;
    QString m_passMode;

private:
    void buildCombos(int n, int k);
    void buildSubs(int width, const QString& passMode);
};

class EnumeratingPassCounter final : public EnumeratingCounter
{
public:
    BetCount voteCount() const { return m_voteCount; }

protected:
    void calc() override;

private:
    BetCount m_voteCount = 0;
};

// Enumerating count of one mode (same result as countPassBets, for cross-checks).
BetCount enumeratePassBets(const QString& passMode, const std::vector<PassLine>& lines);
