#pragma once

#include "InstallJournal.h"
#include "UpdateManifest.h"

#include <QString>

namespace kivoupdate {

// The absolute path of a manifest path inside folder, or an empty string when it would leave the folder: an
// absolute path, a drive or network name, ".." that climbs out, a link that points out, the folder itself or
// a path that names a folder. Backslashes count as separators, as they do where manifests are written.
QString resolveInside(const QString& folder, const QString& manifestPath);

// Checks every entry before anything is fetched or written. Either all entries resolve inside their folders,
// no target lies in the install's own work folder and no two share a download or a target, and the plan comes back in
// manifest order, or the whole update is refused: false with the offending manifest path in badPath.
bool planUpdate(const UpdateManifest& list, const QString& programFolder, const QString& tmpFolder,
                QList<PlannedFile>& plan, QString& badPath);

} // namespace kivoupdate
