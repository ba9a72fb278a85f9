/*
 * Sends each request as a hand-written HTTP POST on a new blocking socket bound to a given local
 * address, and returns the body of the reply. No connection outlives its request, so the cookie
 * taken from one reply and sent with the next is what joins the calls into a session.
 * AddressClient puts such a channel, a message and a betting proxy together.
 */
#pragma once

// A main-endpoint channel whose connections leave from a chosen loopback address (127.0.0.2 and so on), so
// one test plays clients the service tells apart by address. It keeps the session cookie the service sets.

#include "Channel.h"
#include "MainContract.h"
#include "Message.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <memory>

namespace devtest {

class BoundAddressChannel final : public rpc::Channel
{
public:
    BoundAddressChannel(const QString& localAddress, int port)
        : m_local(localAddress)
        , m_port(port)
    { }

protected:
    QByteArray post(const QByteArray& request) override
    {
        QTcpSocket socket;
        // Port 0 lets the system pick the source port. The bind has to come before connecting, or
        // the system would choose the source address as well.
        if (!socket.bind(QHostAddress(m_local), 0))
            throw rpc::TransportError(QStringLiteral("cannot bind to %1").arg(m_local));
        socket.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (!socket.waitForConnected(5000))
            throw rpc::TransportError(QStringLiteral("no connection"));
        QByteArray head = "POST /bin HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                          "Content-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(request.size()) + "\r\n";
        if (!m_cookie.isEmpty())
            head += "Cookie: " + m_cookie + "\r\n";
        for (const auto& [name, value] : callHeaders())
            head += name + ": " + value + "\r\n";
        socket.write(head + "\r\n" + request);
        QByteArray reply;
        qsizetype headEnd = -1;
        qsizetype length = -1;
        // Until the blank line is found only the first test counts. Then the full size is known:
        // with headEnd 120 and a length of 50, the loop reads until 174 bytes are in, the 4 being
        // the \r\n\r\n itself.
        while (headEnd < 0 || reply.size() < headEnd + 4 + length) {
            if (!socket.waitForReadyRead(10000) && socket.bytesAvailable() == 0)
                break;
            reply += socket.readAll();
            if (headEnd < 0 && (headEnd = reply.indexOf("\r\n\r\n")) >= 0)
                length = headerValue(reply.left(headEnd), "content-length").toLongLong();
        }
        if (headEnd < 0 || !reply.startsWith("HTTP/1.1 200"))
            throw rpc::TransportError(QStringLiteral("no reply"));
        const QByteArray cookie = headerValue(reply.left(headEnd), "set-cookie");
        if (!cookie.isEmpty())
            m_cookie = cookie.left(cookie.indexOf(';'));
        return reply.mid(headEnd + 4, length);
    }

private:
    // The name must be given in lower case, as only the line's side is lowered. A line without a
    // colon, such as the status line, is passed over, and trimming drops the \r left by splitting
    // at \n. The first match wins; an absent header gives an empty value.
    static QByteArray headerValue(const QByteArray& head, const QByteArray& name)
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }

    QString m_local;
    int m_port;
    QByteArray m_cookie;
};

// A betting-interface client on a channel of its own from a loopback address.
struct AddressClient
{
    AddressClient(const QString& localAddress, int port)
        : channel(std::make_unique<BoundAddressChannel>(localAddress, port))
        , message(std::make_unique<rpc::Message>())
        , betting(MainContract::createClientService(message.get(), channel.get()))
    { }
    // The proxy is built from raw pointers to the other two, so it is declared last: made after
    // them and destroyed before them.
    std::unique_ptr<BoundAddressChannel> channel;
    std::unique_ptr<rpc::Message> message;
    std::unique_ptr<MainContract::IClientService> betting;
};

} // namespace devtest
