// What no outsider can take from the service, with small limits so each attack runs in seconds: compressed
// requests cannot inflate beyond their ratio or the body budget, bodies held half-sent cannot pass the budget,
// trickling connections make room for new clients, a slow reader still gets a large file, an upload whose
// client has gone is not stored, and large bodies are read one at a time.

#include "CaptureChannel.h"
#include "CookieChannel.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "DevWeb.h"
#include "RawHttpClient.h"

#include <QRandomGenerator>
#include <QtEndian>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extra = {})
{
    return "POST " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra
        + "Content-Type: application/octet-stream\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n"
        + body;
}

// The exception text of a reply of the main endpoint, empty when it is not an exception.
QString exceptionOf(const QByteArray& reply)
{
    const qsizetype at = reply.indexOf("\r\n\r\n");
    if (at < 0)
        return QStringLiteral("no reply");
    rpc::Message message;
    try {
        message.readReply(reply.mid(at + 4), rpc::Encryption {});
    } catch (const KivoException& e) {
        return e.message();
    }
    return {};
}

using devtest::CaptureChannel;

// The cookie header of a fresh demo login, as a client sends it; empty when the login failed.
QByteArray demoCookieHeader(const dev::DevService& service)
{
    devtest::CookieClient client(service.port());
    if (devtest::login(*client.betting, QStringLiteral("demo"), QStringLiteral("kivo2026")) <= 0)
        return {};
    return "Cookie: " + QByteArray::fromStdString(client.channel->cookie) + "\r\n";
}

int storedUploads(dev::DevService& service)
{
    QSqlDatabase db = service.store().connection();
    return dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM uploads")).toInt();
}

} // namespace

class TestDevServiceFloods : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void compressionBombsAreRefusedBeforeTheyInflate();
    void onlyALoggedInUploadInflatesLarge_data();
    void onlyALoggedInUploadInflatesLarge();
    void inflatingCountsAgainstTheBodyBudget();
    void heldPartialBodiesCannotPassTheBudget();
    void tricklingConnectionsMakeRoomForNewClients();
    void slowReaderGetsALargeFileWhole();
    void uploadOfAClientThatHasGoneIsNotStored();
    void largeBodiesAreReadOneAtATime();
};

void TestDevServiceFloods::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
}

void TestDevServiceFloods::compressionBombsAreRefusedBeforeTheyInflate()
{
    QTemporaryDir dir;
    // An operator who expects no highly repetitive uploads caps the ratio.
    auto service = devtest::startService(dir, {{QStringLiteral("MaxInflateRatio"), QStringLiteral("100")}});
    // 16 MiB of zeros deflate to some 16 KB: a thousand times their size.
    const QByteArray bomb = rpc::pack(QByteArray(16 << 20, '\0'), rpc::PackOptions {}, 0, {});
    QVERIFY(bomb.size() < 64 * 1024);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 4; ++i) {
        sockets.push_back(rawhttp::connectTo(service->port()));
        QVERIFY(sockets.back());
        sockets.back()->write(post("/bin", bomb));
        sockets.back()->flush();
    }
    for (auto& s : sockets) {
        const auto e = rawhttp::readToEnd(*s, 30000);
        QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 200 OK"));
        const QString error = exceptionOf(e.reply);
        QVERIFY2(error.contains(QStringLiteral("more than 100 times its size")), qPrintable(error));
    }
    QCOMPARE(service->bodyBytesInFlight(), std::size_t {0});
}

void TestDevServiceFloods::onlyALoggedInUploadInflatesLarge_data()
{
    QTest::addColumn<bool>("upload");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("refused");
    // Repetitive text compresses some 500 times: far within the ratio cap, so only the call's limit can stop it.
    QTest::newRow("large search, anonymous") << false << (3 << 20) << false << true;
    QTest::newRow("large search, logged in") << false << (3 << 20) << true << true;
    QTest::newRow("large upload, anonymous") << true << (3 << 20) << false << true;
    QTest::newRow("large upload, logged in") << true << (3 << 20) << true << false;
    QTest::newRow("small upload, anonymous") << true << (64 << 10) << false << false;
}

void TestDevServiceFloods::onlyALoggedInUploadInflatesLarge()
{
    QFETCH(bool, upload);
    QFETCH(int, bytes);
    QFETCH(bool, loggedIn);
    QFETCH(bool, refused);
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    const QByteArray cookieHeader = loggedIn ? demoCookieHeader(*service) : QByteArray();
    QVERIFY(!loggedIn || !cookieHeader.isEmpty());
    const int before = storedUploads(*service);

    CaptureChannel capture;
    rpc::Message message;
    auto betting = MainContract::createClientService(&message, &capture);
    const QByteArray line = QByteArrayLiteral("1:[胜]/2:[平]/3:[负]\r\n");
    if (upload) {
        QString name;
        QVERIFY_THROWS_EXCEPTION(rpc::TransportError, betting->uploadTickets(line.repeated(bytes / line.size()), name));
    } else {
        std::unique_ptr<MainContract::OrderTogetherArray> list;
        QVERIFY_THROWS_EXCEPTION(rpc::TransportError,
                                 betting->getTogetherList(1, 0, QString(bytes / 2, QLatin1Char('a')), list));
    }
    QVERIFY(capture.request.size() * 100 < bytes);

    const auto e = rawhttp::exchange(service->port(), post("/bin", capture.request, cookieHeader), 60000);
    QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 200 OK"));
    const QString error = exceptionOf(e.reply);
    if (refused)
        QVERIFY2(error.contains(QStringLiteral("exceeds the limit of 1048576 bytes")), qPrintable(error));
    else
        QCOMPARE(error, QString());
    QCOMPARE(storedUploads(*service), before + (upload && loggedIn ? 1 : 0));
    QTRY_COMPARE_WITH_TIMEOUT(service->bodyBytesInFlight(), std::size_t {0}, 15000);
}

void TestDevServiceFloods::inflatingCountsAgainstTheBodyBudget()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir, {{QStringLiteral("MaxBodyBytesInFlight"), QStringLiteral("1048576")}});
    // A 40 KB compressed body announcing 3 MiB: within the ratio, beyond the budget.
    QByteArray payload(40 * 1024, Qt::Uninitialized);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(payload.data()), payload.size() / 4);
    qToLittleEndian<quint32>(3u << 20, payload.data());
    QByteArray wire("KVRM\x01\x01\x00\x00", 8);
    char length[4];
    qToLittleEndian<quint32>(static_cast<quint32>(payload.size()), length);
    wire.append(length, 4);
    wire += payload;
    const auto e = rawhttp::exchange(service->port(), post("/bin", wire), 30000);
    QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 503 Service Unavailable"));
    QCOMPARE(service->bodyBytesInFlight(), std::size_t {0});
}

void TestDevServiceFloods::heldPartialBodiesCannotPassTheBudget()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir,
                                         {{QStringLiteral("MaxBodyBytesInFlight"), QStringLiteral("1048576")},
                                          {QStringLiteral("RateWindowSeconds"), QStringLiteral("2")},
                                          {QStringLiteral("MaxConnectionsPerAddress"), QStringLiteral("100")}});
    // Six bodies of 512 KiB, each sent half, then trickled: together three times the budget.
    constexpr int Attackers = 6;
    constexpr int Length = 512 * 1024;
    std::vector<std::unique_ptr<QTcpSocket>> attackers;
    for (int i = 0; i < Attackers; ++i) {
        attackers.push_back(rawhttp::connectTo(service->port()));
        QVERIFY(attackers.back());
        attackers.back()->write("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(Length)
                                + "\r\n\r\n" + QByteArray(Length / 2, 'a'));
    }
    // A logged-in user is served meanwhile.
    devtest::DemoClient demo = devtest::loginDemo(*service);
    QVERIFY(demo.session.loginId > 0);
    QVERIFY(!devtest::currentIssue(*service, 44).isEmpty());

    std::vector<QByteArray> replies(Attackers);
    int open = Attackers;
    // Bounded by count: 150 rounds of 200 ms, a byte more on each body every 2 s.
    for (int round = 0; round < 150 && open > 0; ++round) {
        open = 0;
        for (int i = 0; i < Attackers; ++i) {
            QTcpSocket& s = *attackers[static_cast<std::size_t>(i)];
            s.waitForReadyRead(1);
            replies[static_cast<std::size_t>(i)] += s.readAll();
            if (s.state() != QAbstractSocket::ConnectedState)
                continue;
            ++open;
            if (round % 10 == 9) {
                s.write("a", 1);
                s.flush();
            }
        }
        QVERIFY2(service->bodyBytesInFlight() <= 1048576, QByteArray::number(service->bodyBytesInFlight()).constData());
        QTest::qWait(200);
    }
    QCOMPARE(open, 0);
    int busy = 0;
    QByteArray answers;
    for (const QByteArray& r : replies) {
        busy += r.startsWith("HTTP/1.1 503 Service Unavailable") ? 1 : 0;
        answers += r.left(r.indexOf("\r\n")) + ';';
    }
    // At most two bodies fit in the budget at a time; the others were refused or shed with 503.
    QVERIFY2(busy >= Attackers - 2, answers.constData());
    QTRY_COMPARE_WITH_TIMEOUT(service->bodyBytesInFlight(), std::size_t {0}, 10000);
}

void TestDevServiceFloods::tricklingConnectionsMakeRoomForNewClients()
{
    QTemporaryDir dir;
    constexpr int Slots = 40;
    auto service = devtest::startService(dir,
                                         {{QStringLiteral("MaxConnections"), QString::number(Slots)},
                                          {QStringLiteral("MaxConnectionsPerAddress"), QStringLiteral("1000")},
                                          {QStringLiteral("HeadTimeoutSeconds"), QStringLiteral("3600")}});
    // Every slot taken by a connection that sends a header byte now and then.
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < Slots; ++i) {
        slow.push_back(rawhttp::connectTo(service->port()));
        QVERIFY(slow.back());
        slow.back()->write("POST /bin HTTP/1.1\r\n");
        slow.back()->flush();
    }
    QTRY_COMPARE_WITH_TIMEOUT(service->connectionCount(), Slots, 10000);
    // Older than a second, and a byte more on each.
    QTest::qWait(1100);
    for (auto& s : slow) {
        s->write("X");
        s->flush();
    }
    // New clients are answered instead of refused, one after the other.
    for (int i = 0; i < 5; ++i) {
        const auto e
            = rawhttp::exchange(service->port(), "GET /web/home HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 200 OK"));
    }
    // Room was made by closing trickling connections.
    const auto closed = [&slow] {
        return std::count_if(slow.begin(), slow.end(),
                             [](const auto& s) { return s->state() != QAbstractSocket::ConnectedState; });
    };
    QTRY_VERIFY_WITH_TIMEOUT(closed() >= 1, 10000);
}

void TestDevServiceFloods::slowReaderGetsALargeFileWhole()
{
    QTemporaryDir dir;
    // A second without a byte ends a connection; the least rate is the default, 4096 bytes/s.
    auto service = devtest::startService(dir, {{QStringLiteral("IoTimeoutSeconds"), QStringLiteral("1")}});
    // More than every buffer between the two ends can hold, so the service's writes wait for the reader.
    QByteArray content(8 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(11).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    dev::addUpdateFile(service->store(), QStringLiteral("big.bin"), QStringLiteral("big"), QString(), content);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    const int small = 8192;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<quint16>(service->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QVERIFY(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    const timeval wait {30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const QByteArray request = "GET /update/files/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    QCOMPARE(::send(fd, request.constData(), static_cast<std::size_t>(request.size()), MSG_NOSIGNAL),
             static_cast<ssize_t>(request.size()));
    QByteArray reply;
    char buffer[65536];
    // About 16 KiB/s for 160 reads (some 8 s, one 256 KiB piece taking 16 s): the old rule gave a piece 10 s
    // plus its size at 64 KiB/s.
    for (int i = 0; i < 160; ++i) {
        const ssize_t n = ::recv(fd, buffer, 800, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
        QTest::qWait(50);
    }
    // Then all of it, as fast as it comes.
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, n);
    }
    ::close(fd);
    QCOMPARE(reply.left(reply.indexOf("\r\n")), QByteArrayLiteral("HTTP/1.1 200 OK"));
    const QByteArray body = reply.mid(reply.indexOf("\r\n\r\n") + 4);
    QCOMPARE(body.size(), content.size());
    QVERIFY(body == content);
}

void TestDevServiceFloods::uploadOfAClientThatHasGoneIsNotStored()
{
    QTemporaryDir dir;
    // One worker, and logins slow enough to keep it busy while the upload's client goes away.
    auto service = devtest::startService(dir,
                                         {{QStringLiteral("WorkerThreads"), QStringLiteral("1")},
                                          {QStringLiteral("PasswordIterations"), QStringLiteral("2000000")}});
    const QByteArray cookieHeader = demoCookieHeader(*service);
    QVERIFY(!cookieHeader.isEmpty());
    const int before = storedUploads(*service);
    // The request a client would send, with a few thousand lines.
    CaptureChannel capture;
    rpc::Message message;
    auto betting = MainContract::createClientService(&message, &capture);
    QByteArray lines;
    for (int i = 0; i < 4000; ++i)
        lines += "1:[胜]/2:[平]/3:[负]\r\n";
    QString name;
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, betting->uploadTickets(lines, name));
    QVERIFY(!capture.request.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(service->connectionCount(), 0, 15000);

    // A login takes the worker; its body is held until it is done.
    CaptureChannel loginCapture;
    rpc::Message loginMessage;
    MainContract::LoginInfo info;
    info.aUserName = QStringLiteral("demo");
    info.aPassword = devtest::encipher(QStringLiteral("kivo2026"));
    qint64 loginId = 0;
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError,
                             MainContract::createClientService(&loginMessage, &loginCapture)->login(&info, loginId));
    const auto busy = rawhttp::connectTo(service->port());
    QVERIFY(busy);
    busy->write(post("/bin", loginCapture.request));
    busy->flush();
    QTRY_VERIFY_WITH_TIMEOUT(service->bodyBytesInFlight() > 0, 15000);

    // Meanwhile the upload is sent whole, and its client gives up at once: it waits for the worker.
    {
        const auto s = rawhttp::connectTo(service->port());
        QVERIFY(s);
        s->write(post("/bin", capture.request, cookieHeader));
        s->flush();
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            QVERIFY(s->waitForDisconnected(5000));
    }
    QVERIFY(rawhttp::readToEnd(*busy, 60000).reply.startsWith("HTTP/1.1 200 OK"));
    // The service has finished with the upload once its connection is gone.
    QTRY_COMPARE_WITH_TIMEOUT(service->connectionCount(), 0, 30000);

    // The same request from a client that waits for its answer is stored, and only that one.
    const auto e = rawhttp::exchange(service->port(), post("/bin", capture.request, cookieHeader), 30000);
    QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 200 OK"));
    QCOMPARE(exceptionOf(e.reply), QString());
    QTRY_COMPARE_WITH_TIMEOUT(service->connectionCount(), 0, 30000);
    QCOMPARE(storedUploads(*service), before + 1);
}

// Three bodies of 2 MiB arrive half-sent at once: with the default setting only one is read while it is under way,
// the others wait unread; once the rest arrives each is answered in turn.
void TestDevServiceFloods::largeBodiesAreReadOneAtATime()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    constexpr int Clients = 3;
    constexpr int Length = 2 << 20;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(rawhttp::connectTo(service->port()));
        QVERIFY(clients.back());
        clients.back()->write("POST /bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: "
                              + QByteArray::number(Length) + "\r\n\r\n" + QByteArray(Length / 2, 'a'));
        clients.back()->flush();
    }
    // One half is read; then for 40 rounds of 50 ms, bodies that take their turn early would be counted too.
    QTRY_VERIFY_WITH_TIMEOUT(service->bodyBytesInFlight() >= std::size_t {Length / 2}, 30000);
    for (int round = 0; round < 40; ++round) {
        for (auto& c : clients)
            c->waitForBytesWritten(1);
        // One body under way holds at most its length; two would hold more than one length together.
        QVERIFY2(service->bodyBytesInFlight() <= std::size_t {Length},
                 QByteArray::number(service->bodyBytesInFlight()).constData());
        QTest::qWait(50);
    }
    for (auto& c : clients) {
        c->write(QByteArray(Length / 2, 'a'));
        c->flush();
    }
    for (auto& c : clients) {
        const rawhttp::Exchange e = rawhttp::readToEnd(*c, 30000);
        QVERIFY2(e.reply.startsWith("HTTP/1.1 200"), e.statusLine().constData());
    }
    QTRY_COMPARE_WITH_TIMEOUT(service->bodyBytesInFlight(), std::size_t {0}, 10000);
}

QTEST_GUILESS_MAIN(TestDevServiceFloods)
#include "tst_devservice_floods.moc"
