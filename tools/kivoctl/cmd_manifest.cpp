/*
 * Builds the XML update manifest for a set of local files. The options are checked first, then
 * each FILE=DEST pair becomes an entry with the file's size, MD5 and download address. The
 * finished list is run through the updater's own planning step, and only a list that passes is
 * written out. Nothing is printed before that, so a failure leaves standard output empty.
 */
#include "Command.h"
#include "FileMd5.h"
#include "KivoException.h"
#include "UpdatePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>
#include <QXmlStreamWriter>
#include <limits>

namespace {

// manifest --base-url URL --new-ver V [--message TEXT] FILE=DEST...: the update manifest of the files, with
// their sizes and MD5, on standard output. Each file is fetched from URL/NAME.
int manifest(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args parsed(args,
                               {QStringLiteral("base-url"), QStringLiteral("new-ver"), QStringLiteral("message")});
    const QString baseUrl = parsed.option(QStringLiteral("base-url"));
    const QString version = parsed.option(QStringLiteral("new-ver"));
    if (baseUrl.isEmpty() || version.isEmpty() || parsed.positional().isEmpty())
        throw kivoctl::UsageError {QStringLiteral("--base-url, --new-ver and at least one FILE=DEST are needed")};
    const QUrl base(baseUrl);
    if (!base.isValid() || (base.scheme() != QStringLiteral("http") && base.scheme() != QStringLiteral("https")))
        throw kivoctl::UsageError {QStringLiteral("--base-url must be an http or https address")};
    bool number = false;
    // The C locale makes the test the same on every machine: "1.25" passes and "1,25" does not,
    // whatever the user's regional settings. The version is stored as typed, not as the parsed
    // number.
    QLocale::c().toDouble(version, &number);
    if (!number)
        throw kivoctl::UsageError {QStringLiteral("--new-ver must be a decimal number with '.'")};

    UpdateManifest list;
    list.NewVer = version;
    list.UpdateMessage = parsed.option(QStringLiteral("message"));
    QString prefix = baseUrl;
    // A slash is added before each name later, so all trailing ones go: "files//" and "files" both
    // lead to "files/a.dll".
    while (prefix.endsWith(u'/'))
        prefix.chop(1);
    for (const QString& item : parsed.positional()) {
        // Splits at the first =, so DEST may contain one but FILE may not. "a.dll=bin" has it at
        // 5, giving "a.dll" and "bin". The test below covers a missing = (-1), an empty FILE (0)
        // and an empty DEST (= in last place).
        const qsizetype eq = item.indexOf(u'=');
        if (eq <= 0 || eq == item.size() - 1)
            throw kivoctl::UsageError {QStringLiteral("'%1' is not FILE=DEST").arg(item)};
        const QFileInfo file(item.left(eq));
        // isFile is also false for a directory, which gets the same message.
        if (!file.isFile())
            throw KivoException(QStringLiteral("%1: no such file").arg(file.filePath()));
        // The updater keeps sizes in 32 bits.
        if (file.size() > std::numeric_limits<qint32>::max())
            throw KivoException(QStringLiteral("%1: larger than 2 GiB").arg(file.filePath()));
        ManifestFile entry;
        entry.FileName = file.fileName();
        // Only the last part of the path goes into the address: "build/a b.dll" is fetched as
        // "a%20b.dll" directly under the base. The encoding keeps characters such as a space or #
        // from changing the address; its result is plain ASCII, so fromLatin1 is enough.
        entry.Url = prefix + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(file.fileName()));
        entry.HashCode = kivoupdate::fileMd5Hex(file.filePath());
        entry.Filesize = file.size();
        entry.Caption = file.fileName();
        entry.DestDir = item.mid(eq + 1);
        list.items.append(entry);
    }
    // The updater refuses the whole update for one bad path; say so now rather than on the users' machines.
    QList<kivoupdate::PlannedFile> plan;
    // Only the verdict and the offending path are used; the plan itself is dropped. The temporary
    // folder merely fills both folder arguments, as the real ones are known only on the user's
    // machine.
    QString bad;
    if (!kivoupdate::planUpdate(list, QDir::tempPath(), QDir::tempPath(), plan, bad))
        throw KivoException(
            QStringLiteral("'%1' is not a relative path inside the program folder, or is named twice").arg(bad));

    QByteArray xml;
    // The writer escapes characters such as & and < in names and in the message, so they can be
    // passed in raw.
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KivoUpdate"));
    w.writeTextElement(QStringLiteral("NewVer"), list.NewVer);
    w.writeTextElement(QStringLiteral("UpdateMessage"), list.UpdateMessage);
    w.writeStartElement(QStringLiteral("UpdateFiles"));
    for (const ManifestFile& e : std::as_const(list.items)) {
        w.writeStartElement(QStringLiteral("File"));
        w.writeAttribute(QStringLiteral("FileName"), e.FileName);
        w.writeAttribute(QStringLiteral("Url"), e.Url);
        w.writeAttribute(QStringLiteral("HashCode"), e.HashCode);
        w.writeAttribute(QStringLiteral("Filesize"), QString::number(e.Filesize));
        w.writeAttribute(QStringLiteral("Caption"), e.Caption);
        w.writeAttribute(QStringLiteral("DestDir"), e.DestDir);
        w.writeEndElement();
    }
    // Closes UpdateFiles, then KivoUpdate; each File was closed inside the loop.
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    // The writer put UTF-8 into the byte array, so it is decoded as such before going to the text
    // stream.
    io.out << QString::fromUtf8(xml);
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("manifest"),
                 QStringLiteral("manifest --base-url URL --new-ver V [--message TEXT] FILE=DEST...\n"
                                "    write the update manifest of the files (size, MD5; fetched from URL/NAME)"),
                 manifest});
