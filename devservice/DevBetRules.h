#pragma once

#include "BetCount.h"

#include <QString>
#include <QStringList>
#include <vector>

class Game;

// The server's own reading and recount of bets: the bet content text, the pass modes of each game and the
// upload lines. Every function answers with the refusal code of the error table, or an empty text.
namespace dev {

struct BetLine
{
    int id = 0;
    QStringList titles;
    bool banker = false;
};

struct BetContent
{
    std::vector<BetLine> lines;
    QString mode;
};

// Every pass mode the game sells (its mode set), without the one-ticket forms "二关" and "三关".
QStringList gameModes(int lottoId);

// "3:[胜,平]/@5:[负]；2串1": lines in ascending match order, each option a title of the game, at most once.
QString parseBetContent(const Game& lotto, const QString& content, BetContent& out);
// The mode is one the game sells (or the one-ticket form of 2串1/3串1 where the bet slip would send it) and
// fits the lines: at least M lines, with bankers only M串1 with M above the banker count.
QString checkMode(const Game& lotto, const BetContent& content);
// Number of bets of a content (exact).
BetCount countBets(const BetContent& content);

// One upload line "5:[胜]/12:[负]": exactly the given matches in that order, one option each.
QString parseUploadLine(const Game& lotto, const QString& line, const QList<int>& gameNos);

// Minutes before end of sale the bet slip computes for these contents, multiple and money (the rule of the
// bet slip: 15 when the average per ticket is below 32 yuan, else 0); -1 when the contents do not share one
// set of lines (nothing to compare with).
int expectedPreEndMinutes(const Game& lotto, const std::vector<BetContent>& contents, int multiple);

} // namespace dev
