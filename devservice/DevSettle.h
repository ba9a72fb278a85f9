#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class DevStore;

// Settlement of an issue: the match results are entered, every order of the issue is paid or closed, and
// each payment is a ledger movement. Settling an issue again pays nothing twice.
namespace dev {

// Setting: the share of the stakes paid back as prizes, a decimal text (0.65 when unset). It is the client
// configuration's ReturnRate, so the bet slip's prize range and the settlement agree.
inline const QString ReturnRateKey = QStringLiteral("config.ReturnRate");

struct MatchResult
{
    bool cancelled = false;
    int home = 0;
    int away = 0;
    // Half-time score; -1 when not given (only 半全场胜平负 needs it).
    int halfHome = -1;
    int halfAway = -1;

    QString text() const;
};

// "N=RESULT,..." with RESULT a full-time score "2:1", optionally followed by the half-time score in
// brackets "2:1(1:0)", or "*" for a cancelled match. Raises KivoException naming the bad item.
QMap<int, MatchResult> parseResults(const QString& text);

// Index of the winning option of a game for a result; memo is the match's memo ("让球-1" for the handicap of
// 让球胜平负). -1 when the result does not decide the game (半全场 without a half-time score).
int winningOption(int lottoId, const QString& memo, const MatchResult& result);

struct SettleSummary
{
    int orders = 0; // orders settled by this run
    int won = 0;
    int cancelled = 0;
    int alreadySettled = 0; // orders of the issue settled by an earlier run
    qint64 paidFen = 0;
};

// Settles every order of the issue (all games) in one transaction. Raises KivoException, changing nothing,
// when the issue is unknown, a result differs from one entered before, or an order's match has no result.
SettleSummary settleIssue(DevStore& store, const QString& issue, const QMap<int, MatchResult>& results, double now);

// devservice settle --db FILE --issue ISSUE --results N=RESULT,...
int settleMain(const QStringList& arguments);

} // namespace dev
