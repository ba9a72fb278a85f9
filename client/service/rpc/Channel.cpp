/*
 * Carries a message to the server and its reply back, over HTTP or through a local function.
 * dispatch packs the request, hands the bytes to the subclass's post and unpacks what returns. The
 * HTTP version makes Qt's asynchronous reply synchronous with a local event loop, then checks the
 * outcome before it releases the body. The network manager, created on first use, holds the
 * session cookies between calls until endSession replaces its jar.
 */
#include "Channel.h"

#include "Message.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace rpc {

Channel::Channel() = default;
Channel::~Channel() = default;

void Channel::dispatch(Message& message)
{
    const QByteArray request = message.requestData(m_encryption);
    const QByteArray reply = post(request);
    message.readReply(reply, m_encryption);
}

void Channel::setCallHeader(const QByteArray& name, const QByteArray& value)
{
    // An empty value removes the header instead of sending it blank. Names are compared
    // case-sensitively here, so removal needs the same spelling that set it.
    if (value.isEmpty())
        m_callHeaders.erase(name);
    else
        m_callHeaders[name] = value;
}

HttpChannel::HttpChannel() = default;
HttpChannel::~HttpChannel() = default;

QNetworkAccessManager& HttpChannel::manager()
{
    // The manager lives on the thread of the first call; the channel is used from that thread only.
    if (!m_manager) {
        m_manager = std::make_unique<QNetworkAccessManager>();
        m_manager->setCookieJar(new QNetworkCookieJar(m_manager.get()));
    }
    return *m_manager;
}

void HttpChannel::endSession()
{
    // Without a manager no request was ever sent, so there is no session to end.
    if (!m_manager)
        return;
    const QUrl url(m_targetUrl, QUrl::StrictMode);
    if (url.isValid() && !m_manager->cookieJar()->cookiesForUrl(url).isEmpty()) {
        QNetworkRequest request(url);
        std::unique_ptr<QNetworkReply> reply(m_manager->deleteResource(request));
        QEventLoop loop;
        // Log-out waits five seconds at most: a time-out of 60000 gives 5000, one of 2000 stays
        // 2000.
        QTimer::singleShot(std::min(m_timeoutMs, 5000), &loop, &QEventLoop::quit);
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        reply->abort();
    }
    // Whatever the server said, this channel no longer carries the session.
    m_manager->setCookieJar(new QNetworkCookieJar(m_manager.get()));
}

QByteArray HttpChannel::post(const QByteArray& request)
{
    const QUrl url(m_targetUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Checked before anything is sent, hence the false: the request cannot have reached a server.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw TransportError(QStringLiteral("Invalid service address \"%1\"").arg(m_targetUrl), false);
    QNetworkRequest networkRequest(url);
    networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    for (const auto& [name, value] : callHeaders())
        networkRequest.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(manager().post(networkRequest, request));

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    // abort makes the reply emit finished, which ends the loop. The flag records why, since the
    // reply itself would only report a cancelled operation.
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Any progress restarts the time-out: a slow but moving transfer is not cut off.
    QObject::connect(reply.get(), &QNetworkReply::uploadProgress, &loop, [&](qint64, qint64) { timer.start(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64 total) {
        // total is -1 while the length is unknown, so the received count is tested as well. An
        // announced length over the limit stops the transfer early.
        if (received > rpc::MaxWireSize || total > rpc::MaxWireSize) {
            tooLarge = true;
            reply->abort();
            return;
        }
        // Without an argument, start reuses the interval given in the first start below.
        timer.start();
    });
    timer.start(m_timeoutMs);
    // A reply that has already finished will not emit the signal again, and the loop would then
    // run until the time-out.
    if (!reply->isFinished())
        loop.exec();
    timer.stop();

    // Both flags come before the general error check, which would otherwise hide them behind the
    // text of the abort.
    if (timedOut)
        throw TransportError(QStringLiteral("The request to %1 timed out").arg(url.toDisplayString()));
    if (tooLarge)
        throw TransportError(QStringLiteral("The reply from %1 is too large").arg(url.toDisplayString()));
    if (reply->error() != QNetworkReply::NoError) {
        const auto e = reply->error();
        // In these two cases no connection was made. Other errors, such as a connection closed
        // midway, leave it open whether the server acted on the request.
        const bool notSent = e == QNetworkReply::ConnectionRefusedError || e == QNetworkReply::HostNotFoundError;
        throw TransportError(reply->errorString(), !notSent);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other success codes are refused too: a 204, for example, is no error to Qt but carries no
    // reply to read.
    if (status != 200)
        throw TransportError(QStringLiteral("HTTP status %1 from %2").arg(status).arg(url.toDisplayString()));
    const QByteArray body = reply->readAll();
    if (body.size() > rpc::MaxWireSize)
        throw TransportError(QStringLiteral("The reply from %1 is too large").arg(url.toDisplayString()));
    // A connection that ends inside the body is not always reported as an error; a body shorter than its
    // announced length is one, and the request reached the server.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    // Qt may inflate an encoded body, whose size then cannot be compared with the announced one.
    // Otherwise 600 bytes read of 1000 announced is an error.
    if (announced.isValid() && !reply->hasRawHeader("Content-Encoding") && body.size() < announced.toLongLong())
        throw TransportError(QStringLiteral("The reply from %1 ended early").arg(url.toDisplayString()));
    return body;
}

QByteArray LocalChannel::post(const QByteArray& request)
{
    if (!m_handler)
        throw TransportError(QStringLiteral("No local service"));
    // Runs on the caller's thread, with no time-out or size limit; call headers are not passed on.
    return m_handler(request);
}

} // namespace rpc
