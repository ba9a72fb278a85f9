#pragma once

#include "Encryption.h"
#include "KivoException.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class QNetworkAccessManager;

namespace rpc {

class Message;

// Transport failure: no connection, a time-out, an HTTP error or a reply that is too large.
class TransportError : public KivoException
{
public:
    // requestMayHaveArrived is false only when the request provably never reached the server (no connection
    // could be made); a lost reply leaves the outcome of the call unknown.
    explicit TransportError(const QString& message, bool requestMayHaveArrived = true)
        : KivoException(message, QStringLiteral("EROTransportError"))
        , m_mayHaveArrived(requestMayHaveArrived)
    { }
    bool requestMayHaveArrived() const { return m_mayHaveArrived; }

private:
    bool m_mayHaveArrived;
};

// A channel carries one message at a time to the server and back, synchronously.
class Channel
{
public:
    Channel();
    virtual ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    Encryption& encryption() { return m_encryption; }
    const Encryption& encryption() const { return m_encryption; }

    // Sends the message's request and leaves the reply in it; a server exception in the reply is raised.
    void dispatch(Message& message);

    // An HTTP header sent with every request until it is set empty (the bet's request identifier).
    void setCallHeader(const QByteArray& name, const QByteArray& value);
    const std::map<QByteArray, QByteArray>& callHeaders() const { return m_callHeaders; }
    // Ends the login session the channel carries (log-out); failures are ignored.
    virtual void endSession() { }

protected:
    virtual QByteArray post(const QByteArray& request) = 0;

private:
    Encryption m_encryption;
    std::map<QByteArray, QByteArray> m_callHeaders;
};

// HTTP(S) channel on Qt Network. The caller's thread runs a local event loop while the request is under
// way, so timers and the wait dialog keep working. Cookies the server sets (the login session) are kept in
// memory for the life of the channel and sent with every later request to the same server.
class HttpChannel final : public Channel
{
public:
    HttpChannel();
    ~HttpChannel() override;

    QString targetURL() const { return m_targetUrl; }
    void setTargetURL(const QString& url) { m_targetUrl = url; }
    // Longest time a request may take without progress, in milliseconds.
    int timeout() const { return m_timeoutMs; }
    void setTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Sends DELETE to the address with the session cookie, then forgets the cookies.
    void endSession() override;

protected:
    QByteArray post(const QByteArray& request) override;

private:
    QNetworkAccessManager& manager();

    QString m_targetUrl;
    int m_timeoutMs = 60000;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Channel that hands the request to a function (a dispatcher in the same process); for tests and tools.
class LocalChannel final : public Channel
{
public:
    using Handler = std::function<QByteArray(const QByteArray&)>;
    explicit LocalChannel(Handler handler = {})
        : m_handler(std::move(handler))
    { }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

protected:
    QByteArray post(const QByteArray& request) override;

private:
    Handler m_handler;
};

} // namespace rpc
