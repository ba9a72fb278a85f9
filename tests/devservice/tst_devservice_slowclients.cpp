// Slow and silent connections: more clients trickling their request in a byte at a time than there are
// workers must not keep a normal client waiting, and a connection that sends nothing is closed after the
// I/O time limit.

#include "DevServiceFixture.h"
#include "RawHttpClient.h"

#include <QTcpSocket>
#include <QTimer>

using namespace MainContract;

class TestDevServiceSlowClients : public QObject
{
    Q_OBJECT

private slots:
    void normalCallAnsweredWhileManyConnectionsTrickle();
    void silentConnectionIsClosed();
    void encodedOrOversizedBodiesAreRefused();
    void smallCompressedRequestCannotInflatePastTheLimit();
};

void TestDevServiceSlowClients::normalCallAnsweredWhileManyConnectionsTrickle()
{
    QTemporaryDir dir;
    // All from one address here, so its share is raised; more than the old one-thread-per-connection limit.
    auto service = devtest::startService(dir, {{QStringLiteral("MaxConnectionsPerAddress"), QStringLiteral("1000")}});
    constexpr int Slow = 300;
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < Slow; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(service->port()));
        QVERIFY(s->waitForConnected(5000));
        s->write("POST /bin HTTP/1.1\r\n");
        s->flush();
        slow.push_back(std::move(s));
    }
    // One more header byte on every connection twice a second, while the normal call runs.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, &trickle, [&] {
        for (auto& s : slow) {
            s->write("X");
            s->flush();
        }
    });
    trickle.start(500);
    QTest::qWait(1000);

    auto main = devtest::mainCompose(*service);
    // Bounded: a starved call would wait for as long as the trickle goes on and run into this limit, while a
    // busy machine only makes an answered call slower.
    dynamic_cast<rpc::HttpChannel*>(main->channel())->setTimeout(60000);
    auto betting = createClientService(main->message(), main->channel());
    QVERIFY(devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026")) > 0);
    auto match = devtest::matchCompose(*service);
    dynamic_cast<rpc::HttpChannel*>(match->channel())->setTimeout(60000);
    QVERIFY(!MatchContract::createMatchService(match->message(), match->channel())
                 ->getCurrentIssue(QStringLiteral("44"))
                 .isEmpty());
    trickle.stop();
}

void TestDevServiceSlowClients::silentConnectionIsClosed()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir, {{QStringLiteral("IoTimeoutSeconds"), QStringLiteral("1")}});
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(service->port()));
    QVERIFY(s.waitForConnected(5000));
    s.write("POST /bin HTTP/1.1\r\nHost: x\r\n");
    s.flush();
    // Nothing more: the service gives up on it.
    QTRY_VERIFY_WITH_TIMEOUT(s.state() == QAbstractSocket::UnconnectedState, 60000);
}

void TestDevServiceSlowClients::encodedOrOversizedBodiesAreRefused()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    // The status line, however long a busy machine takes to send it: read until it has come, not for a set time.
    const auto statusOf = [&](const QByteArray& request) {
        const auto s = rawhttp::connectTo(service->port());
        if (!s)
            return QByteArray();
        s->write(request);
        s->flush();
        QByteArray reply;
        while (!reply.contains("\r\n") && s->waitForReadyRead(60000))
            reply += s->readAll();
        return reply.left(reply.indexOf("\r\n"));
    };
    // A compressed body could inflate far beyond every limit.
    QCOMPARE(statusOf("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\nabcd"),
             QByteArrayLiteral("HTTP/1.1 415 Unsupported Media Type"));
    // The match endpoint takes small requests only; the main one takes ticket uploads up to 96 MiB.
    QCOMPARE(statusOf("POST /match HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n"),
             QByteArrayLiteral("HTTP/1.1 413 Payload Too Large"));
    QCOMPARE(statusOf("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 110000000\r\n\r\n"),
             QByteArrayLiteral("HTTP/1.1 413 Payload Too Large"));
}

void TestDevServiceSlowClients::smallCompressedRequestCannotInflatePastTheLimit()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    // 1 MiB of zeros compresses to about a kilobyte: well under the body limit on the wire.
    const rpc::MatchEncryptionSettings keys;
    const QByteArray wire = rpc::pack(QByteArray(1 << 20, '\0'), rpc::PackOptions {}, keys.method, keys.sendKey);
    QVERIFY(wire.size() < 8192);
    QTcpSocket s;
    s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(service->port()));
    QVERIFY(s.waitForConnected(5000));
    s.write("POST /match HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
            "application/octet-stream\r\nContent-Length: "
            + QByteArray::number(wire.size()) + "\r\n\r\n" + wire);
    s.flush();
    // Connection: close: the reply ends when the service closes the connection.
    QByteArray reply;
    while (s.state() == QAbstractSocket::ConnectedState && s.waitForReadyRead(60000))
        reply += s.readAll();
    reply += s.readAll();
    const qsizetype bodyAt = reply.indexOf("\r\n\r\n");
    QVERIFY(bodyAt > 0);
    rpc::Message message;
    rpc::Encryption encryption;
    encryption.EncryptionMethod = keys.method;
    encryption.EncryptionSendKey = keys.sendKey;
    encryption.EncryptionRecvKey = keys.receiveKey;
    try {
        message.readReply(reply.mid(bodyAt + 4), encryption);
        QFAIL("the request was read");
    } catch (const KivoException& e) {
        QVERIFY2(e.message().contains(QStringLiteral("exceeds the limit of 65536")), qPrintable(e.message()));
    }
}

QTEST_GUILESS_MAIN(TestDevServiceSlowClients)
#include "tst_devservice_slowclients.moc"
