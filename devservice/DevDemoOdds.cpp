/*
 * Prices the options of a game from a match's expected goals. optionProbabilities goes through the
 * scores, asks winningOption which option each one wins and sums the Poisson weights;
 * spFromProbabilities turns such sums into prices within the game's limits. moveWithMoney returns
 * a shifted model to price again, and handicapFor reads the handicap off the same expected goals.
 * Nothing is kept between calls.
 */
#include "DevDemoOdds.h"

#include "DevSettle.h"
#include "Game.h"
#include "Games.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace dev {

namespace {

// Goals per team and half (and per team and match) beyond these carry no weight worth pricing.
constexpr int MaxHalfGoals = 9;
constexpr int MaxMatchGoals = 18;

// Each term comes from the one before, p(k+1) = p(k) * mean / (k+1), which avoids factorials: a
// mean of 1.4 starts 0.247, 0.345, 0.242. The tail beyond maxGoals is cut, so the sum is a little
// under 1.
std::vector<double> poisson(double mean, int maxGoals)
{
    std::vector<double> p(static_cast<size_t>(maxGoals) + 1);
    double term = std::exp(-mean);
    for (int k = 0; k <= maxGoals; ++k) {
        p[static_cast<size_t>(k)] = term;
        term *= mean / (k + 1);
    }
    return p;
}

} // namespace

QList<double> optionProbabilities(int lottoId, const QString& memo, const MatchModel& model)
{
    const int options = gameById(lottoId)->optionCount();
    QList<double> p(options, 0.0);
    double total = 0;
    MatchResult result;
    const auto add = [&](double weight) {
        const int option = winningOption(lottoId, memo, result);
        // A score that wins none of the options counts neither in p nor in total.
        if (option < 0 || option >= options)
            return;
        p[option] += weight;
        total += weight;
    };
    if (lottoId == GameIdHalfFullTime) {
        // Only 半全场 needs the half-time score: goals of each half are independent.
        const std::vector<double> home1 = poisson(model.homeGoals * FirstHalfShare, MaxHalfGoals);
        const std::vector<double> away1 = poisson(model.awayGoals * FirstHalfShare, MaxHalfGoals);
        const std::vector<double> home2 = poisson(model.homeGoals * (1 - FirstHalfShare), MaxHalfGoals);
        const std::vector<double> away2 = poisson(model.awayGoals * (1 - FirstHalfShare), MaxHalfGoals);
        for (int h1 = 0; h1 <= MaxHalfGoals; ++h1) {
            for (int a1 = 0; a1 <= MaxHalfGoals; ++a1) {
                const double half = home1[static_cast<size_t>(h1)] * away1[static_cast<size_t>(a1)];
                for (int h2 = 0; h2 <= MaxHalfGoals; ++h2) {
                    for (int a2 = 0; a2 <= MaxHalfGoals; ++a2) {
                        result = MatchResult {false, h1 + h2, a1 + a2, h1, a1};
                        add(half * home2[static_cast<size_t>(h2)] * away2[static_cast<size_t>(a2)]);
                    }
                }
            }
        }
    } else {
        // The sum of the halves' Poisson goals is the match's Poisson goals.
        const std::vector<double> home = poisson(model.homeGoals, MaxMatchGoals);
        const std::vector<double> away = poisson(model.awayGoals, MaxMatchGoals);
        for (int h = 0; h <= MaxMatchGoals; ++h) {
            for (int a = 0; a <= MaxMatchGoals; ++a) {
                // The half-time goals are set to -1, as this branch does not work them out.
                result = MatchResult {false, h, a, -1, -1};
                add(home[static_cast<size_t>(h)] * away[static_cast<size_t>(a)]);
            }
        }
    }
    // Dividing by the weight really counted makes the options add up to 1 again after the cut
    // tails and skipped scores.
    for (double& v : p)
        v /= total;
    return p;
}

double spCeiling(int lottoId)
{
    switch (lottoId) {
    case GameIdCorrectScore:
        return 500;
    case GameIdHalfFullTime:
        return 300;
    case GameIdHandicapResult:
    case GameIdTotalGoals:
    case GameIdGoalsOverUnderOddEven:
        return 100;
    default:
        return 0;
    }
}

QList<float> spFromProbabilities(const QList<double>& probabilities, double returnRate, int lottoId)
{
    const double ceiling = spCeiling(lottoId);
    QList<float> sp;
    sp.reserve(probabilities.size());
    for (const double p : probabilities) {
        // At a return rate of 0.89, p = 0.25 gives 3.56; p = 0.95 gives 0.94, which the floor
        // lifts to 1.01 when a game is named.
        double value = std::round(returnRate / p * 100.0) / 100.0;
        if (lottoId != 0) {
            value = std::max(value, SpFloor);
            if (ceiling > 0)
                value = std::min(value, ceiling);
        }
        sp << static_cast<float>(value);
    }
    return sp;
}

int handicapFor(const MatchModel& model)
{
    // Negative when the home side is the stronger: 2.6 against 0.9 differs by 1.7, which rounds to
    // 2 and gives -2.
    return std::clamp(-static_cast<int>(std::lround(model.homeGoals - model.awayGoals)), -3, 2);
}

MatchModel moveWithMoney(const MatchModel& model, double homeShare, double size)
{
    // Stakes on the home side shorten it: its expected goals grow and the other side's shrink, by at most size.
    const double lean = (homeShare - 0.5) * 2 * size;
    MatchModel moved;
    moved.homeGoals = std::clamp(model.homeGoals * std::exp(lean), 0.3, 4.0);
    moved.awayGoals = std::clamp(model.awayGoals * std::exp(-lean), 0.3, 4.0);
    return moved;
}

} // namespace dev
