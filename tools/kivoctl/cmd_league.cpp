/*
 * Prints the colour of one league's cell, passing the name on exactly as typed, without trimming
 * or option parsing.
 */
#include "Command.h"
#include "LeagueColors.h"

namespace {

int league(const QStringList& args, kivoctl::Io& io)
{
    if (args.size() != 1)
        throw kivoctl::UsageError {QStringLiteral("league needs exactly one NAME")};
    io.out << kivo::leagueColorName(args.first()) << "\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("league"),
                 QStringLiteral("league NAME   print the colour of a league's cell as #RRGGBB"), league});
