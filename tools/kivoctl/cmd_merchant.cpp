/*
 * Builds and reads the text of a merchant key file. make() turns a whole number into that text on
 * standard output, read() turns a file back into the number, and both get their key from
 * merchantKey(), so one --key value works in both directions. merchant() chooses between them by
 * its first argument.
 */
#include "AppSecrets.h"
#include "Command.h"
#include "KivoException.h"
#include "MerchantFile.h"
#include "TextCodec.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

QByteArray merchantKey(const kivoctl::Args& parsed)
{
    return kivo::toGbk(parsed.option(QStringLiteral("key"), AppSecrets().merchantFileKey));
}

int make(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {QStringLiteral("key")});
    if (parsed.positional().size() != 1)
        throw kivoctl::UsageError {QStringLiteral("make needs exactly one ID")};
    bool ok = false;
    // The whole text must be a decimal number within 64 bits: "12x" clears ok and is refused
    // rather than read as 12.
    const qint64 id = parsed.positional().first().toLongLong(&ok);
    if (!ok)
        throw KivoException(QStringLiteral("'%1' is not a whole number").arg(parsed.positional().first()));
    QByteArray lead(8, '\0');
    // generate() overwrites elements that already exist, so the array needs its eight bytes
    // beforehand.
    QRandomGenerator::system()->generate(lead.begin(), lead.end());
    io.out << QString::fromLatin1(kivo::makeKeyDat(id, merchantKey(parsed), lead)) << "\n";
    return 0;
}

int read(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args, {QStringLiteral("key")});
    if (parsed.positional().size() != 1)
        throw kivoctl::UsageError {QStringLiteral("read needs exactly one FILE")};
    QFile file(parsed.positional().first());
    // -1 is printed, with exit code 0, when the file does not exist; a file that exists but cannot
    // be opened is an error instead.
    qint64 id = -1;
    // No file means no merchant, as for the client.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw KivoException(QStringLiteral("cannot open %1: %2").arg(file.fileName(), file.errorString()));
        // At most KeyDatLength bytes are taken, so whatever follows them in the file, such as a
        // final line break, is not passed on.
        id = kivo::merchantIdFromKeyDat(file.read(kivo::KeyDatLength), merchantKey(parsed));
    }
    io.out << id << "\n";
    return 0;
}

int merchant(const QStringList& args, kivoctl::Io& io)
{
    if (args.isEmpty())
        throw kivoctl::UsageError {QStringLiteral("missing sub-command")};
    const QString sub = args.first();
    if (sub == QStringLiteral("make"))
        return make(args.mid(1), io);
    if (sub == QStringLiteral("read"))
        return read(args.mid(1), io);
    throw kivoctl::UsageError {QStringLiteral("unknown sub-command '%1'").arg(sub)};
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("merchant"),
                 QStringLiteral("merchant make [--key K] ID     print the text of a Key.Dat for a merchant\n"
                                "merchant read [--key K] FILE   print the merchant of a Key.Dat (-1 for none)"),
                 merchant});
