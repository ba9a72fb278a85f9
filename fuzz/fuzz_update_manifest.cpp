// libs: kivo_updater_core
// Reads arbitrary bytes as an update manifest and plans the update from it. Nothing may crash; a manifest that
// reads gives a plan only of paths inside the two folders.
#include "UpdateManifest.h"
#include "UpdatePaths.h"

#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    UpdateManifest list;
    if (!kivoupdate::readManifest(input, list)) {
        if (!list.items.isEmpty() || !list.NewVer.isEmpty())
            std::abort();
        return 0;
    }
    kivoupdate::isNewerVersion(list.NewVer, QStringLiteral("1.90"));
    static const QString program = QDir::tempPath();
    static const QString tmp = QDir::rootPath();
    QList<kivoupdate::PlannedFile> plan;
    QString bad;
    if (kivoupdate::planUpdate(list, program, tmp, plan, bad)) {
        for (const kivoupdate::PlannedFile& file : plan) {
            if (!file.target.startsWith(program + QLatin1Char('/')))
                std::abort();
        }
    }
    return 0;
}
