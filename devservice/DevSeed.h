#pragma once

#include <QDateTime>
#include <QString>

class DevStore;

namespace dev {

inline constexpr int DemoMatchCount = 12;
// The demo match whose end of sale has passed (still marked on sale) and the one that is not on sale.
inline constexpr int DemoClosedMatch = 11;
inline constexpr int DemoStoppedMatch = 12;

// The demo issue number for a moment: "yyMM1".
QString demoIssue(const QDateTime& now);
// Replaces the schedules of the five games by one demo issue each, with times relative to now: the same
// twelve matches in every game, SP values per option of the game.
void seedDemoSchedule(DevStore& store, const QDateTime& now);
// Creates the user when the name is free (balance in fen) and returns its ID; an existing user is kept as it
// is.
qint64 ensureUser(DevStore& store, const QString& name, const QString& password, const QString& email,
                  qint64 balanceFen, const QDateTime& now);
// Moves some SP values of the matches on sale a few per cent up or down.
void driftSp(DevStore& store);

} // namespace dev
