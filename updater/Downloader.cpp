/*
 * Fetches http and https addresses, either into a file with its MD5 or into memory. FileDownloader
 * is asynchronous: start() sends the request, arriving data and a one-second timer drive the size
 * and speed checks, and finish() cleans up and emits the result. TextFetcher::fetch() waits in an
 * event loop of its own and returns the result directly. Both use updaterRequest(),
 * guardRedirects() and DownloadLimits. Limits are enforced by aborting the reply, so the reason is
 * recorded before the abort.
 */
#include "Downloader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>

namespace {
// Bytes the network layer may hold before the file takes them; keeps memory flat on a fast line.
constexpr qint64 readBufferBytes = 1 << 20;
// Dynamic property that carries the refused address from guardRedirects() to refusedRedirect();
// the reply's own error after an abort would just say that the operation was cancelled.
const char* const refusedRedirectProperty = "kivoRefusedRedirect";

// Follows a redirect only to a web address at least as safe as the one it leaves; anything else ends the
// request, with the refused address left on the reply.
void guardRedirects(QNetworkReply* reply)
{
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        // A relative target takes scheme and host from the reply's address, so it can be tested
        // like a full one.
        const QUrl target = reply->url().resolved(to);
        // A step from https to anything else is a downgrade; http to http and http to https pass.
        const bool downgrade = reply->url().scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
        if (kivoupdate::isWebAddress(target) && !downgrade) {
            emit reply->redirectAllowed();
            return;
        }
        // Set before abort(), because abort() makes the reply emit finished(), and the code
        // reached from there reads the property.
        reply->setProperty(refusedRedirectProperty, target.toString());
        reply->abort();
    });
}

QString refusedRedirect(const QNetworkReply* reply)
{
    const QVariant to = reply->property(refusedRedirectProperty);
    return to.isValid() ? QStringLiteral("redirected to an address that is not fetched: %1").arg(to.toString())
                        : QString();
}

QString notWebAddress(const QUrl& url)
{
    return QStringLiteral("not an http or https address: %1").arg(url.toString());
}
} // namespace

// Requires a valid URL with a host and the scheme http or https, in either letter case, so
// relative addresses and file: URLs are refused.
bool kivoupdate::isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// Milliseconds a transfer of this many bytes may take, or -1 for no limit when the minimum rate is
// zero or less. The grace time is added to the time needed at the minimum rate: 30 s of grace,
// 1000 bytes per second and 500000 bytes give 30000 + 500000 = 530000 ms. Negative values of the
// other two count as zero.
qint64 kivoupdate::DownloadLimits::deadlineMs(qint64 bytes) const
{
    if (minBytesPerSecond <= 0)
        return -1;
    return qMax<qint64>(0, graceSeconds) * 1000 + qMax<qint64>(0, bytes) * 1000 / minBytesPerSecond;
}

// Starts from the defaults and replaces a field only by a number of zero or more, so a missing
// file, a missing key or stray text keeps the default. A rate of 0 is accepted and switches the
// deadline off.
kivoupdate::DownloadLimits kivoupdate::DownloadLimits::fromIni(const QString& iniPath)
{
    DownloadLimits limits;
    QSettings ini(iniPath, QSettings::IniFormat);
    bool ok = false;
    const qint64 rate = ini.value(QStringLiteral("Download/MinBytesPerSecond")).toLongLong(&ok);
    if (ok && rate >= 0)
        limits.minBytesPerSecond = rate;
    const qint64 grace = ini.value(QStringLiteral("Download/GraceSeconds")).toLongLong(&ok);
    if (ok && grace >= 0)
        limits.graceSeconds = grace;
    return limits;
}

QNetworkRequest kivoupdate::updaterRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "text/html, */*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mozilla/3.0 (compatible; Indy Library)"));
    // Each redirect is looked at (guardRedirects): only web addresses, never from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Ends a request on which no data moves for 60 seconds. The deadline from DownloadLimits is
    // separate and also catches a transfer that keeps trickling.
    request.setTransferTimeout(60000);
    return request;
}

kivoupdate::FileDownloader::FileDownloader(QNetworkAccessManager& network, QObject* parent)
    : QObject(parent)
    , m_network(network)
{
    // The timer is needed for a silent server: the other calls of withinLimits() depend on
    // headers, data or the end of the reply arriving.
    m_deadlineTimer.setInterval(1000);
    connect(&m_deadlineTimer, &QTimer::timeout, this, &FileDownloader::withinLimits);
}

kivoupdate::FileDownloader::~FileDownloader()
{
    // Disconnected before abort(), which emits finished() and would otherwise call onFinished() on
    // an object under destruction.
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void kivoupdate::FileDownloader::failLater(const QString& error)
{
    // Reported after the caller has connected and returned, like any other failure.
    QMetaObject::invokeMethod(
        this, [this, error] { emit finished(false, QString(), error); }, Qt::QueuedConnection);
}

// Starts one transfer; the next may begin once finish() has cleared m_reply. The state of the
// previous transfer is reset first, as the object can be used again. A declaredSize of zero or
// less means unknown: m_declared becomes -1 and the size checks are skipped.
void kivoupdate::FileDownloader::start(const QUrl& url, const QString& path, qint64 declaredSize)
{
    Q_ASSERT(!m_reply);
    m_md5.reset();
    m_received = 0;
    m_declared = declaredSize > 0 ? declaredSize : -1;
    m_began = false;
    m_aborted = false;
    m_writeError.clear();
    if (!isWebAddress(url)) {
        failLater(notWebAddress(url));
        return;
    }
    m_file.setFileName(path);
    // Truncates a file already at path, so its old content is gone before the request is sent.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        failLater(m_file.errorString());
        return;
    }
    m_reply = m_network.get(updaterRequest(url));
    m_reply->setReadBufferSize(readBufferBytes);
    guardRedirects(m_reply);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileDownloader::withinLimits);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloader::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloader::onFinished);
    m_elapsed.start();
    m_deadlineTimer.start();
}

// Keeps the first reason if several limits are broken. It is stored before abort(), which can run
// onFinished() and finish() at once and clear m_reply; callers therefore return without using the
// reply again.
void kivoupdate::FileDownloader::refuse(const QString& why)
{
    if (m_writeError.isEmpty())
        m_writeError = why;
    if (m_reply)
        m_reply->abort();
}

bool kivoupdate::FileDownloader::withinLimits()
{
    // A transfer that is over or already refused stays refused, without a second abort.
    if (!m_reply || !m_writeError.isEmpty())
        return false;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A length above the declared size is refused before a byte of the body is read.
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // Redirects and error pages, with a status of 300 or more, are left out: their length is not
    // that of the file.
    if (m_declared > 0 && status < 300 && length.isValid() && length.toLongLong() > m_declared) {
        refuse(QStringLiteral("the server announces %1 bytes, the update declares %2")
                   .arg(length.toLongLong())
                   .arg(m_declared));
        return false;
    }
    // The larger of the declared and received sizes sets the allowance, so without a declared size
    // the time grows as bytes arrive.
    const qint64 deadline = m_limits.deadlineMs(qMax(m_declared, m_received));
    if (deadline >= 0 && m_elapsed.elapsed() > deadline) {
        refuse(QStringLiteral("too slow: %1 bytes in %2 s").arg(m_received).arg(m_elapsed.elapsed() / 1000));
        return false;
    }
    return true;
}

void kivoupdate::FileDownloader::abort()
{
    if (!m_reply)
        return;
    // Set before the abort so that onFinished() reports "aborted" instead of the network layer's
    // text.
    m_aborted = true;
    m_reply->abort();
}

void kivoupdate::FileDownloader::onReadyRead()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is not the file: its bytes are neither written nor counted.
    if (status >= 300 || !withinLimits())
        return;
    // workBegin is emitted once in a transfer, with -1 if the server gives no length.
    if (!m_began) {
        m_began = true;
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        emit workBegin(length.isValid() ? length.toLongLong() : -1);
    }
    // m_reply is tested again on each round because a slot on workBegin may call abort(), which
    // can end the transfer and clear the pointer.
    while (m_reply && m_reply->bytesAvailable() > 0) {
        const QByteArray chunk = m_reply->read(readBufferBytes);
        if (chunk.isEmpty())
            break;
        // Tested before writing, so the file does not outgrow the declared size: with 1000
        // declared and 900 received, a chunk of 100 is taken and one of 101 is refused.
        if (m_declared > 0 && m_received + chunk.size() > m_declared) {
            refuse(QStringLiteral("more than the declared %1 bytes").arg(m_declared));
            return;
        }
        m_md5.add(chunk);
        if (m_file.write(chunk) != chunk.size()) {
            // The text is read before the abort, since that can lead to finish(), which closes the
            // file.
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
    // Takes the bytes still buffered when the reply ends. This comes before the causes are sorted
    // out because it can set m_writeError itself.
    if (m_reply->error() == QNetworkReply::NoError)
        onReadyRead();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString error;
    // Own reasons come first: refusals, blocked redirects and abort() all end in a cancelled
    // reply, whose error text would hide the cause.
    if (!m_writeError.isEmpty())
        error = m_writeError;
    else if (!refusedRedirect(m_reply).isEmpty())
        error = refusedRedirect(m_reply);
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
    // Cleared first, so that a repeated onFinished() returns at once, and finished() is emitted
    // last, so that a slot may call start() for the next file straight away. The reply is released
    // with deleteLater() because this can run inside one of its signals.
    m_reply = nullptr;
    m_deadlineTimer.stop();
    if (reply) {
        reply->disconnect(this);
        reply->deleteLater();
    }
    // Buffered bytes are written out here, so a full disk may show up only now and turns a good
    // transfer into a failed one. The error text is fetched before close() can change it.
    const bool flushed = m_file.flush();
    const QString flushError = m_file.errorString();
    m_file.close();
    const QString md5 = m_md5.hex();
    // A transfer that failed leaves nothing behind.
    if (!ok || !flushed)
        m_file.remove();
    if (ok && !flushed)
        emit finished(false, QString(), flushError);
    else
        emit finished(ok, ok ? md5 : QString(), error);
}

kivoupdate::TextFetcher::TextFetcher(QNetworkAccessManager& network, const DownloadLimits& limits, QObject* parent)
    : QObject(parent)
    , m_network(network)
    , m_limits(limits)
{ }

// Blocks the caller, while the local event loop goes on handling other events of the thread. On
// success body holds the whole reply; on failure body is empty and the reason is in error, if that
// was given.
bool kivoupdate::TextFetcher::fetch(const QUrl& url, QByteArray& body, QString* error)
{
    body.clear();
    const auto fail = [error, &body](const QString& why) {
        body.clear();
        if (error)
            *error = why;
        return false;
    };
    if (!isWebAddress(url))
        return fail(notWebAddress(url));
    QNetworkReply* reply = m_network.get(updaterRequest(url));
    guardRedirects(reply);
    bool tooLarge = false;
    bool tooSlow = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer deadline;
    deadline.setInterval(1000);
    // The slot captures locals by reference. Its sender is a local too, so it cannot be called
    // after fetch() has returned.
    connect(&deadline, &QTimer::timeout, reply, [&] {
        const qint64 limit = m_limits.deadlineMs(body.size());
        if (limit >= 0 && elapsed.elapsed() > limit) {
            tooSlow = true;
            reply->abort();
        }
    });
    deadline.start();
    QEventLoop loop;
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->readAll();
        // Tested after appending, so body may pass maxBytes for a moment; fail() then discards it.
        if (body.size() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A quit() before exec() would have no effect, so the loop must not be entered for a reply
    // that has already finished.
    if (!reply->isFinished())
        loop.exec();
    if (reply->isOpen())
        body += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError networkError = reply->error();
    const QString networkText = reply->errorString();
    // Deletion waits for an event loop, so the reply can still be read in the next line.
    reply->deleteLater();
    const QString redirect = refusedRedirect(reply);
    // The limits set here are tested before the network error, which after their abort() would
    // merely report a cancelled operation. The "too slow" text takes body.size() before fail()
    // clears the body.
    if (tooLarge)
        return fail(QStringLiteral("larger than %1 bytes").arg(maxBytes));
    if (tooSlow)
        return fail(QStringLiteral("too slow: %1 bytes in %2 s").arg(body.size()).arg(elapsed.elapsed() / 1000));
    if (!redirect.isEmpty())
        return fail(redirect);
    if (networkError != QNetworkReply::NoError)
        return fail(networkText);
    if (status >= 300)
        return fail(QStringLiteral("HTTP status %1").arg(status));
    return true;
}
