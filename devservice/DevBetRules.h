#pragma once

#include "BetCount.h"

#include <QString>
#include <QStringList>
#include <optional>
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

// The tickets of one content, by its mode as sent: 1 for "单关", "二关" or "三关" when there is no banker and the
// lines fit one ticket of the game (44: 15; 45, 46, 48: 6; 47: 3), 1 when M is the number of lines, else
// C(lines - bankers, M - bankers). Raises KivoException for a mode without M or a count beyond 128 bits.
BetCount countTickets(const Game& lotto, const BetContent& content);
// "The ticket count" of a bet: the sum of its contents' tickets; empty when a content does not read.
std::optional<BetCount> countTickets(const Game& lotto, const QStringList& contents);

// Minutes before end of sale the bet slip computes for these contents and multiple: 15 when the money (bets x
// 2 x multiple) is below 32 yuan a ticket (countTickets), else 0; -1 when the contents do not share one set of
// lines (nothing to compare with).
int expectedPreEndMinutes(const Game& lotto, const std::vector<BetContent>& contents, int multiple);

} // namespace dev
