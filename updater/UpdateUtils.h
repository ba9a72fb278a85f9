#pragma once

#include "UpdatePaths.h"

#include <QString>
#include <functional>

namespace kivoupdate {

// "1023B", "1.00KB", "1.00MB", "1.00GB": two decimals with the user's decimal separator above 1023 bytes.
QString FormatSize(qint64 n);

// A share of a maximum in whole per cent, 0 for a maximum of 0 (unknown length, sizes all 0), at most 100.
int percentOf(qint64 position, qint64 maximum);

// Copies Source over Dest in blocks; false on any input or output error.
bool CopyFileTo(const QString& source, const QString& dest);

// Renames a file, replacing what is at the new name; false on failure.
bool renameFile(const QString& from, const QString& to);

// The file operations an install uses; tests make one of them fail.
struct InstallOps
{
    std::function<bool(const QString&, const QString&)> copy = CopyFileTo;
    std::function<bool(const QString&, const QString&)> rename = renameFile;
};

// Installs every download of the plan or none: all are copied beside their targets first, then swapped in by
// rename while the old files are kept aside; any failure puts every old file back and removes the new ones.
// On failure, failedPath names the file that failed.
bool installFiles(const QList<PlannedFile>& plan, const InstallOps& ops = {}, QString* failedPath = nullptr);

} // namespace kivoupdate
