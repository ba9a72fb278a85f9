#pragma once

#include "PrizeRule.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class Game;
class MatchList;
class SlipLines;

namespace kivo {

// One bet line as the prize range sees it.
struct PrizeLine
{
    // Number of chosen options, and the lowest and highest SP value among them (only they bound the prize).
    int options = 0;
    ExactDecimal lowest;
    ExactDecimal highest;
    bool fixed = false;
    // Every option of the game is chosen, so the match cannot end outside the line.
    bool alwaysHits = false;
};

// What a slip can win, in fen, after the return rate and the multiple.
struct PrizeRange
{
    // False when the slip has no bets; the figures are then 0.
    bool hasBets = false;
    BigInt minFen = 0;
    BigInt maxFen = 0;
};

// What a slip pays when exactly `hits` of its lines hit, in fen, after the return rate and the multiple: the
// least (0 when those hits may leave out a banker) and the most.
struct PrizeForHits
{
    int hits = 0;
    BigInt minFen = 0;
    BigInt maxFen = 0;
};

// The theoretical prize range of a slip under the modes as counted (BetScheme::memo(): "二关" and "三关"
// included), exact and without enumerating groups (see PrizeRange.cpp for the two formulas).
// Raises like PassCounter::count for a mode the lines cannot make.
PrizeRange prizeRange(const std::vector<PrizeLine>& lines, const QStringList& modes, const ExactDecimal& rate,
                      qint64 multiple);

// The prize per number of lines hit, from the fewest hits with which a bet can win to every line that can hit;
// empty without bets. Exact, without enumerating groups or outcomes, in O(lines x largest size) steps for all
// rows together. Raises like prizeRange.
std::vector<PrizeForHits> prizeByHits(const std::vector<PrizeLine>& lines, const QStringList& modes,
                                      const ExactDecimal& rate, qint64 multiple);

// The lines of a slip with the SP values of the schedule: match by ID, option by its title's column. Nothing
// when a chosen option has no SP value in the schedule.
std::optional<std::vector<PrizeLine>> prizeLines(const SlipLines& orders, const MatchList& schedule, const Game& lotto);

// "12.34 - 5,678.90元"; one figure when both are equal; empty without bets.
QString prizeRangeText(const PrizeRange& range);
// The same for one row of prizeByHits.
QString prizeForHitsText(const PrizeForHits& row);

} // namespace kivo
