#include "UpdateUtils.h"

#include "ProgramNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <filesystem>
#include <system_error>

QString kivoupdate::FormatSize(qint64 n)
{
    const qint64 magnitude = n < 0 ? -n : n;
    const QLocale locale = QLocale::system();
    const auto twoDecimals = [&locale](double value) {
        QLocale plain = locale;
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value, 'f', 2);
    };
    const double value = static_cast<double>(n);
    if (magnitude >= (qint64(1) << 30))
        return twoDecimals(value / 1024 / 1024 / 1024) + QStringLiteral("GB");
    if (magnitude >= (qint64(1) << 20))
        return twoDecimals(value / 1024 / 1024) + QStringLiteral("MB");
    if (magnitude < 1024)
        return QString::number(n) + QStringLiteral("B");
    return twoDecimals(value / 1024) + QStringLiteral("KB");
}

int kivoupdate::percentOf(qint64 position, qint64 maximum)
{
    if (maximum <= 0 || position <= 0)
        return 0;
    if (position >= maximum)
        return 100;
    return static_cast<int>(position * 100 / maximum);
}

bool kivoupdate::CopyFileTo(const QString& source, const QString& dest)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QFile out(dest);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(block.data(), block.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(block.constData(), n) != n)
            return false;
    }
    // Written through to the file before it is swapped in.
    return out.flush() && out.error() == QFileDevice::NoError;
}

bool kivoupdate::renameFile(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    return !error;
}

namespace {

QString stagingName(const QString& target)
{
    return target + QStringLiteral(".kivo-new");
}

QString keptName(const QString& target)
{
    return target + QStringLiteral(".kivo-old");
}

// The new file gets the old one's permissions; the programs must stay executable even when they are new.
void applyPermissions(const QString& staging, const QString& target)
{
    QFile::Permissions permissions = QFileInfo::exists(target)
        ? QFile::permissions(target)
        : (QFile::permissions(staging) | QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    const QString name = QFileInfo(target).fileName();
    if (name == kivoupdate::clientProgramName() || name == kivoupdate::updaterProgramName()
        || name == kivoupdate::pendingUpdaterName())
        permissions |= QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    QFile::setPermissions(staging, permissions);
}

} // namespace

bool kivoupdate::installFiles(const QList<PlannedFile>& plan, const InstallOps& ops, QString* failedPath)
{
    const auto fail = [failedPath](const QString& path) {
        if (failedPath)
            *failedPath = path;
        return false;
    };

    // 1. Every new file beside its target; nothing installed is touched yet.
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const PlannedFile& file = plan[i];
        const QString staging = stagingName(file.target);
        QFile::remove(staging);
        const bool copied = QDir().mkpath(QFileInfo(file.target).path()) && ops.copy(file.download, staging);
        if (!copied) {
            for (qsizetype j = 0; j <= i; ++j)
                QFile::remove(stagingName(plan[j].target));
            return fail(file.target);
        }
        applyPermissions(staging, file.target);
    }

    // 2. Swap in by rename, the old file kept aside; remember what was done to undo it.
    struct Swap
    {
        QString target;
        bool hadOld = false;
        bool newInPlace = false;
    };
    QList<Swap> done;
    QString failed;
    for (const PlannedFile& file : plan) {
        Swap swap {file.target, QFileInfo::exists(file.target) || QFileInfo(file.target).isSymLink(), false};
        const QString kept = keptName(file.target);
        if (swap.hadOld) {
            QFile::remove(kept);
            if (!ops.rename(file.target, kept)) {
                failed = file.target;
                break;
            }
        }
        done.append(swap);
        if (!ops.rename(stagingName(file.target), file.target)) {
            failed = file.target;
            break;
        }
        done.last().newInPlace = true;
    }

    if (failed.isEmpty()) {
        for (const Swap& swap : done)
            QFile::remove(keptName(swap.target));
        return true;
    }

    // 3. Roll back, last swap first: every old file back in its place, no new file left behind.
    for (qsizetype i = done.size() - 1; i >= 0; --i) {
        const Swap& swap = done[i];
        if (swap.newInPlace)
            QFile::remove(swap.target);
        if (swap.hadOld)
            renameFile(keptName(swap.target), swap.target);
    }
    for (const PlannedFile& file : plan)
        QFile::remove(stagingName(file.target));
    return fail(failed);
}
