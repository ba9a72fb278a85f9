#pragma once

// Raw HTTP over a plain socket, for tests that send what no well-behaved client would: malformed framing,
// endless or trickled heads, and several requests on one connection.

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

namespace rawhttp {

inline std::unique_ptr<QTcpSocket> connectTo(int port)
{
    auto s = std::make_unique<QTcpSocket>();
    s->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
    if (!s->waitForConnected(5000))
        return nullptr;
    return s;
}

struct Exchange
{
    QByteArray reply; // everything read
    bool closed = false; // the service ended the connection
    qint64 elapsedMs = 0; // until it did, or until the wait ran out

    // "HTTP/1.1 400 Bad Request": the first line of the reply.
    QByteArray statusLine() const { return reply.left(reply.indexOf("\r\n")); }
};

// Reads until the service closes the connection or nothing has come for waitMs (a long reply on a busy machine
// keeps coming, so only silence ends the wait).
inline Exchange readToEnd(QTcpSocket& s, int waitMs)
{
    Exchange e;
    QElapsedTimer timer;
    timer.start();
    QElapsedTimer silence;
    silence.start();
    while (silence.elapsed() < waitMs) {
        if (s.state() != QAbstractSocket::ConnectedState) {
            e.closed = true;
            break;
        }
        if (s.waitForReadyRead(static_cast<int>(std::max<qint64>(1, waitMs - silence.elapsed())))) {
            e.reply += s.readAll();
            silence.restart();
        } else if (s.state() != QAbstractSocket::ConnectedState
                   || s.error() == QAbstractSocket::RemoteHostClosedError) {
            e.closed = true;
        }
        if (e.closed)
            break;
    }
    e.reply += s.readAll();
    e.elapsedMs = timer.elapsed();
    return e;
}

// Sends request on a new connection and reads until the service closes it or is silent for waitMs.
inline Exchange exchange(int port, const QByteArray& request, int waitMs = 5000)
{
    const auto s = connectTo(port);
    if (!s)
        return {};
    s->write(request);
    s->flush();
    return readToEnd(*s, waitMs);
}

} // namespace rawhttp
