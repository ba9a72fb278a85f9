/*
 * Enciphers or deciphers a single value with the client's own cipher functions and prints the
 * result on one line. The first word picks the direction, and the rest is parsed for the key, the
 * selector and the one text to work on. To read a value back, decrypt needs the key and selector
 * it was enciphered with.
 */
#include "AppSecrets.h"
#include "Command.h"
#include "KivoException.h"
#include "ValueCipher.h"

namespace {

// Text that is not a number is a usage error, while a number above 2 is bad input: "abc" raises
// UsageError and "3" raises KivoException.
quint8 selectorOption(const kivoctl::Args& parsed)
{
    bool ok = false;
    const uint selector = parsed.option(QStringLiteral("selector"), QStringLiteral("0")).toUInt(&ok);
    if (!ok)
        throw kivoctl::UsageError {QStringLiteral("--selector needs a number")};
    // The client's cipher gives nothing for other selectors; a distributor wants to hear about it instead.
    if (selector > 2)
        throw KivoException(QStringLiteral("selector must be 0 (128-bit), 1 (192-bit) or 2 (256-bit)"));
    // The check above leaves only 0 to 2, so the narrowing loses nothing.
    return static_cast<quint8>(selector);
}

int cipher(const QStringList& args, kivoctl::Io& io)
{
    if (args.isEmpty())
        throw kivoctl::UsageError {QStringLiteral("missing sub-command")};
    const QString sub = args.first();
    const bool encrypt = sub == QStringLiteral("encrypt");
    if (!encrypt && sub != QStringLiteral("decrypt"))
        throw kivoctl::UsageError {QStringLiteral("unknown sub-command '%1'").arg(sub)};
    // The sub-command is cut off first; otherwise it would count as a positional word and break
    // the exactly-one test.
    const kivoctl::Args parsed(args.mid(1), {QStringLiteral("selector"), QStringLiteral("key")});
    if (parsed.positional().size() != 1)
        throw kivoctl::UsageError {encrypt ? QStringLiteral("encrypt needs exactly one TEXT")
                                           : QStringLiteral("decrypt needs exactly one TOKEN")};
    const quint8 selector = selectorOption(parsed);
    const QString key = parsed.option(QStringLiteral("key"), AppSecrets().cipherKey);
    const QString input = parsed.positional().first();
    io.out << (encrypt ? encryptValue(key, input, selector) : decryptValue(key, input, selector)) << "\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("cipher"),
                 QStringLiteral("cipher encrypt [--selector N] [--key K] TEXT   encipher a value (default key "
                                "of the client, selector 0)\n"
                                "cipher decrypt [--selector N] [--key K] TOKEN  decipher a value"),
                 cipher});
