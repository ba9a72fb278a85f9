#include "InstallJournal.h"

#include "DurableFiles.h"
#include "FileLock.h"
#include "FileMd5.h"
#include "ProgramNames.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcInstall, "kivo.update.install", QtWarningMsg)

namespace {

// One target of the journal. The staged copy and the backup are named by the entry's place in the list.
struct JournalEntry
{
    QString target; // relative to the program folder
    QString md5;
    bool hadOld = false;
    QString madeFolder; // the outermost folder the install creates for the target, relative; empty: none
};

class InstallWork
{
public:
    explicit InstallWork(const QString& programFolder)
        : m_root(QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath()))
        , m_work(QDir(m_root).filePath(kivoupdate::installWorkFolderName()))
    { }

    QString root() const { return m_root; }
    QString work() const { return m_work; }
    QString journal() const { return m_work + QStringLiteral("/journal"); }
    QString lock() const { return m_work + QStringLiteral("/lock"); }
    QString staged(qsizetype i) const { return m_work + QStringLiteral("/staged/") + QString::number(i); }
    QString backup(qsizetype i) const { return m_work + QStringLiteral("/backup/") + QString::number(i); }
    QString target(const JournalEntry& e) const { return QDir(m_root).filePath(e.target); }

private:
    QString m_root;
    QString m_work;
};

QByteArray journalText(const QList<JournalEntry>& entries)
{
    QJsonArray files;
    for (const JournalEntry& e : entries)
        files.append(QJsonObject {{QStringLiteral("target"), e.target},
                                  {QStringLiteral("md5"), e.md5},
                                  {QStringLiteral("hadOld"), e.hadOld},
                                  {QStringLiteral("madeFolder"), e.madeFolder}});
    return QJsonDocument(QJsonObject {{QStringLiteral("format"), 1}, {QStringLiteral("files"), files}}).toJson();
}

// The journal's entries; false when it does not read or names a place outside the program folder.
bool readJournal(const InstallWork& w, QList<JournalEntry>& entries)
{
    QFile file(w.journal());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || doc.object().value(QStringLiteral("format")).toInt() != 1)
        return false;
    const QString rootPrefix = w.root() + QLatin1Char('/');
    const QString workPrefix = w.work() + QLatin1Char('/');
    for (const QJsonValue& value : doc.object().value(QStringLiteral("files")).toArray()) {
        const QJsonObject o = value.toObject();
        JournalEntry e {o.value(QStringLiteral("target")).toString(), o.value(QStringLiteral("md5")).toString(),
                        o.value(QStringLiteral("hadOld")).toBool(), o.value(QStringLiteral("madeFolder")).toString()};
        const QString target = w.target(e);
        if (QDir::isAbsolutePath(e.target) || QDir::cleanPath(target) != target || !target.startsWith(rootPrefix)
            || target.startsWith(workPrefix) || e.md5.isEmpty())
            return false;
        if (!e.madeFolder.isEmpty() && !target.startsWith(QDir(w.root()).filePath(e.madeFolder) + QLatin1Char('/')))
            return false;
        entries.append(e);
    }
    return !entries.isEmpty();
}

bool hasHash(const QString& path, const QString& md5)
{
    return QFileInfo(path).isFile() && kivoupdate::sameHash(kivoupdate::fileMd5Hex(path), md5);
}

// The outermost folder that does not exist yet on the way to path, relative to root; empty when all exist.
QString firstMissingFolder(const QString& root, const QString& path)
{
    QString missing;
    for (QString folder = QFileInfo(path).path(); folder.size() > root.size() && !QFileInfo::exists(folder);
         folder = QFileInfo(folder).path())
        missing = folder;
    return missing.isEmpty() ? QString() : QDir(root).relativeFilePath(missing);
}

// The folders an install created for a target, innermost first, as far as they are empty again.
void removeMadeFolders(const InstallWork& w, const JournalEntry& e)
{
    if (e.madeFolder.isEmpty())
        return;
    const QString outermost = QDir(w.root()).filePath(e.madeFolder);
    for (QString folder = QFileInfo(w.target(e)).path(); folder.size() >= outermost.size();
         folder = QFileInfo(folder).path())
        if (!QDir().rmdir(folder))
            break;
}

// The new programs must stay executable even where there was no old file to take the permissions from.
void applyPermissions(const QString& staged, const QString& target)
{
    QFile::Permissions permissions = QFileInfo::exists(target)
        ? QFile::permissions(target)
        : (QFile::permissions(staged) | QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QString name = QFileInfo(target).fileName();
    if (name == kivoupdate::clientProgramName() || name == kivoupdate::updaterProgramName()
        || name == kivoupdate::pendingUpdaterName())
        permissions |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(staged, permissions);
}

bool newFilesReady(const InstallWork& w, const QList<JournalEntry>& entries)
{
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (!hasHash(w.target(entries[i]), entries[i].md5) && !hasHash(w.staged(i), entries[i].md5))
            return false;
    return true;
}

bool rollForward(const InstallWork& w, const QList<JournalEntry>& entries, kivoupdate::InstallFileOps& ops)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString target = w.target(entries[i]);
        if (hasHash(target, entries[i].md5))
            continue;
        if (!QDir().mkpath(QFileInfo(target).path()) || !ops.replace(w.staged(i), target))
            return false;
    }
    for (const JournalEntry& e : entries)
        if (!hasHash(w.target(e), e.md5))
            return false;
    return true;
}

bool rollBack(const InstallWork& w, const QList<JournalEntry>& entries, kivoupdate::InstallFileOps& ops)
{
    bool ok = true;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const JournalEntry& e = entries[i];
        const QString target = w.target(e);
        if (e.hadOld) {
            // Without its backup the old file is either still in place or lost; only the former is a success.
            if (QFileInfo::exists(w.backup(i)))
                ok = ops.replace(w.backup(i), target) && ok;
            else
                ok = !hasHash(target, e.md5) && ok;
        } else {
            if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
                ok = ops.remove(target) && ok;
            removeMadeFolders(w, e);
        }
    }
    return ok;
}

// Empties and removes the work folder: the journal first, so that what is left never looks like an install
// to finish.
bool clearWork(const InstallWork& w, kivoupdate::InstallFileOps& ops)
{
    if (QFileInfo::exists(w.journal()) && !ops.remove(w.journal()))
        return false;
    bool ok = true;
    for (const QString& sub : {QStringLiteral("staged"), QStringLiteral("backup")}) {
        QDirIterator it(w.work() + QLatin1Char('/') + sub, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext())
            ok = ops.remove(it.next()) && ok;
        QDir(w.work()).rmdir(sub);
    }
    QFile::remove(w.journal() + QStringLiteral(".new"));
    return ok;
}

// Removes what is left of the work folder once its lock is given up.
void dropWorkFolder(const InstallWork& w, kivo::FileLock& lock)
{
    lock.unlock();
    if (!QDir().rmdir(w.work()))
        qCWarning(lcInstall) << "the install folder is not empty:" << w.work();
}

} // namespace

QString kivoupdate::installWorkFolderName()
{
    return QStringLiteral(".kivo-update");
}

bool kivoupdate::InstallFileOps::copy(const QString& from, const QString& to)
{
    QFile::remove(to);
    return QFile::copy(from, to) && syncFile(to);
}

bool kivoupdate::InstallFileOps::keep(const QString& target, const QString& backup)
{
    QFile::remove(backup);
    if (!linkFile(target, backup)) {
        if (!copy(target, backup))
            return false;
        QFile::setPermissions(backup, QFile::permissions(target));
    }
    // The new name on the disk before any target changes, where the file system can sync a folder.
    syncFolder(QFileInfo(backup).path());
    return true;
}

bool kivoupdate::InstallFileOps::replace(const QString& from, const QString& to)
{
    return replaceFile(from, to);
}

bool kivoupdate::InstallFileOps::remove(const QString& path)
{
    return QFile::remove(path) || (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink());
}

bool kivoupdate::InstallFileOps::writeJournal(const QString& path, const QByteArray& content)
{
    const QString side = path + QStringLiteral(".new");
    QFile file(side);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush()) {
        file.close();
        QFile::remove(side);
        return false;
    }
    file.close();
    return syncFile(side) && replaceFile(side, path);
}

bool kivoupdate::installFiles(const QString& programFolder, const QList<PlannedFile>& plan, QString* failedPath)
{
    InstallFileOps ops;
    return installFiles(programFolder, plan, ops, failedPath);
}

bool kivoupdate::installFiles(const QString& programFolder, const QList<PlannedFile>& plan, InstallFileOps& ops,
                              QString* failedPath)
{
    const InstallWork w(programFolder);
    const auto fail = [failedPath](const QString& path) {
        if (failedPath)
            *failedPath = path;
        return false;
    };

    // What an earlier run left is finished before anything new starts.
    const Recovery earlier = finishInterruptedInstall(programFolder, ops);
    if (earlier == Recovery::Busy || earlier == Recovery::Failed)
        return fail(w.work());
    kivo::FileLock lock(w.lock());
    // Another program's recovery may remove the folder between our making it and our lock: made again then.
    kivo::FileLock::Result claimed = kivo::FileLock::Result::NoFolder;
    for (int round = 0; round < 3 && claimed == kivo::FileLock::Result::NoFolder; ++round) {
        if (!QDir().mkpath(w.work()))
            return fail(w.work());
        claimed = lock.tryLock();
    }
    if (claimed != kivo::FileLock::Result::Locked)
        return fail(w.work());
    if (!QDir().mkpath(w.work() + QStringLiteral("/staged")) || !QDir().mkpath(w.work() + QStringLiteral("/backup"))) {
        clearWork(w, ops);
        dropWorkFolder(w, lock);
        return fail(w.work());
    }

    QList<JournalEntry> entries;
    const auto abandon = [&](const QString& path) {
        clearWork(w, ops);
        dropWorkFolder(w, lock);
        return fail(path);
    };

    // 1. The new files in the work folder, each checked; nothing installed is touched yet.
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        const QString staged = w.staged(i);
        if (!ops.copy(file.download, staged) || !hasHash(staged, file.hash))
            return abandon(file.target);
        applyPermissions(staged, file.target);
        entries.append({QDir(w.root()).relativeFilePath(file.target), file.hash,
                        QFileInfo::exists(file.target) || QFileInfo(file.target).isSymLink(),
                        firstMissingFolder(w.root(), file.target)});
    }

    // 2. A second name for every old file, so that replacing it never loses it.
    for (qsizetype i = 0; i < plan.size(); ++i)
        if (entries[i].hadOld && !ops.keep(plan[i].target, w.backup(i)))
            return abandon(plan[i].target);

    // 3. The journal, on the disk before the first target changes.
    if (!ops.writeJournal(w.journal(), journalText(entries)))
        return abandon(w.journal());

    // 4. Each target replaced in one step, then all of them checked where they now are.
    QString failed;
    for (qsizetype i = 0; i < plan.size() && failed.isEmpty(); ++i)
        if (!QDir().mkpath(QFileInfo(plan[i].target).path()) || !ops.replace(w.staged(i), plan[i].target))
            failed = plan[i].target;
    for (qsizetype i = 0; i < plan.size() && failed.isEmpty(); ++i)
        if (!hasHash(plan[i].target, plan[i].hash))
            failed = plan[i].target;

    if (!failed.isEmpty() && !rollBack(w, entries, ops)) {
        // The journal stays: the next start tries again.
        qCWarning(lcInstall) << "the old files could not all be put back; the next start tries again";
        lock.unlock();
        return fail(failed);
    }
    if (!clearWork(w, ops))
        qCWarning(lcInstall) << "the install folder could not be emptied:" << w.work();
    dropWorkFolder(w, lock);
    return failed.isEmpty() || fail(failed);
}

kivoupdate::Recovery kivoupdate::finishInterruptedInstall(const QString& programFolder)
{
    InstallFileOps ops;
    return finishInterruptedInstall(programFolder, ops);
}

kivoupdate::Recovery kivoupdate::finishInterruptedInstall(const QString& programFolder, InstallFileOps& ops)
{
    const InstallWork w(programFolder);
    if (!QFileInfo(w.work()).isDir())
        return Recovery::Nothing;
    kivo::FileLock lock(w.lock());
    switch (lock.tryLock()) {
    case kivo::FileLock::Result::Locked:
        break;
    case kivo::FileLock::Result::NoFolder:
        // Another program finished with it in this instant.
        return Recovery::Nothing;
    case kivo::FileLock::Result::Busy:
        qCInfo(lcInstall) << "another program is installing an update in" << w.root();
        return Recovery::Busy;
    case kivo::FileLock::Result::Failed:
        qCWarning(lcInstall) << "the install folder cannot be locked:" << w.work();
        return Recovery::Failed;
    }

    Recovery result = Recovery::Nothing;
    if (QFileInfo::exists(w.journal())) {
        QList<JournalEntry> entries;
        if (!readJournal(w, entries)) {
            qCWarning(lcInstall) << "the install journal does not read; it is left for a person to look at:"
                                 << w.journal();
            return Recovery::Failed;
        }
        if (newFilesReady(w, entries) && rollForward(w, entries, ops)) {
            result = Recovery::RolledForward;
        } else if (rollBack(w, entries, ops)) {
            result = Recovery::RolledBack;
        } else {
            qCWarning(lcInstall) << "an interrupted install could not be finished; the next start tries again";
            return Recovery::Failed;
        }
        qCWarning(lcInstall) << "an interrupted install was finished:"
                             << (result == Recovery::RolledForward ? "the new files are in place"
                                                                   : "the old files are back");
    }
    if (!clearWork(w, ops)) {
        qCWarning(lcInstall) << "the install folder could not be emptied:" << w.work();
        return Recovery::Failed;
    }
    dropWorkFolder(w, lock);
    return result;
}
