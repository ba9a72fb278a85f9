// The updater's hot paths beside the reference tools, on the same work in the same run:
//   MD5 of a 1 GiB file         vs  md5sum          (goal: at most 1.1 x its time)
//   200 MiB download, loopback  vs  curl -o FILE    (goal: at most 1.5 x its time, memory flat)
// The files live in a temporary folder that is removed at the end. Not run by ctest.
#include "Downloader.h"
#include "FileMd5.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

qint64 peakRssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool writeRandomFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator generator(16);
    generator.fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
    for (qint64 written = 0; written < size; written += block.size()) {
        block[0] = static_cast<char>(written >> 20); // no two blocks alike
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

// Best of runs, in milliseconds.
template<typename F>
double best(int runs, F f)
{
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        if (!f())
            return -1;
        fastest = std::min(fastest, static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return fastest;
}

bool runTool(const QString& program, const QStringList& arguments, QByteArray* out = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return false;
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    int status = 0;

    // 1. MD5 of 1 GiB, the page cache warm for both.
    const QString big = dir.filePath(QStringLiteral("one-gib.bin"));
    if (!writeRandomFile(big, qint64(1) << 30)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(big));
        return 1;
    }
    QString ours;
    QByteArray theirs;
    runTool(QStringLiteral("md5sum"), {big});
    // Turns taken in alternation, best of each: a busy machine slows both alike.
    double md5Ours = 1e300;
    double md5Tool = 1e300;
    for (int round = 0; round < 4; ++round) {
        md5Ours = std::min(md5Ours, best(1, [&] {
                               ours = kivoupdate::fileMd5Hex(big);
                               return true;
                           }));
        md5Tool = std::min(md5Tool, best(1, [&] { return runTool(QStringLiteral("md5sum"), {big}, &theirs); }));
    }
    QFile::remove(big);
    const bool sameDigest = theirs.startsWith(ours.toLatin1());
    const double md5Ratio = md5Ours / md5Tool;
    std::printf("md5 1 GiB: FileMD5Hex %.0f ms, md5sum %.0f ms, ratio %.2f (goal <= 1.10)%s\n", md5Ours, md5Tool,
                md5Ratio, sameDigest ? "" : "  DIGESTS DIFFER");
    if (!sameDigest || md5Ratio > 1.1)
        status = 1;

    // 2. 200 MiB from devservice on loopback.
    const QString payload = dir.filePath(QStringLiteral("payload.bin"));
    const qint64 payloadSize = qint64(200) << 20;
    if (!writeRandomFile(payload, payloadSize))
        return 1;
    const QString db = dir.filePath(QStringLiteral("bench.db"));
    if (!runTool(QStringLiteral(KIVO_DEVSERVICE),
                 {QStringLiteral("publish"), QStringLiteral("--db"), db, QStringLiteral("--new-ver"),
                  QStringLiteral("1.91"), payload + QStringLiteral("=payload.bin")})) {
        std::fprintf(stderr, "devservice publish failed\n");
        return 1;
    }
    const QString expected = kivoupdate::fileMd5Hex(payload);
    QFile::remove(payload);
    QProcess service;
    service.start(QStringLiteral(KIVO_DEVSERVICE),
                  {QStringLiteral("--db"), db, QStringLiteral("--port"), QStringLiteral("0")});
    QString baseUrl;
    while (baseUrl.isEmpty() && service.waitForReadyRead(30000)) {
        while (service.canReadLine()) {
            const QString line = QString::fromUtf8(service.readLine()).trimmed();
            if (line.startsWith(QStringLiteral("match-url=")))
                baseUrl = line.mid(10).chopped(QStringLiteral("/match").size());
        }
    }
    if (baseUrl.isEmpty()) {
        std::fprintf(stderr, "devservice did not start\n");
        return 1;
    }
    const QString url = baseUrl + QStringLiteral("/update/files/payload.bin");
    const QString target = dir.filePath(QStringLiteral("download.bin"));

    QNetworkAccessManager network;
    kivoupdate::FileDownloader downloader(network);
    QString digest;
    const auto download = [&] {
        QEventLoop loop;
        bool ok = false;
        QObject::connect(&downloader, &kivoupdate::FileDownloader::finished, &loop,
                         [&](bool done, const QString& md5, const QString&) {
                             ok = done;
                             digest = md5;
                             loop.quit();
                         });
        downloader.start(QUrl(url), target);
        loop.exec();
        downloader.disconnect(&loop);
        return ok;
    };
    // Peak memory before any download, so the growth below includes all of them.
    const qint64 rssBefore = peakRssKiB();
    download(); // warm: the server's first read of the blob
    const double getOurs = best(3, download);
    const qint64 rssGrowth = peakRssKiB() - rssBefore;
    const double getCurl = best(3, [&] {
        return runTool(QStringLiteral("curl"), {QStringLiteral("-sf"), QStringLiteral("-o"), target, url});
    });
    service.terminate();
    service.waitForFinished(10000);
    const double getRatio = getOurs / getCurl;
    std::printf("download 200 MiB: FileDownloader %.0f ms, curl %.0f ms, ratio %.2f (goal <= 1.50)%s\n", getOurs,
                getCurl, getRatio, digest == expected ? "" : "  DIGEST WRONG");
    std::printf("download peak memory growth: %lld KiB over %lld KiB (flat: well below the 200 MiB body)\n",
                static_cast<long long>(rssGrowth), static_cast<long long>(rssBefore));
    if (digest != expected || getRatio > 1.5 || rssGrowth > 64 * 1024)
        status = 1;
    return status;
}
