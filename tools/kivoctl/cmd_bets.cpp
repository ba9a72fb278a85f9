/*
 * Counts a bet slip given on the command line and prints the result as one JSON object. runBets
 * checks the options, lets SlipCompose build and count the slip, then turns the scheme's totals
 * into a list of ready-made "name": value strings. With --schedule, prizeFields adds three more,
 * worked out from the same lines, modes and multiple. Output is written in one go at the end, so
 * an exception on the way leaves no partial JSON.
 */
#include "Command.h"
#include "JsonText.h"
#include "KivoException.h"
#include "MatchList.h"
#include "PrizeRange.h"
#include "SlipCompose.h"

#include <QFile>

namespace {

// "prize_min" and "prize_max" of the slip under the schedule's SP values (null without bets), and
// "prize_by_hits", the least and most per number of lines hit (empty without bets).
QStringList prizeFields(const kivoctl::Args& parsed, const SlipLines& orders, const BetScheme& scheme)
{
    // runBets calls this only when --schedule was given, so the option is present here.
    QFile file(parsed.option(QStringLiteral("schedule")));
    if (!file.open(QIODevice::ReadOnly))
        throw KivoException(QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString()));
    MatchList schedule;
    loadMatchList(file.readAll(), &schedule, kivo::classRef<MatchRow>());
    const QString rateText = parsed.option(QStringLiteral("return-rate"));
    const auto rate = kivo::returnRateFromConfig(rateText);
    if (!rate)
        throw KivoException(
            QStringLiteral("the return rate must be a plain decimal such as 0.65, not '%1'").arg(rateText));
    // Pairs the slip's lines with the SP values of the schedule. An empty result means that a
    // needed value was not found, and the command stops rather than print a prize based on part of
    // the slip.
    const auto lines = kivo::prizeLines(orders, schedule, scheme.lotto());
    if (!lines)
        throw KivoException(QStringLiteral("the schedule lacks a match or an SP value of a chosen option"));
    // The scheme's memo holds the checked modes joined by commas; the "modes" field is split from
    // it in the same way, so the prizes and the printed modes agree.
    const QStringList modes = scheme.memo().split(u',', Qt::SkipEmptyParts);
    const kivo::PrizeRange range = kivo::prizeRange(*lines, modes, *rate, scheme.multiple());
    // Amounts are counted in fen, a hundredth of a yuan, as big integers. They are printed as
    // quoted decimal text, so a JSON reader cannot round them; the null for a slip without bets
    // stays unquoted.
    const auto figure = [&range](const kivo::BigInt& fen) {
        return range.hasBets ? kivo::jsonQuote(kivo::fenToDecimalText(fen)) : QStringLiteral("null");
    };
    QStringList rows;
    // The first arg fills %1 with the hit count, and the two-string arg then fills %2 and %3
    // together.
    for (const kivo::PrizeForHits& row : kivo::prizeByHits(*lines, modes, *rate, scheme.multiple()))
        rows << QStringLiteral("{\"hits\": %1, \"min\": %2, \"max\": %3}")
                    .arg(row.hits)
                    .arg(kivo::jsonQuote(kivo::fenToDecimalText(row.minFen)),
                         kivo::jsonQuote(kivo::fenToDecimalText(row.maxFen)));
    // Each entry is a complete "name": value pair, the form that runBets joins with commas.
    return {QStringLiteral("\"prize_min\": ") + figure(range.minFen),
            QStringLiteral("\"prize_max\": ") + figure(range.maxFen),
            QStringLiteral("\"prize_by_hits\": [") + rows.join(QStringLiteral(", ")) + QLatin1Char(']')};
}

int runBets(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args,
                               {QStringLiteral("game"), QStringLiteral("multiple"), QStringLiteral("schedule"),
                                QStringLiteral("return-rate")});
    // A return rate is used only in prizeFields, so without a schedule it would have no effect; it
    // is refused instead of ignored.
    if (parsed.has(QStringLiteral("return-rate")) && !parsed.has(QStringLiteral("schedule")))
        throw kivoctl::UsageError {QStringLiteral("--return-rate needs --schedule")};
    if (!parsed.has(QStringLiteral("game")))
        throw kivoctl::UsageError {QStringLiteral("--game is required")};
    if (parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("CONTENT is required")};

    // A --game that is not a number is raised as bad input, not as a usage error. Whether a number
    // names a known game is left to SlipCompose.
    bool ok = false;
    const int game = parsed.option(QStringLiteral("game")).toInt(&ok);
    if (!ok)
        throw KivoException(QStringLiteral("not support Lottoid"));
    // parseMultiple holds the 1 to 99 rule, so it runs before the slip is built. Without the
    // option the text is "1".
    const int multiple
        = kivoctl::SlipCompose::parseMultiple(parsed.option(QStringLiteral("multiple"), QStringLiteral("1")));

    // The bet slip's road: selection matrix, rebuilt lines, banker flags, offered modes.
    kivoctl::SlipCompose slip(game, parsed.positional().first(), parsed.positional().mid(1), multiple);
    // These are references into slip, so slip has to outlive their use below.
    const SlipLines& orders = slip.orders();
    const BetScheme& scheme = slip.scheme();
    const QStringList& offered = slip.offered();
    // The verdict is only reported: a refused slip still prints its counts, with the message in
    // "check", and the command returns 0. Scripts have to read that field, not the exit status.
    const QString check = slip.check();

    // Counts and totals go in unquoted as JSON numbers; text goes through jsonQuote or
    // jsonStringArray.
    QStringList fields {
        QStringLiteral("\"lines\": %1").arg(orders.count()),
        QStringLiteral("\"bankers\": %1").arg(orders.fixedCount()),
        QStringLiteral("\"options\": ") + kivo::toString(scheme.optionTotal()),
        QStringLiteral("\"offered\": ") + kivo::jsonStringArray(offered),
        QStringLiteral("\"modes\": ") + kivo::jsonStringArray(scheme.memo().split(u',', Qt::SkipEmptyParts)),
        QStringLiteral("\"chips\": ") + kivo::toString(scheme.chips()),
        QStringLiteral("\"money\": ") + kivo::toString(scheme.orderMoney()),
        QStringLiteral("\"tickets\": ") + kivo::toString(scheme.ticketCount()),
        QStringLiteral("\"pre_end_minutes\": %1").arg(scheme.preEndMinutes()),
        QStringLiteral("\"bet_text\": ") + kivo::jsonQuote(scheme.buildBetText()),
        QStringLiteral("\"check\": ") + kivo::jsonQuote(check),
    };
    if (parsed.has(QStringLiteral("schedule")))
        fields += prizeFields(parsed, orders, scheme);
    io.out << "{\n  " << fields.join(QStringLiteral(",\n  ")) << "\n}\n";
    return 0;
}

} // namespace

// The braced Command contains commas, which the preprocessor takes as argument separators.
// KIVOCTL_COMMAND is variadic so that the pieces are put back together as one initializer.
KIVOCTL_COMMAND(
    {QStringLiteral("bets"),
     QStringLiteral("bets --game ID [--multiple N] CONTENT [MODE...]\n"
                    "    count a bet slip and print its bet as JSON; CONTENT is bet lines joined by \"/\",\n"
                    "    e.g. 1:[胜,平]/@5:[负]/7:[平] (\"@\" marks a banker), MODE... the checked pass modes in\n"
                    "    any order (each must be offered). pre_end_minutes is the bet's own rule: 15 when\n"
                    "    the amount per ticket is below 32 yuan, else 0, and 0 with no bets (no schedule needed)\n"
                    "bets ... --schedule FILE [--return-rate R]\n"
                    "    also \"prize_min\"/\"prize_max\": the theoretical prize range in yuan (two decimals, null\n"
                    "    without bets) under the SP values of the schedule stream FILE and return rate R (0.65),\n"
                    "    and \"prize_by_hits\": [{\"hits\": k, \"min\": ..., \"max\": ...}, ...], what the slip pays\n"
                    "    when exactly k lines hit, from the fewest that can win to all lines ([] without bets)"),
     runBets});
