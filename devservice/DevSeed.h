#pragma once

#include <QDateTime>
#include <QString>

class DevStore;

namespace dev {

inline constexpr int DemoMatchCount = 12;
// The most matches a demo issue may have (--matches).
inline constexpr int MaxDemoMatches = 99;
// The demo match whose end of sale has passed (still marked on sale) and the one that is not on sale.
inline constexpr int DemoClosedMatch = 11;
inline constexpr int DemoStoppedMatch = 12;

// The demo issue number for a moment: "yyMM1".
QString demoIssue(const QDateTime& now);
// Replaces the schedules of the five games by one demo issue each, with times relative to now: the same
// matches (1 to MaxDemoMatches of them) in every game. Each match has one model of its goals (table
// demo_match_models) from which every game's SP values are priced at the configured return rate.
void seedDemoSchedule(DevStore& store, const QDateTime& now, int matchCount = DemoMatchCount);
// Creates the user when the name is free (balance in fen) and returns its ID; an existing user is kept as it
// is.
qint64 ensureUser(DevStore& store, const QString& name, const QString& password, const QString& email,
                  qint64 balanceFen, const QDateTime& now);
// Money coming in: about a third of the matches on sale move. A demo match's model leans towards the side backed
// and all its games are priced again; any other match's stakes shift towards some options, whose SP fall while
// the others rise, at the same return.
void driftSp(DevStore& store);

} // namespace dev
