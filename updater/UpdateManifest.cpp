#include "UpdateManifest.h"

#include <QLocale>
#include <QXmlStreamReader>
#include <QtNumeric>

namespace {

// Attribute values of an entry; absent ones are empty. Names match exactly.
void readEntry(QXmlStreamReader& xml, ManifestFile& item)
{
    const QXmlStreamAttributes a = xml.attributes();
    item.Caption = a.value(QStringLiteral("Caption")).toString();
    item.DestDir = a.value(QStringLiteral("DestDir")).toString();
    item.FileName = a.value(QStringLiteral("FileName")).toString();
    bool ok = false;
    const qint64 size = a.value(QStringLiteral("Filesize")).trimmed().toLongLong(&ok);
    // A size that is not a count of bytes only feeds the progress bars; 0 keeps them sane.
    item.Filesize = ok && size > 0 ? size : 0;
    item.HashCode = a.value(QStringLiteral("HashCode")).toString();
    item.Url = a.value(QStringLiteral("Url")).toString();
}

} // namespace

bool kivoupdate::readManifest(const QByteArray& text, UpdateManifest& list, QString* error)
{
    list.clear();
    UpdateManifest read;
    QXmlStreamReader xml(text);
    // No entity expansion beyond the predefined ones: a manifest cannot make us read files or blow up.
    bool haveRoot = false;
    bool haveFiles = false;
    bool haveMessage = false;
    bool haveVersion = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (haveRoot) {
            // A second document element is not well-formed; the reader reports it below.
            xml.skipCurrentElement();
            continue;
        }
        haveRoot = true;
        // The document element's children.
        while (xml.readNextStartElement()) {
            const QStringView name = xml.name();
            if (name == QStringLiteral("UpdateFiles") && !haveFiles) {
                haveFiles = true;
                while (xml.readNextStartElement()) {
                    ManifestFile item;
                    readEntry(xml, item);
                    read.items.append(item);
                    xml.skipCurrentElement();
                }
            } else if (name == QStringLiteral("UpdateMessage") && !haveMessage) {
                haveMessage = true;
                read.UpdateMessage = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else if (name == QStringLiteral("NewVer") && !haveVersion) {
                haveVersion = true;
                read.NewVer = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError() || !haveRoot) {
        if (error)
            *error = xml.hasError() ? xml.errorString() : QStringLiteral("no document element");
        return false;
    }
    list = std::move(read);
    return true;
}

double kivoupdate::versionNumber(const QString& text)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    return ok && qIsFinite(value) ? value : 0.0;
}

bool kivoupdate::isNewerVersion(const QString& newVer, const QString& clientVersion)
{
    return versionNumber(newVer) > versionNumber(clientVersion);
}
