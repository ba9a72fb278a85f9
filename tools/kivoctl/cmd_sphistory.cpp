/*
 * Prints recorded SP values as nested JSON: matches, their options, and for an option its values
 * with their times. runSpHistory() checks the arguments, reads the rows through the optional
 * filters and goes over them once, collecting text in three lists where points feed options and
 * options feed matches. The grouping compares neighbouring rows only, so it depends on the rows
 * being sorted; a key that turned up again later would open a second group.
 */
#include "Command.h"
#include "Game.h"
#include "JsonText.h"
#include "KivoException.h"
#include "SpHistoryStore.h"

#include <QDateTime>

#include <charconv>

namespace {

// Gives the shortest text that reads back as the same double, whatever the locale: 1.85 becomes
// 1.85, with a point and no trailing digits. to_chars() writes no terminator, so the length is
// taken from result.ptr.
QString numberText(double value)
{
    char text[32] = {};
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    return QString::fromLatin1(text, result.ptr - text);
}

QString optionTitle(int gameId, int option)
{
    try {
        const Game* lotto = gameById(gameId);
        // The range is tested before titles() is called, so a stored option number outside the
        // game's list gives an empty title. An unknown game reaches the same result through the
        // exception.
        if (option >= 0 && option < lotto->optionCount())
            return lotto->titles(option);
    } catch (const KivoException&) {
        // A game this program does not know still lists its values.
    }
    return QString();
}

// Times are formatted in UTC, so the output does not depend on the machine's time zone: seenAtMs 0
// gives 1970-01-01T00:00:00.000Z.
QString pointText(const SpHistoryRow& row)
{
    return QStringLiteral("{\"time\": %1, \"sp\": %2}")
        .arg(kivo::jsonQuote(QDateTime::fromMSecsSinceEpoch(row.seenAtMs, Qt::UTC)
                                 .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))),
             numberText(row.sp));
}

int runSpHistory(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {QStringLiteral("db"), QStringLiteral("issue"), QStringLiteral("match")});
    if (!parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("unexpected argument '%1'").arg(parsed.positional().first())};
    if (!parsed.has(QStringLiteral("db")))
        throw kivoctl::UsageError {QStringLiteral("--db is required")};
    // Both filters stay unset when their option is absent, which lets readRows() tell "no filter"
    // from a given value.
    std::optional<QString> issue;
    if (parsed.has(QStringLiteral("issue")))
        issue = parsed.option(QStringLiteral("issue"));
    std::optional<int> match;
    if (parsed.has(QStringLiteral("match"))) {
        bool ok = false;
        match = parsed.option(QStringLiteral("match")).toInt(&ok);
        if (!ok || *match < 1)
            throw kivoctl::UsageError {QStringLiteral("--match needs a match number")};
    }
    const QList<SpHistoryRow> rows = SpHistoryStore::readRows(parsed.option(QStringLiteral("db")), issue, match);

    // Rows come ordered by game, issue, match, option and time: each change of key closes a group.
    QStringList matches;
    QStringList options;
    QStringList points;
    // Title and values go into one arg() call, so a percent sign with a digit in the title is not
    // taken for a place marker. The points are cleared afterwards for the next option.
    const auto closeOption = [&](const SpHistoryRow& row) {
        options << QStringLiteral("{\"option\": %1, \"title\": %2, \"values\": [%3]}")
                       .arg(row.option)
                       .arg(kivo::jsonQuote(optionTitle(row.gameId, row.option)), points.join(QStringLiteral(", ")));
        points.clear();
    };
    const auto closeMatch = [&](const SpHistoryRow& row) {
        matches << QStringLiteral("    {\"game\": %1, \"issue\": %2, \"match\": %3, \"options\": [\n      %4\n    ]}")
                       .arg(row.gameId)
                       .arg(kivo::jsonQuote(row.issue))
                       .arg(row.matchNo)
                       .arg(options.join(QStringLiteral(",\n      ")));
        options.clear();
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const SpHistoryRow& row = rows.at(i);
        points << pointText(row);
        const bool last = i + 1 == rows.size();
        const SpHistoryRow* next = last ? nullptr : &rows.at(i + 1);
        const bool sameMatch
            = next && next->gameId == row.gameId && next->issue == row.issue && next->matchNo == row.matchNo;
        // next is null on the last row, but then sameMatch is false and next is not followed. The
        // option is closed before the match, otherwise the match would lack its last option. With
        // options 0, 0, 1 in a single match, the second row closes option 0 with two points, and
        // the third closes option 1 and then the match.
        if (!sameMatch || next->option != row.option)
            closeOption(row);
        if (!sameMatch)
            closeMatch(row);
    }
    if (matches.isEmpty())
        io.out << "{\n  \"matches\": []\n}\n";
    else
        io.out << "{\n  \"matches\": [\n" << matches.join(QStringLiteral(",\n")) << "\n  ]\n}\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(
    {QStringLiteral("sp-history"),
     QStringLiteral(
         "sp-history --db FILE [--issue I] [--match N]\n"
         "    print the SP values a client recorded, ordered by game, issue, match, option and time, as JSON"),
     runSpHistory});
