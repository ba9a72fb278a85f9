#pragma once

#include <QList>
#include <QString>

// One file of the update manifest.
struct ManifestFile
{
    QString FileName; // name of the download in the updater's tmp folder
    QString Url;
    QString HashCode; // MD5 as hexadecimal text, any letter case
    qint64 Filesize = 0;
    QString Caption;
    QString DestDir; // path of the installed file, relative to the program folder
};

// The manifest: the files in fetch and install order, the message for the user and the newest version.
struct UpdateManifest
{
    QList<ManifestFile> items;
    QString NewVer;
    QString UpdateMessage;

    void clear()
    {
        items.clear();
        NewVer.clear();
        UpdateMessage.clear();
    }
};

namespace kivoupdate {

// Reads manifest text into list, replacing what it held. Text that is not well-formed XML, or has no
// document element, gives false, an empty list and the reason in error.
bool readManifest(const QByteArray& text, UpdateManifest& list, QString* error = nullptr);

// A version text as a decimal number with "." as separator; anything else counts as 0.
double versionNumber(const QString& text);

// The version test: an update exists when the manifest's version is above the client's.
bool isNewerVersion(const QString& newVer, const QString& clientVersion);

} // namespace kivoupdate
