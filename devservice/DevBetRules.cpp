/*
 * Reads bet text and recounts what it buys: the bets, the tickets and the pre-end minutes follow
 * from the parsed lines and mode, not from figures sent beside them. parseBetContent() builds a
 * BetContent through parseLine(), checkMode() judges its mode against the game, and countBets()
 * and countTickets() then count it. The checks answer with an error code, empty for success.
 * Counting may throw KivoException instead, which the functions that take several contents turn
 * into nullopt or -1.
 */
#include "DevBetRules.h"

#include "BetPass.h"
#include "BetScheme.h"
#include "Games.h"
#include "KivoException.h"

#include <memory>
#include <set>

namespace dev {

namespace {

const QString ContentSeparator = QStringLiteral("；");

// Takes one "id:[options]" text with an optional leading @ for a banker. On false the line may be
// half filled, so callers must drop it.
bool parseLine(const Game& lotto, QString text, BetLine& line)
{
    line = BetLine {};
    if (text.startsWith(u'@')) {
        line.banker = true;
        text.remove(0, 1);
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || !text.endsWith(u']') || text.mid(colon + 1, 1) != QStringLiteral("["))
        return false;
    // Digits are tested one by one because toInt() would also take a sign or surrounding spaces;
    // toInt() is still needed to catch a number too large for an int.
    const QString number = text.left(colon);
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    line.id = number.toInt(&ok);
    if (!ok || line.id < 1 || line.id > lotto.selectCount())
        return false;
    // Three characters besides the number are no options: for "3:[胜,平]" the size is 7 and the
    // colon sits at 1, so mid(3, 3) gives "胜,平".
    const QString options = text.mid(colon + 2, text.size() - colon - 3);
    if (options.isEmpty())
        return false;
    line.titles = options.split(u',');
    // split() keeps empty pieces, so a stray comma yields an empty title that has to pass the
    // title list like the others.
    std::set<QString> seen;
    for (const QString& t : line.titles) {
        if (!lotto.titleList().contains(t) || !seen.insert(t).second)
            return false;
    }
    return true;
}

} // namespace

QStringList gameModes(int lottoId)
{
    std::unique_ptr<PassModeSet> set;
    switch (lottoId) {
    case GameIdHandicapResult:
        set = std::make_unique<HandicapResultPassModes>();
        break;
    case GameIdTotalGoals:
    case GameIdGoalsOverUnderOddEven:
    case GameIdHalfFullTime:
        set = std::make_unique<SixMatchPassModes>();
        break;
    case GameIdCorrectScore:
        set = std::make_unique<ThreeMatchPassModes>();
        break;
    // An unknown game gets an empty list, so a contains() test on it fails for whatever mode was
    // sent.
    default:
        return {};
    }
    return set->modes();
}

QString parseBetContent(const Game& lotto, const QString& content, BetContent& out)
{
    out = BetContent {};
    if (content.trimmed().isEmpty())
        return QStringLiteral("Bet303");
    // The last separator divides lines from mode; one at position 0 would leave no lines and is
    // refused.
    const qsizetype sep = content.lastIndexOf(ContentSeparator);
    if (sep <= 0)
        return QStringLiteral("Bet602");
    out.mode = content.mid(sep + ContentSeparator.size());
    if (out.mode.isEmpty())
        return QStringLiteral("Bet604");
    const QStringList lines = kivo::splitDelimitedText(content.left(sep), u'/');
    if (lines.isEmpty())
        return QStringLiteral("Bet602");
    // Ids start at 1, so 0 lets the first line pass. Demanding a strict rise refuses duplicates as
    // well as wrong order: 3, 5, 5 stops at the second 5.
    int previous = 0;
    for (const QString& text : lines) {
        BetLine line;
        if (!parseLine(lotto, text, line))
            return QStringLiteral("Bet603");
        if (line.id <= previous)
            return QStringLiteral("Bet602");
        previous = line.id;
        out.lines.push_back(line);
    }
    return {};
}

QString checkMode(const Game& lotto, const BetContent& content)
{
    const QString& mode = content.mode;
    int m = 0;
    try {
        m = passMatchCount(mode);
        // The count is dropped; the call is there for the exception it raises on a mode it cannot
        // count.
        passBetCount(mode);
    } catch (const KivoException&) {
        return QStringLiteral("Bet604");
    }
    const int total = static_cast<int>(content.lines.size());
    int fixed = 0;
    for (const BetLine& l : content.lines)
        fixed += l.banker ? 1 : 0;
    const bool oneTicket = mode == QStringLiteral("二关") || mode == QStringLiteral("三关");
    if (oneTicket) {
        // The bet slip sends these for 2串1/3串1 when one ticket carries every group.
        const int max = singleTicketMaxMatches(lotto.lottoID());
        if (lotto.lottoID() == GameIdCorrectScore)
            return QStringLiteral("Bet605");
        // This form takes no banker, at most max lines, and more lines than m: with m = 2, two
        // lines are refused and three pass.
        if (fixed > 0 || total > max || m >= total)
            return QStringLiteral("Bet606");
        return {};
    }
    if (!gameModes(lotto.lottoID()).contains(mode))
        return QStringLiteral("Bet605");
    if (total < m)
        return QStringLiteral("Bet606");
    // Bankers take up places in a pass, and at least one place must be left for another line: 2
    // bankers need an m of 3 or more.
    if (fixed > 0 && (m <= fixed || !mode.endsWith(QStringLiteral("串1"))))
        return QStringLiteral("Bet606");
    return {};
}

BetCount countBets(const BetContent& content)
{
    std::vector<PassLine> lines;
    lines.reserve(content.lines.size());
    for (const BetLine& l : content.lines)
        lines.push_back(PassLine {static_cast<int>(l.titles.size()), l.banker});
    return countPassBets(content.mode, lines);
}

QString parseUploadLine(const Game& lotto, const QString& line, const QList<int>& gameNos)
{
    const QStringList items = line.split(u'/');
    if (items.size() != gameNos.size())
        return QStringLiteral("Bet603");
    for (qsizetype i = 0; i < items.size(); ++i) {
        BetLine parsed;
        // Position matters: item i must name gameNos[i], so the same matches in another order
        // fail.
        if (!parseLine(lotto, items[i].trimmed(), parsed) || parsed.banker || parsed.titles.size() != 1
            || parsed.id != gameNos[i])
            return QStringLiteral("Bet603");
    }
    return {};
}

BetCount countTickets(const Game& lotto, const BetContent& content)
{
    const int lines = static_cast<int>(content.lines.size());
    int bankers = 0;
    for (const BetLine& l : content.lines)
        bankers += l.banker ? 1 : 0;
    const bool single = content.mode == QStringLiteral("单关") || content.mode == QStringLiteral("二关")
        || content.mode == QStringLiteral("三关");
    if (single && bankers == 0 && lines <= singleTicketMaxMatches(lotto.lottoID()))
        return 1;
    const int m = passMatchCount(content.mode);
    if (m == lines)
        return 1;
    if (m < bankers || m > lines)
        throw KivoException(QStringLiteral("%1 does not fit %2 lines").arg(content.mode).arg(lines));
    // Bankers are fixed, so the choice is among the other lines: 5 lines with 1 banker and m = 3
    // give C(4, 2) = 6. The test above keeps m - bankers from going negative.
    return kivo::binomial(lines - bankers, m - bankers);
}

std::optional<BetCount> countTickets(const Game& lotto, const QStringList& contents)
{
    // An empty list gives 0, which is distinct from nullopt for a content that cannot be read or
    // counted.
    BetCount tickets = 0;
    try {
        for (const QString& text : contents) {
            BetContent c;
            if (!parseBetContent(lotto, text, c).isEmpty())
                return std::nullopt;
            tickets = kivo::checkedAdd(tickets, countTickets(lotto, c));
        }
    } catch (const KivoException&) {
        return std::nullopt;
    }
    return tickets;
}

int expectedPreEndMinutes(const Game& lotto, const std::vector<BetContent>& contents, int multiple)
{
    if (contents.empty())
        return -1;
    const auto sameLines = [](const BetContent& a, const BetContent& b) {
        if (a.lines.size() != b.lines.size())
            return false;
        for (std::size_t i = 0; i < a.lines.size(); ++i)
            if (a.lines[i].id != b.lines[i].id || a.lines[i].titles != b.lines[i].titles
                || a.lines[i].banker != b.lines[i].banker)
                return false;
        return true;
    };
    BetCount bets = 0;
    BetCount tickets = 0;
    try {
        for (const BetContent& c : contents) {
            if (!sameLines(c, contents.front()))
                return -1;
            bets = kivo::checkedAdd(bets, countBets(c));
            tickets = kivo::checkedAdd(tickets, countTickets(lotto, c));
        }
        // The bet slip's rule: an average below 32 yuan a ticket closes the sale 15 minutes early.
        const BetCount money = kivo::checkedMul(kivo::checkedMul(bets, 2), static_cast<BetCount>(multiple));
        // 16 bets at multiple 1 on one ticket cost 32 yuan, which is not below 32, and give 0; 15
        // bets cost 30 and give 15.
        return money < kivo::checkedMul(tickets, 32) ? 15 : 0;
    } catch (const KivoException&) {
        return -1;
    }
}

} // namespace dev
