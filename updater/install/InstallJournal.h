#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kivoupdate {

// Where one entry goes: its download in the tmp folder and its installed place in the program folder.
struct PlannedFile
{
    QString download;
    QString target;
    QString hash; // the manifest's MD5
};

// The install's own folder inside the program folder (so on the same file system as the targets): the
// journal, the staged new files and the backups of the old ones. No manifest path may lead into it.
QString installWorkFolderName();

// The file operations of an install, one call per step. Tests derive from it to stop the program at a step.
class InstallFileOps
{
public:
    virtual ~InstallFileOps() = default;
    // Copies from over to and forces the bytes to the disk.
    virtual bool copy(const QString& from, const QString& to);
    // Keeps the file at target under backup as well: a second name for it, or a copy where links do not work.
    virtual bool keep(const QString& target, const QString& backup);
    // Puts from in the place of to in one step.
    virtual bool replace(const QString& from, const QString& to);
    virtual bool remove(const QString& path);
    // Writes the journal whole or not at all: a side file forced to the disk, then renamed into place.
    virtual bool writeJournal(const QString& path, const QByteArray& content);
};

// Installs every download of the plan or none. Each is copied into the work folder and checked against its
// MD5, each old file gets a second name there, and a journal naming them all is forced to the disk before any
// target is touched; then every target is replaced in one step each and checked again. Any failure puts the
// old files back. A crash at any point leaves the journal, which finishInterruptedInstall completes.
// On failure, failedPath names the file that failed.
bool installFiles(const QString& programFolder, const QList<PlannedFile>& plan, InstallFileOps& ops,
                  QString* failedPath = nullptr);
bool installFiles(const QString& programFolder, const QList<PlannedFile>& plan, QString* failedPath = nullptr);

enum class Recovery
{
    Nothing, // no interrupted install
    RolledForward, // every new file was complete: the install was finished
    RolledBack, // the old files are back
    Busy, // another program is installing right now
    Failed, // the journal stays for the next start
};

// Finishes an install that a crash interrupted: forward when every new file is present and matches its MD5,
// otherwise back to the old files; then removes the work folder. Cheap when there is nothing to do. Both
// programs call it first thing at their start.
Recovery finishInterruptedInstall(const QString& programFolder, InstallFileOps& ops);
Recovery finishInterruptedInstall(const QString& programFolder);

} // namespace kivoupdate
