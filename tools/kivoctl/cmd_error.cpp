/*
 * Looks up the client's message for one server code and prints it; the argument is passed on as
 * typed, without option parsing.
 */
#include "Command.h"
#include "ErrorMessages.h"

namespace {

int error(const QStringList& args, kivoctl::Io& io)
{
    if (args.size() != 1)
        throw kivoctl::UsageError {QStringLiteral("error needs exactly one CODE")};
    io.out << errorMessage(args.first()) << "\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("error"),
                 QStringLiteral("error CODE    print the message the client shows for a server code"), error});
