#pragma once

#include "KivoException.h"
#include "RoEncryption.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <memory>

class RoMessage;
class QNetworkAccessManager;

// Transport failure: no connection, a time-out, an HTTP error or a reply that is too large.
class RoTransportError : public KivoException
{
public:
    // requestMayHaveArrived is false only when the request provably never reached the server (no connection
    // could be made); a lost reply leaves the outcome of the call unknown.
    explicit RoTransportError(const QString& message, bool requestMayHaveArrived = true)
        : KivoException(message, QStringLiteral("EROTransportError"))
        , m_mayHaveArrived(requestMayHaveArrived)
    { }
    bool requestMayHaveArrived() const { return m_mayHaveArrived; }

private:
    bool m_mayHaveArrived;
};

// A channel carries one message at a time to the server and back, synchronously.
class RoTransportChannel
{
public:
    RoTransportChannel();
    virtual ~RoTransportChannel();
    RoTransportChannel(const RoTransportChannel&) = delete;
    RoTransportChannel& operator=(const RoTransportChannel&) = delete;

    RoEncryption& Encryption() { return m_encryption; }
    const RoEncryption& Encryption() const { return m_encryption; }

    // Sends the message's request and leaves the reply in it; a server exception in the reply is raised.
    void Dispatch(RoMessage& message);

    // An HTTP header sent with every request until it is set empty (the bet's request identifier).
    void SetCallHeader(const QByteArray& name, const QByteArray& value);
    const std::map<QByteArray, QByteArray>& CallHeaders() const { return m_callHeaders; }
    // Ends the login session the channel carries (log-out); failures are ignored.
    virtual void EndSession() { }

protected:
    virtual QByteArray post(const QByteArray& request) = 0;

private:
    RoEncryption m_encryption;
    std::map<QByteArray, QByteArray> m_callHeaders;
};

// HTTP(S) channel on Qt Network. The caller's thread runs a local event loop while the request is under
// way, so timers and the wait dialog keep working. Cookies the server sets (the login session) are kept in
// memory for the life of the channel and sent with every later request to the same server.
class RoHttpChannel final : public RoTransportChannel
{
public:
    RoHttpChannel();
    ~RoHttpChannel() override;

    QString TargetURL() const { return m_targetUrl; }
    void SetTargetURL(const QString& url) { m_targetUrl = url; }
    // Longest time a request may take without progress, in milliseconds.
    int Timeout() const { return m_timeoutMs; }
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Sends DELETE to the address with the session cookie, then forgets the cookies.
    void EndSession() override;

protected:
    QByteArray post(const QByteArray& request) override;

private:
    QNetworkAccessManager& manager();

    QString m_targetUrl;
    int m_timeoutMs = 60000;
    std::unique_ptr<QNetworkAccessManager> m_manager;
};

// Channel that hands the request to a function (a dispatcher in the same process); for tests and tools.
class RoLocalChannel final : public RoTransportChannel
{
public:
    using Handler = std::function<QByteArray(const QByteArray&)>;
    explicit RoLocalChannel(Handler handler = {})
        : m_handler(std::move(handler))
    { }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

protected:
    QByteArray post(const QByteArray& request) override;

private:
    Handler m_handler;
};
