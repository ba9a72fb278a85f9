#include "Downloader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace {
// Bytes the network layer may hold before the file takes them; keeps memory flat on a fast line.
constexpr qint64 readBufferBytes = 1 << 20;
} // namespace

QNetworkRequest kivoupdate::updaterRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // Redirects only to a place at least as safe: never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(60000);
    return request;
}

kivoupdate::FileDownloader::FileDownloader(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{ }

kivoupdate::FileDownloader::~FileDownloader()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void kivoupdate::FileDownloader::start(const QUrl& url, const QString& path)
{
    Q_ASSERT(!m_reply);
    m_md5.reset();
    m_received = 0;
    m_began = false;
    m_aborted = false;
    m_writeError.clear();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString error = m_file.errorString();
        // Reported after the caller has connected and returned, like any other failure.
        QMetaObject::invokeMethod(
            this, [this, error] { emit finished(false, QString(), error); }, Qt::QueuedConnection);
        return;
    }
    m_reply = m_network.get(updaterRequest(url));
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::onFinished);
}

void kivoupdate::FileDownloader::abort()
{
    if (!m_reply)
        return;
    m_aborted = true;
    m_reply->abort();
}

void kivoupdate::FileDownloader::onReadyRead()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is not the file: its bytes are neither written nor counted.
    if (status >= 300 || !m_writeError.isEmpty())
        return;
    if (!m_began) {
        m_began = true;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        emit workBegin(length.isValid() ? length.toLongLong() : -1);
    }
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(readBufferBytes);
        if (chunk.isEmpty())
            break;
        m_md5.add(chunk);
        if (m_file.write(chunk) != chunk.size()) {
            m_writeError = m_file.errorString();
            m_reply->abort();
            return;
        }
        m_received += chunk.size();
    }
    emit work(m_received);
}

void kivoupdate::FileDownloader::onFinished()
{
    if (!m_reply)
        return;
    if (m_reply->error() == QNetworkReply::NoError)
        onReadyRead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    if (!m_writeError.isEmpty())
        error = m_writeError;
    else if (m_aborted)
        error = QStringLiteral("aborted");
    else if (m_reply->error() != QNetworkReply::NoError)
        error = m_reply->errorString();
    else if (status >= 300)
        error = QStringLiteral("HTTP status %1").arg(status);
    finish(error.isEmpty(), error);
}

void kivoupdate::FileDownloader::finish(bool ok, const QString& error)
{
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    const bool flushed = m_file.flush();
    m_file.close();
    const QString md5 = m_md5.hex();
    if (ok && !flushed)
        emit finished(false, QString(), m_file.errorString());
    else
        emit finished(ok, ok ? md5 : QString(), error);
}

kivoupdate::TextFetcher::TextFetcher(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{ }

bool kivoupdate::TextFetcher::fetch(const QUrl& url, QByteArray& body, QString* error)
{
    body.clear();
    const auto fail = [error, &body](const QString& why) {
        body.clear();
        if (error)
            *error = why;
        return false;
    };
    if (!url.isValid() || url.isRelative())
        return fail(QStringLiteral("not an address: %1").arg(url.toString()));
    QNetworkReply* reply = m_network.get(updaterRequest(url));
    bool tooLarge = false;
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString networkText = reply->errorString();
    reply->deleteLater();
    if (tooLarge)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (networkError != QNetworkReply::NoError)
        return fail(networkText);
    if (status >= 300)
        return fail(QStringLiteral("HTTP status %1").arg(status));
    return true;
}
