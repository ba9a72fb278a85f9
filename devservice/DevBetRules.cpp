#include "DevBetRules.h"

#include "BetPass.h"
#include "BetScheme.h"
#include "Games.h"
#include "Prompter.h"

#include <memory>
#include <set>

namespace dev {

namespace {

const QString ContentSeparator = QStringLiteral("；");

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
    const QString number = text.left(colon);
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return false;
    bool ok = false;
    line.id = number.toInt(&ok);
    if (!ok || line.id < 1 || line.id > lotto.selectCount())
        return false;
    const QString options = text.mid(colon + 2, text.size() - colon - 3);
    if (options.isEmpty())
        return false;
    line.titles = options.split(u',');
    std::set<QString> seen;
    for (const QString& t : line.titles) {
        if (!lotto.titleList().contains(t) || !seen.insert(t).second)
            return false;
    }
    return true;
}

class SilentPrompter final : public IPrompter
{
public:
    void showInfo(const QString&) override { }
    void showWarning(const QString&) override { }
    void showError(const QString&) override { }
    bool askYesNo(const QString&) override { return false; }
};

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
    const qsizetype sep = content.lastIndexOf(ContentSeparator);
    if (sep <= 0)
        return QStringLiteral("Bet602");
    out.mode = content.mid(sep + ContentSeparator.size());
    if (out.mode.isEmpty())
        return QStringLiteral("Bet604");
    const QStringList lines = kivo::splitDelimitedText(content.left(sep), u'/');
    if (lines.isEmpty())
        return QStringLiteral("Bet602");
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
        if (fixed > 0 || total > max || m >= total)
            return QStringLiteral("Bet606");
        return {};
    }
    if (!gameModes(lotto.lottoID()).contains(mode))
        return QStringLiteral("Bet605");
    if (total < m)
        return QStringLiteral("Bet606");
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
        if (!parseLine(lotto, items[i].trimmed(), parsed) || parsed.banker || parsed.titles.size() != 1
            || parsed.id != gameNos[i])
            return QStringLiteral("Bet603");
    }
    return {};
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
    QStringList modes;
    for (const BetContent& c : contents) {
        if (!sameLines(c, contents.front()))
            return -1;
        modes << c.mode;
    }
    SlipLines orders;
    for (const BetLine& l : contents.front().lines) {
        auto item = std::make_unique<SlipLine>();
        item->setID(l.id);
        item->setOrderMemo(l.titles.join(u','));
        item->setFixed(l.banker);
        orders.add(std::move(item));
    }
    SilentPrompter prompter;
    BetScheme scheme(lotto, prompter);
    scheme.setOrders(&orders);
    scheme.setCheckedModes(modes);
    scheme.setMultiple(multiple);
    scheme.recount();
    return scheme.preEndMinutes();
}

} // namespace dev
