#pragma once

#include "Md5HashUnit.h"

#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
#include <QNetworkReply>
class QNetworkRequest;

namespace kivoupdate {

// The updater's HTTP request: the header values it has always sent.
QNetworkRequest updaterRequest(const QUrl& url);

// Fetches one URL into a file, asynchronously: the body goes to the file as it arrives (never held whole) and
// is hashed on the way. One transfer at a time.
class FileDownloader final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDownloader)

public:
    explicit FileDownloader(QNetworkAccessManager& network, QObject* parent = nullptr);
    ~FileDownloader() override;

    // Starts fetching url into path (created or overwritten). finished() follows, also on failure.
    void start(const QUrl& url, const QString& path);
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

    QNetworkAccessManager& m_network;
    QPointer<QNetworkReply> m_reply;
    QFile m_file;
    Md5Stream m_md5;
    qint64 m_received = 0;
    bool m_began = false;
    bool m_aborted = false;
    QString m_writeError;
};

// Fetches a small text (the manifest) into memory, up to a limit.
class TextFetcher final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextFetcher)

public:
    static constexpr qint64 maxBytes = 4 * 1024 * 1024;

    explicit TextFetcher(QNetworkAccessManager& network, QObject* parent = nullptr);
    // Runs the request to its end while the event loop turns; false with the reason in error on failure.
    bool fetch(const QUrl& url, QByteArray& body, QString* error = nullptr);

private:
    QNetworkAccessManager& m_network;
};

} // namespace kivoupdate
