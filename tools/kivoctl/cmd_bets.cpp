#include "Command.h"
#include "JsonText.h"
#include "KivoException.h"
#include "SlipCompose.h"

namespace {

int runBets(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {QStringLiteral("game"), QStringLiteral("multiple")});
    if (!parsed.has(QStringLiteral("game")))
        throw kivoctl::UsageError {QStringLiteral("--game is required")};
    if (parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("CONTENT is required")};

    bool ok = false;
    const int game = parsed.option(QStringLiteral("game")).toInt(&ok);
    if (!ok)
        throw KivoException(QStringLiteral("not support Lottoid"));
    const int multiple
        = kivoctl::SlipCompose::parseMultiple(parsed.option(QStringLiteral("multiple"), QStringLiteral("1")));

    // The bet slip's road: selection matrix, rebuilt lines, banker flags, offered modes.
    kivoctl::SlipCompose slip(game, parsed.positional().first(), parsed.positional().mid(1), multiple);
    const TovOrderList& orders = slip.orders();
    const TovBetScheme& scheme = slip.scheme();
    const QStringList& offered = slip.offered();
    const QString check = slip.check();

    const QStringList fields {
        QStringLiteral("\"lines\": %1").arg(orders.Count()),
        QStringLiteral("\"bankers\": %1").arg(orders.FixedCount()),
        QStringLiteral("\"options\": ") + kivo::toString(scheme.optionTotal()),
        QStringLiteral("\"offered\": ") + kivo::jsonStringArray(offered),
        QStringLiteral("\"modes\": ") + kivo::jsonStringArray(scheme.memo().split(u',', Qt::SkipEmptyParts)),
        QStringLiteral("\"chips\": ") + kivo::toString(scheme.chips()),
        QStringLiteral("\"money\": ") + kivo::toString(scheme.orderMoney()),
        QStringLiteral("\"tickets\": ") + kivo::toString(scheme.ticketCount()),
        QStringLiteral("\"pre_end_minutes\": %1").arg(scheme.preEndMinutes()),
        QStringLiteral("\"bet_text\": ") + kivo::jsonQuote(scheme.BuildBetText()),
        QStringLiteral("\"check\": ") + kivo::jsonQuote(check),
    };
    io.out << "{\n  " << fields.join(QStringLiteral(",\n  ")) << "\n}\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND(
    {QStringLiteral("bets"),
     QStringLiteral("bets --game ID [--multiple N] CONTENT [MODE...]\n"
                    "    count a bet slip and print its bet as JSON; CONTENT is bet lines joined by \"/\",\n"
                    "    e.g. 1:[胜,平]/@5:[负]/7:[平] (\"@\" marks a banker), MODE... the checked pass modes in\n"
                    "    any order (each must be offered). pre_end_minutes is the bet's own rule: 15 when\n"
                    "    the amount per ticket is below 32 yuan, else 0, and 0 with no bets (no schedule needed)"),
     runBets});
