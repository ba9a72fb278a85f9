#pragma once

#include <QDateTime>
#include <QString>

class DevStore;

namespace dev {

inline constexpr int DemoMatchCount = 12;
// The most matches a demo issue may have (--matches): an issue has at most 60 matches, the most a game's
// selection holds and a bet may name.
inline constexpr int MaxDemoMatches = 60;
// The demo match whose end of sale has passed (still marked on sale) and the one that is not on sale.
inline constexpr int DemoClosedMatch = 11;
inline constexpr int DemoStoppedMatch = 12;

// The demo issue of a month with its number: "yyMM1", "yyMM2", ...
QString demoIssue(const QDateTime& now, int number = 1);
// Gives every game that has no issue on sale one new demo issue (the same for all, the month's next free
// number), with times relative to now: the same matches (1 to MaxDemoMatches of them, KivoException
// otherwise) in every game. Existing issues and their matches are never changed. Each match has one model of
// its goals (table demo_match_models) from which every game's SP values are priced at the configured return
// rate.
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
