/*
 * Prints a settings file for the client with its three service addresses enciphered. All three
 * must be given; they are encrypted under one key and written to the common section. A further
 * section naming the key follows only when that key differs from the client's default.
 */
#include "AppConfig.h"
#include "AppSecrets.h"
#include "Command.h"
#include "ValueCipher.h"

namespace {

int iniTemplate(const QStringList& args, kivoctl::Io& io)
{
    const QString match = QStringLiteral("match-url");
    const QString main = QStringLiteral("main-url");
    const QString update = QStringLiteral("update-url");
    const QString keyOption = QStringLiteral("key");
    const kivoctl::Args parsed(args, {match, main, update, keyOption});
    if (!parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("unexpected argument '%1'").arg(parsed.positional().first())};
    for (const QString& name : {match, main, update}) {
        // option returns an empty string for a missing option, so this one test refuses both a
        // missing and a blank address.
        if (parsed.option(name).trimmed().isEmpty())
            throw kivoctl::UsageError {QStringLiteral("--%1 is required").arg(name)};
    }
    const QString defaultKey = AppSecrets().cipherKey;
    const QString key = parsed.option(keyOption, defaultKey);
    auto entry = [&](const QString& name, const QString& value) { return name + u'=' + value + u'\n'; };
    // The trimmed address is what gets enciphered, so stray spaces never reach the client.
    // Selector 0 is also the default of the cipher command, whose decrypt can therefore read these
    // values back without --selector.
    auto enciphered = [&](const QString& option) { return encryptValue(key, parsed.option(option).trimmed(), 0); };

    QString text = QStringLiteral("; KivoClient settings template: install next to the program\n[");
    text += kivo::ini::Common + QStringLiteral("]\n");
    text += entry(kivo::ini::MatchServiceAddress, enciphered(match));
    text += entry(kivo::ini::MainServiceAddress, enciphered(main));
    text += entry(kivo::ini::updateUrl, enciphered(update));
    text += entry(kivo::ini::Debug, QStringLiteral("False"));
    // Another cipher key only works when the client is told it too.
    if (key != defaultKey)
        text += u'[' + kivo::ProgramSection + QStringLiteral("]\n") + entry(QStringLiteral("CipherKey"), key);
    io.out << text;
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("ini-template"),
                 QStringLiteral("ini-template --match-url U --main-url U --update-url U [--key K]\n"
                                "    print the settings template shipped next to the client"),
                 iniTemplate});
