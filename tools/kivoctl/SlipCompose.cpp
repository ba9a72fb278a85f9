/*
 * Turns bet text into a filled and counted bet slip with no screen involved. parseContent reads
 * the whole text into a map keyed by match number, so a bad line throws before any cell is
 * selected. The constructor then marks the chosen cells, lets the matrix build the slip lines,
 * sets the banker flags on them and hands lines, modes and multiple to the scheme for counting.
 * check later asks that scheme for its verdict and reads the message from the prompter they share.
 */
#include "SlipCompose.h"

#include "DelimitedText.h"
#include "KivoException.h"

#include <QRegularExpression>

#include <map>

namespace {

struct ContentLine
{
    bool banker = false;
    // Positions in the game's title list, used unchanged as the matrix's column numbers.
    QList<int> columns;
};

// Bet lines in the bet-content line form ("1:[胜,平]/@5:[负]"), keyed by match number.
std::map<int, ContentLine> parseContent(const QString& content, const Game& lotto)
{
    // Captures the optional @, the digits and the text in the brackets: "@5:[负]" gives "@", "5"
    // and "负".
    static const QRegularExpression lineForm(QStringLiteral("^(@?)(\\d+):\\[(.*)\\]$"));
    std::map<int, ContentLine> lines;
    for (const QString& text : kivo::splitDelimitedText(content, u'/')) {
        const QRegularExpressionMatch m = lineForm.match(text.trimmed());
        if (!m.hasMatch())
            throw KivoException(
                QStringLiteral("bad bet line '%1' (expected ID:[title,...], @ for a banker)").arg(text));
        // toInt also fails on more digits than an int can hold, so such a number gets the same
        // range message.
        bool ok = false;
        const int id = m.captured(2).toInt(&ok);
        if (!ok || id < 1 || id > lotto.selectCount())
            throw KivoException(
                QStringLiteral("match number %1 outside 1..%2").arg(m.captured(2)).arg(lotto.selectCount()));
        if (lines.count(id) != 0)
            throw KivoException(QStringLiteral("match %1 appears twice").arg(id));
        ContentLine line;
        line.banker = !m.captured(1).isEmpty();
        // Empty parts are skipped: "[胜,,平]" gives two columns, while "[]" gives none and is
        // refused after the loop.
        for (const QString& title : m.captured(3).split(u',', Qt::SkipEmptyParts)) {
            const qsizetype col = lotto.titleList().indexOf(title.trimmed());
            if (col < 0)
                throw KivoException(QStringLiteral("unknown option title '%1' for game %2 (titles: %3)")
                                        .arg(title)
                                        .arg(lotto.lottoID())
                                        .arg(lotto.titleStr()));
            line.columns << static_cast<int>(col);
        }
        if (line.columns.isEmpty())
            throw KivoException(QStringLiteral("match %1 has no option").arg(id));
        lines.emplace(id, line);
    }
    return lines;
}

} // namespace

namespace kivoctl {

int SlipCompose::parseMultiple(const QString& text)
{
    bool ok = false;
    const int multiple = text.trimmed().toInt(&ok);
    // " 5 " gives 5; "0", "100" and "1.5" all throw.
    if (!ok || multiple < 1 || multiple > 99)
        throw KivoException(QStringLiteral("the multiple must be a whole number from 1 to 99, not '%1'").arg(text));
    return multiple;
}

SlipCompose::SlipCompose(int game, const QString& content, const QStringList& modes, int multiple)
    : m_logic(createSelectionMatrix(game))
{
    m_logic->init();
    const Game& game_ = *m_logic->lotto();
    const auto lines = parseContent(content, game_);
    // Match numbers start at 1 and matrix rows at 0, so match 5 goes to row 4.
    for (const auto& [id, line] : lines) {
        for (int col : line.columns)
            m_logic->setSelection(id - 1, col, 1);
    }
    m_logic->buildOrders(m_orders);
    // setSelection was told nothing of bankers, so each built line gets its flag by match number.
    // at() throws if a built line carries a number the text did not have.
    for (int i = 0; i < m_orders.count(); ++i)
        m_orders.items(i)->setFixed(lines.at(m_orders.items(i)->ID()).banker);
    m_logic->betPass()->getAvailableModes(m_offered);

    for (const QString& mode : modes) {
        if (!m_offered.contains(mode.trimmed()))
            throw KivoException(QStringLiteral("pass mode '%1' is not offered for this slip (offered: %2)")
                                    .arg(mode, m_offered.join(QStringLiteral(", "))));
    }
    // Checked modes in the slip's display order, which lists the offered modes last first.
    QStringList checked;
    // Walking the offered list rather than the request fixes the order and drops repeats: with A,
    // B, C offered and A, C, A asked for, checked becomes C, A.
    for (qsizetype i = m_offered.size() - 1; i >= 0; --i) {
        const QString& mode = m_offered.at(i);
        if (std::any_of(modes.begin(), modes.end(), [&mode](const QString& m) { return m.trimmed() == mode; }))
            checked << mode;
    }

    m_scheme = std::make_unique<BetScheme>(game_, m_prompter);
    m_scheme->setOrders(&m_orders);
    m_scheme->setCheckedModes(checked);
    m_scheme->setMultiple(multiple);
    // Runs after lines, modes and multiple are set, so that the totals read later reflect all
    // three.
    m_scheme->recount();
}

QString SlipCompose::check()
{
    // Without this, a message left by an earlier check could be returned for this one.
    m_prompter.clear();
    if (m_scheme->checkBetSlip())
        return QStringLiteral("ok");
    return m_prompter.lastText().isEmpty() ? QStringLiteral("no bets") : m_prompter.lastText();
}

} // namespace kivoctl
