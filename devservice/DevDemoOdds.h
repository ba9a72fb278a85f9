#pragma once

#include <QList>
#include <QString>

// Prices for the demo schedule: every game of a match is priced from one model of the match (independent Poisson
// goals per team and half), so that the five games agree with each other as a bookmaker's would.
namespace dev {

struct MatchModel
{
    double homeGoals = 1.4; // expected goals of the home team over the whole match
    double awayGoals = 1.1;
};

// Share of the goals expected before half time.
inline constexpr double FirstHalfShare = 0.45;

// Probability of each option of a game (in the game's option order) for the match; memo carries the handicap of
// 让球胜平负 ("让球-1"). The options of a game add up to 1.
QList<double> optionProbabilities(int lottoId, const QString& memo, const MatchModel& model);

// The least SP a demo price shows: a winning bet always returns more than its stake, as real pools guarantee.
inline constexpr double SpFloor = 1.01;
// The most SP a demo price of the game shows (the long shots of the scores and 半全场 are capped as real markets
// cap them; 0: no cap).
double spCeiling(int lottoId);

// SP value of each option: returnRate / p, to two decimals, kept within SpFloor and the game's ceiling (none for
// game 0).
QList<float> spFromProbabilities(const QList<double>& probabilities, double returnRate, int lottoId = 0);

// The demo's handicap for 让球胜平负: the favourite gives about a goal per goal of difference in expectation.
int handicapFor(const MatchModel& model);

// Money coming in: the model moves a little towards the side the stakes back (seed: the step's randomness).
MatchModel moveWithMoney(const MatchModel& model, double homeShare, double size);

} // namespace dev
