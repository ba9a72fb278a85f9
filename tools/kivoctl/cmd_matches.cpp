/*
 * Converts a match list between its stream form and JSON text on the command line. matches() takes
 * off the sub-command and hands the remaining arguments to decode() or encode(), and both read
 * their whole input with readFile() into a MatchList before writing that list in the other form. A
 * wrong argument count is thrown as UsageError, an input that cannot be opened as KivoException.
 */
#include "Command.h"
#include "KivoException.h"
#include "ListStream.h"
#include "MatchJson.h"
#include "MatchList.h"

#include <QFile>
#include <QSaveFile>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KivoException(QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

int decode(const QStringList& args, kivoctl::Io& io)
{
    if (args.size() != 1)
        throw kivoctl::UsageError {QStringLiteral("decode needs exactly one FILE")};
    MatchList list;
    loadMatchList(readFile(args[0]), &list, kivo::classRef<MatchRow>());
    io.out << QString::fromUtf8(kivo::matchListToJsonText(list));
    return 0;
}

int encode(const QStringList& args, kivoctl::Io&)
{
    if (args.size() != 2)
        throw kivoctl::UsageError {QStringLiteral("encode needs JSON and OUT")};
    MatchList list;
    kivo::matchListFromJsonText(readFile(args[0]), list);
    // The list is filled before OUT is opened, so an exception while reading or parsing the JSON
    // leaves an existing OUT as it was.
    ListStream(&list).saveToFile(args[1]);
    return 0;
}

int matches(const QStringList& args, kivoctl::Io& io)
{
    if (args.isEmpty())
        throw kivoctl::UsageError {QStringLiteral("missing sub-command")};
    const QString sub = args.first();
    if (sub == QStringLiteral("decode"))
        return decode(args.mid(1), io);
    if (sub == QStringLiteral("encode"))
        return encode(args.mid(1), io);
    throw kivoctl::UsageError {QStringLiteral("unknown sub-command '%1'").arg(sub)};
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("matches"),
                 QStringLiteral("matches decode FILE        print a schedule stream as JSON\n"
                                "matches encode JSON OUT    write a schedule stream from JSON"),
                 matches});
