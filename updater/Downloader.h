#pragma once

#include "FileMd5.h"

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>
class QNetworkRequest;

namespace kivoupdate {

// The updater's HTTP request: the header values it has always sent.
QNetworkRequest updaterRequest(const QUrl& url);

// Only these are fetched, redirects included: an address of another kind (file:, ftp:, data:) is refused.
bool isWebAddress(const QUrl& url);

// How long a transfer may take: a grace time for the connection plus its bytes at a minimum rate. A server
// that sends too slowly is left once the time is up. Read from the [Download] section of KivoUpdate.ini.
struct DownloadLimits
{
    qint64 minBytesPerSecond = 4096; // 0: no deadline
    qint64 graceSeconds = 30;

    // The time a transfer of bytes may take in milliseconds; -1 for none.
    qint64 deadlineMs(qint64 bytes) const;
    static DownloadLimits fromIni(const QString& iniPath);
};

// Fetches one URL into a file, asynchronously: the body goes to the file as it arrives (never held whole) and
// is hashed on the way. A body longer than the declared size, or one that comes too slowly, is refused and
// what was written is deleted. One transfer at a time.
class FileDownloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDownloader)

public:
    explicit FileDownloader(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~FileDownloader() override;

    void setLimits(const DownloadLimits& limits) { m_limits = limits; }
    // Starts fetching url into path (created or overwritten). A declared size above 0 is the most the body
    // may hold; its deadline follows from it. finished() follows, also on failure.
    void start(const QUrl& url, const QString& path, qint64 declaredSize = -1);
    bool isRunning() const { return m_reply != nullptr; }
    // Ends a running transfer; finished() reports it as aborted.
    void abort();

signals:
    // The expected byte count, -1 when the server does not say.
    void workBegin(qint64 expected);
    void work(qint64 received);
    // ok: the whole body was written; md5: its digest in lower case; error: why not.
    void finished(bool ok, const QString& md5, const QString& error);

private:
    void onReadyRead();
    void onFinished();
    void finish(bool ok, const QString& error);
    // Ends the transfer for a reason of ours; false when it was ended.
    bool withinLimits();
    void refuse(const QString& why);
    void failLater(const QString& error);

    QNetworkAccessManager& m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    Md5Stream m_md5;
    DownloadLimits m_limits;
    QTimer m_deadlineTimer;
    QElapsedTimer m_elapsed;
    qint64 m_declared = -1;
    qint64 m_received = 0;
    bool m_began = false;
    bool m_aborted = false;
    QString m_writeError; // or why the transfer was refused
};

// Fetches a small text (the manifest) into memory, up to a limit.
class TextFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFetcher)

public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;

    explicit TextFetcher(QNetworkAccessManager& network, const DownloadLimits& limits = {}, QObject* parent = nullptr);
    // Runs the request to its end while the event loop turns; false with the reason in error on failure.
    bool fetch(const QUrl& url, QByteArray& body, QString* error = nullptr);

private:
    QNetworkAccessManager& m_network;
    DownloadLimits m_limits;
};

} // namespace kivoupdate
