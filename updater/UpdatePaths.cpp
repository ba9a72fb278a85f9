#include "UpdatePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace {

bool isInside(const QString& root, const QString& path)
{
    return path.startsWith(root.endsWith(u'/') ? root : root + QLatin1Char('/'));
}

Qt::CaseSensitivity fileNameCase()
{
#ifdef Q_OS_WIN
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace

QString kivoupdate::resolveInside(const QString& folder, const QString& manifestPath)
{
    QString relative = manifestPath;
    relative.replace(u'\\', u'/');
    if (relative.trimmed().isEmpty() || relative.endsWith(u'/') || relative.contains(QChar(0)))
        return {};
    // "/x", "//host/x", "C:x" and "C:/x" all leave the folder.
    if (relative.startsWith(u'/') || QDir::isAbsolutePath(relative) || (relative.size() >= 2 && relative[1] == u':'))
        return {};
    const QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + relative);
    if (!isInside(root, path))
        return {};
    if (QFileInfo(path).fileName() == QStringLiteral(".."))
        return {};

    // Links: the nearest part of the path that exists must lie inside the real folder too, and so must the
    // target when it is itself a link.
    const QString realRoot = QFileInfo(root).canonicalFilePath();
    if (realRoot.isEmpty())
        return {};
    QString probe = path;
    while (!QFileInfo(probe).exists() && !QFileInfo(probe).isSymLink()) {
        probe = QFileInfo(probe).path();
        if (probe == root)
            break;
    }
    if (probe != root) {
        const QFileInfo info(probe);
        const QString real = info.canonicalFilePath();
        // A dangling link has no canonical path: refused, as it could be made to point anywhere.
        if (real.isEmpty() || !isInside(realRoot, real))
            return {};
        if (probe == path && info.isDir())
            return {};
    }
    return path;
}

bool kivoupdate::planUpdate(const UpdateManifest& list, const QString& programFolder, const QString& tmpFolder,
                            QList<PlannedFile>& plan, QString& badPath)
{
    plan.clear();
    QSet<QString> downloads;
    QSet<QString> targets;
    const auto key = [](const QString& path) { return fileNameCase() == Qt::CaseInsensitive ? path.toLower() : path; };
    // The install keeps its journal, staged files and backups there; a manifest never names them.
    const QString work
        = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()) + QLatin1Char('/') + installWorkFolderName();
    for (const ManifestFile& item : list.items) {
        PlannedFile file {resolveInside(tmpFolder, item.FileName), resolveInside(programFolder, item.DestDir),
                          item.HashCode};
        if (file.download.isEmpty() || downloads.contains(key(file.download))) {
            badPath = item.FileName;
            plan.clear();
            return false;
        }
        if (file.target.isEmpty() || targets.contains(key(file.target)) || key(file.target) == key(work)
            || key(file.target).startsWith(key(work) + QLatin1Char('/'))) {
            badPath = item.DestDir;
            plan.clear();
            return false;
        }
        downloads.insert(key(file.download));
        targets.insert(key(file.target));
        plan.append(file);
    }
    return true;
}
