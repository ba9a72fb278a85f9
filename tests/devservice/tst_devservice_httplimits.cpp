// The HTTP front's own rules, seen from a raw socket: framing a proxy could read differently is refused with
// 400 and the connection closed, an endless head is cut with 431, a head that trickles in is cut at its
// deadline and a body below the least rate at the end of its window, one address cannot take every connection, and
// large update files arrive whole.

#include "DevServiceFixture.h"
#include "DevStore.h"
#include "DevWeb.h"
#include "RawHttpClient.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRandomGenerator>

#include <thread>

// Runs a real service in the test process and sends it hand-written bytes, then judges the status
// line, the headers and whether the connection closed. Tests content with the common settings
// share one service, started before the first test and dropped after the last; tests that need a
// tight limit, or that stop the service, start their own on a temporary directory, so that no
// setting reaches another test. Clients that trickle or wait are paced by socket waits and bounded
// by a count or a clock, so a limit that fails to act ends in a failed check and not a hang.
class TestDevServiceHttpLimits : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row, so the two names must change together.
    void malformedFramingIsRefusedAndClosed_data();
    void malformedFramingIsRefusedAndClosed();
    void endlessHeaderLineIsCutWith431();
    void headMustArriveWithinItsDeadline();
    void bodyMustKeepTheLeastRate();
    void connectionsPerAddressAreLimited();
    void keptAliveConnectionServesPipelinedRequestsUpToItsLimit();
    void expectContinueIsAnswered();
    void largeUpdateFileArrivesWholeAndMatchesTheManifest();
    void stopAnswersRequestsUnderWayAndClosesIdleConnections();

private:
    QTemporaryDir m_dir;
    // Declared after the directory, so it is destroyed first: the service is gone before its files
    // are removed.
    std::unique_ptr<dev::DevService> m_service;
};

// Two requests a connection is the smallest limit that still shows both a kept-alive answer and a
// closing one. Tests on the shared service that send more on one connection must reckon with it.
void TestDevServiceHttpLimits::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
    m_service = devtest::startService(m_dir, {{QStringLiteral("KeepAliveRequests"), QStringLiteral("2")}});
}

// Ends the service while the application object still exists; on a null pointer, when no service
// was started, the reset does nothing.
void TestDevServiceHttpLimits::cleanupTestCase()
{
    m_service.reset();
}

// Each row is a complete request in raw bytes and the status line it must get. The bytes are
// spelled out because an HTTP client class would not send such framing.
void TestDevServiceHttpLimits::malformedFramingIsRefusedAndClosed_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("status");
    const QByteArray bad = "HTTP/1.1 400 Bad Request";
    // Two readers would disagree on where this body ends: with 5 it is "hello", with 16 it also
    // takes the next 11 bytes, "GET /web/ho", from the request that follows.
    QTest::newRow("two different lengths")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 16\r\n\r\nhello") << bad;
    // Agreeing values are refused as well: the rule is one length field, not one distinct length.
    QTest::newRow("the same length twice")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 5\r\n\r\nhello") << bad;
    QTest::newRow("a list of lengths") << QByteArray(
        "POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 5, 5\r\n\r\nhello")
                                       << bad;
    // The value must be digits alone, though many number parsers would read +5 as 5.
    QTest::newRow("a signed length") << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\nhello")
                                     << bad;
    // Both orders of the two fields have a row, so that the refusal cannot hang on which of them
    // is met first.
    QTest::newRow("transfer coding, then length")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n"
                      "5\r\nhello\r\n0\r\n\r\n")
        << bad;
    QTest::newRow("length, then transfer coding")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n"
                      "5\r\nhello\r\n0\r\n\r\n")
        << bad;
    QTest::newRow("unknown coding beside a length")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip\r\nContent-Length: 5\r\n\r\nhello")
        << bad;
    // A line that starts with a space or a tab continues the header above it. A reader that does
    // not join the two sees another header, or none.
    QTest::newRow("obs-fold") << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n folded\r\n"
                                            "Content-Length: 0\r\n\r\n")
                              << bad;
    QTest::newRow("tab fold") << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nX-Note: a\r\n\tfolded\r\n\r\n") << bad;
    // Here there is no header above for the indented line to continue, a case that code handling
    // folds may treat apart.
    QTest::newRow("space before the first header")
        << QByteArray("POST /bin HTTP/1.1\r\n Host: x\r\nContent-Length: 0\r\n\r\n") << bad;
    // The row holds no CRLF at all; the first one comes with the request appended by the test, so
    // a reader that looks only for CRLF would take both requests for one head.
    QTest::newRow("bare LF everywhere") << QByteArray("POST /bin HTTP/1.1\nHost: x\nContent-Length: 0\n\n") << bad;
    QTest::newRow("bare LF after a header")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\nContent-Length: 0\r\n\r\n") << bad;
    // The lone CR would leave the length hidden inside the value of Host for one reader and make
    // it a header of its own for another.
    QTest::newRow("CR without LF") << QByteArray("POST /bin HTTP/1.1\r\nHost: x\rContent-Length: 0\r\n\r\n") << bad;
    QTest::newRow("space in the target") << QByteArray("GET /web/home now HTTP/1.1\r\nHost: x\r\n\r\n") << bad;
    // Documented answers that stay.
    QTest::newRow("transfer coding alone")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n")
        << QByteArray("HTTP/1.1 411 Length Required");
    // Not a framing error, but a space in the identifier gets the same 400 and the same closed
    // connection.
    QTest::newRow("bad request identifier")
        << QByteArray("POST /bin HTTP/1.1\r\nHost: x\r\nKivo-Request-Id: a b\r\nContent-Length: 0\r\n\r\n") << bad;
}

// Runs once a row, on a fresh connection each time, so one refusal cannot affect the next row.
void TestDevServiceHttpLimits::malformedFramingIsRefusedAndClosed()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, status);
    // A keep-alive follow-up that must never be answered: the connection ends with the refusal.
    const auto e = rawhttp::exchange(m_service->port(), request + "GET /web/home HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(e.statusLine(), status);
    QVERIFY2(e.closed, e.reply.constData());
    QVERIFY(e.reply.contains("Connection: close"));
    // Counts status lines: an answer to the appended request would make it two.
    QCOMPARE(e.reply.count("HTTP/1.1 "), 1);
}

// Sends the header a kilobyte at a time and looks for an answer after each piece, so the count of
// bytes sent shows about where the service stopped accepting. Without any answer the loop ends
// after 1 MiB, and the checks below fail.
void TestDevServiceHttpLimits::endlessHeaderLineIsCutWith431()
{
    const auto s = rawhttp::connectTo(m_service->port());
    QVERIFY(s);
    s->write("POST /bin HTTP/1.1\r\nHost: x\r\nX-Pad: ");
    const QByteArray kilobyte(1024, 'a');
    qint64 sent = 0;
    QByteArray reply;
    // A line without end: the service answers long before 64 KiB.
    while (sent < (1 << 20) && !reply.contains("\r\n\r\n") && s->state() == QAbstractSocket::ConnectedState) {
        s->write(kilobyte);
        s->waitForBytesWritten(1000);
        sent += kilobyte.size();
        // The short wait gives the refusal time to arrive before the next kilobyte is counted;
        // without it the loop could run well past the point of refusal.
        if (s->waitForReadyRead(20))
            reply += s->readAll();
    }
    // The answer may have come in parts or not yet at all, so the rest is joined to what the loop
    // read before the status is checked.
    const auto rest = rawhttp::readToEnd(*s, 5000);
    reply += rest.reply;
    QCOMPARE(reply.left(reply.indexOf("\r\n")), QByteArrayLiteral("HTTP/1.1 431 Request Header Fields Too Large"));
    QVERIFY2(sent < 64 * 1024, QByteArray::number(sent).constData());
    QVERIFY(rest.closed);
}

// The head is 237 bytes, some 47 s at this pace, and the loop gives up after 12 s. With a deadline
// of 2 s the cut should come after about ten bytes.
void TestDevServiceHttpLimits::headMustArriveWithinItsDeadline()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir, {{QStringLiteral("HeadTimeoutSeconds"), QStringLiteral("2")}});
    const auto s = rawhttp::connectTo(service->port());
    QVERIFY(s);
    // One header byte every 200 ms: each read makes progress, the head as a whole never ends.
    QElapsedTimer timer;
    timer.start();
    const QByteArray head = "POST /bin HTTP/1.1\r\nHost: x\r\nX-Slow: " + QByteArray(200, 'a');
    for (const char c : head) {
        if (s->state() != QAbstractSocket::ConnectedState || timer.elapsed() > 12000)
            break;
        s->write(&c, 1);
        s->flush();
        // Sets the pace and also lets the socket notice that the other end has closed, which the
        // check at the top of the loop depends on.
        s->waitForReadyRead(200);
    }
    QVERIFY2(s->state() != QAbstractSocket::ConnectedState, "the trickled head was never cut");
    // A lower bound too, so that a head refused at once for some other reason does not pass as a
    // deadline. It is under 2 s because the connection was open before the timer started.
    QVERIFY2(timer.elapsed() >= 1500, QByteArray::number(timer.elapsed()).constData());
}

// Both sides of the rule: in a window of 2 s the first body brings about 20 bytes where 2000 are
// asked, the second about 9600.
void TestDevServiceHttpLimits::bodyMustKeepTheLeastRate()
{
    QTemporaryDir dir;
    // 1000 bytes/s at least over every 2 s: a body trickling a byte every 100 ms falls short at its first window,
    // although every single read makes progress.
    auto service = devtest::startService(dir,
                                         {{QStringLiteral("RateWindowSeconds"), QStringLiteral("2")},
                                          {QStringLiteral("MinBytesPerSecond"), QStringLiteral("1000")}});
    const auto s = rawhttp::connectTo(service->port());
    QVERIFY(s);
    s->write("POST /bin HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n");
    QByteArray reply;
    int sent = 0;
    // Bounded by count: 300 bytes would take 30 s.
    while (s->state() == QAbstractSocket::ConnectedState && sent < 300) {
        s->write("x", 1);
        s->flush();
        ++sent;
        if (s->waitForReadyRead(100))
            reply += s->readAll();
    }
    QVERIFY2(s->state() != QAbstractSocket::ConnectedState, "the trickled body was never cut");
    // The refusal may be an error answer or a bare close; only success is ruled out.
    QVERIFY(!reply.contains("200 OK"));

    // The same service takes a body that keeps the pace however long it takes: about 4800 bytes/s for 3 windows.
    const auto good = rawhttp::connectTo(service->port());
    QVERIFY(good);
    const int length = 4800 * 6;
    good->write("POST /match HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " + QByteArray::number(length)
                + "\r\n\r\n");
    // 28800 / 480 gives 60 pieces with nothing left over, so the announced length is met exactly,
    // after about 6 s.
    for (int i = 0; i < length / 480 && good->state() == QAbstractSocket::ConnectedState; ++i) {
        good->write(QByteArray(480, 'y'));
        good->flush();
        good->waitForReadyRead(100);
    }
    const auto e = rawhttp::readToEnd(*good, 10000);
    QVERIFY2(e.reply.startsWith("HTTP/1.1 200 OK"), e.reply.left(200).constData());
}

void TestDevServiceHttpLimits::connectionsPerAddressAreLimited()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir, {{QStringLiteral("MaxConnectionsPerAddress"), QStringLiteral("4")}});
    // The sockets stay in this vector because destroying one would close it and give its slot
    // back. They send nothing: an open connection counts without a request.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(rawhttp::connectTo(service->port()));
        QVERIFY(held.back());
    }
    // The request does not ask for a close, so the close checked below is the service's own doing.
    const auto refused = rawhttp::exchange(service->port(), "GET /web/home HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(refused.statusLine(), QByteArrayLiteral("HTTP/1.1 503 Service Unavailable"));
    QVERIFY(refused.closed);
    // A slot given back is taken again.
    held.front()->disconnectFromHost();
    held.erase(held.begin());
    // Each try is a connection of its own, so the answer is taken once a try (QTRY_COMPARE would ask again).
    QByteArray status;
    // The service learns of the closed connection in its own time, so the first tries may still
    // get 503. Each try asks for a close, so that it does not keep the slot itself.
    QDeadlineTimer deadline(15000);
    do {
        status = rawhttp::exchange(service->port(), "GET /web/home HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                     .statusLine();
        if (status == QByteArrayLiteral("HTTP/1.1 200 OK"))
            break;
        QTest::qWait(50);
    } while (!deadline.hasExpired());
    QCOMPARE(status, QByteArrayLiteral("HTTP/1.1 200 OK"));
}

void TestDevServiceHttpLimits::keptAliveConnectionServesPipelinedRequestsUpToItsLimit()
{
    // Three requests sent at once on a connection that serves two (KeepAliveRequests 2).
    const QByteArray get = "GET /web/home HTTP/1.1\r\nHost: x\r\n\r\n";
    const auto e = rawhttp::exchange(m_service->port(), get + get + get);
    QCOMPARE(e.reply.count("HTTP/1.1 200 OK"), 2);
    QVERIFY(e.closed);
    // Splits the stream at the second answer: the first must not announce a close, the second
    // must, so a client knows that its third request was not served.
    const qsizetype second = e.reply.lastIndexOf("HTTP/1.1 200 OK");
    QVERIFY(!e.reply.left(second).contains("Connection: close"));
    QVERIFY(e.reply.mid(second).contains("Connection: close"));
}

// The client holds the body back until it is told to go on; a service that waited for the body
// first would leave both sides waiting.
void TestDevServiceHttpLimits::expectContinueIsAnswered()
{
    const auto s = rawhttp::connectTo(m_service->port());
    QVERIFY(s);
    s->write("POST /bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    s->flush();
    QVERIFY(s->waitForReadyRead(5000));
    // Exactly the interim answer and nothing behind it: the final one must not come before the
    // body.
    QCOMPARE(s->readAll(), QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
    s->write("abcd");
    s->flush();
    // Not a message: the dispatcher's answer, whatever it is, comes on the same connection.
    QVERIFY(rawhttp::readToEnd(*s, 5000).reply.startsWith("HTTP/1.1 "));
}

void TestDevServiceHttpLimits::largeUpdateFileArrivesWholeAndMatchesTheManifest()
{
    // Several pieces of the stream, the last one short.
    QByteArray content(3 * 1024 * 1024 + 12345, Qt::Uninitialized);
    // Random content makes a lost, repeated or swapped piece show in the comparison, which a run
    // of equal bytes would hide.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(content.data()), content.size() / 4);
    dev::addUpdateFile(m_service->store(), QStringLiteral("big.bin"), QStringLiteral("big"), QString(), content);
    const auto e = rawhttp::exchange(m_service->port(),
                                     "GET /update/files/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(e.statusLine(), QByteArrayLiteral("HTTP/1.1 200 OK"));
    QVERIFY(e.reply.contains("Content-Length: " + QByteArray::number(content.size()) + "\r\n"));
    const QByteArray body = e.reply.mid(e.reply.indexOf("\r\n\r\n") + 4);
    QCOMPARE(body.size(), content.size());
    QVERIFY(body == content);
    // Size and MD5 in the manifest are compared with the original content, so what it announces is
    // what the download delivered.
    const QByteArray manifest = dev::updateManifest(m_service->store(), m_service->baseUrl());
    QVERIFY(manifest.contains("HashCode=\"" + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
    QVERIFY(manifest.contains("Filesize=\"" + QByteArray::number(content.size())));

    QCOMPARE(
        rawhttp::exchange(m_service->port(), "GET /update/files/none HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
            .statusLine(),
        QByteArrayLiteral("HTTP/1.1 404 Not Found"));
    // The last part of the path names a stored file, yet the answer is 404: the whole path after
    // files/ must match, not just its end.
    QCOMPARE(rawhttp::exchange(m_service->port(),
                               "GET /update/files/a/big.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
                 .statusLine(),
             QByteArrayLiteral("HTTP/1.1 404 Not Found"));
}

// One connection has sent nothing, the other half of an 8-byte body. Stopping must close the first
// without waiting for the second, and still let the second finish.
void TestDevServiceHttpLimits::stopAnswersRequestsUnderWayAndClosesIdleConnections()
{
    QTemporaryDir dir;
    auto service = devtest::startService(dir);
    const auto idle = rawhttp::connectTo(service->port());
    const auto busy = rawhttp::connectTo(service->port());
    QVERIFY(idle && busy);
    busy->write("POST /match HTTP/1.1\r\nHost: x\r\nContent-Length: 8\r\n\r\nabcd");
    busy->flush();
    // Gives the service time to read the head and the first four bytes, so that the request is
    // under way when the stop begins.
    QTest::qWait(300);
    // On a thread of its own, because the stop may wait for the open request, and the rest of that
    // request is sent from this thread.
    std::thread stopper([&service] { service->stop(); });
    QTRY_VERIFY_WITH_TIMEOUT(idle->state() != QAbstractSocket::ConnectedState, 3000);
    // The request under way gets its answer, the last on that connection, before the service is gone.
    busy->write("efgh");
    busy->flush();
    const auto e = rawhttp::readToEnd(*busy, 10000);
    // Joined before the checks: a failed QVERIFY returns from the function, and destroying a
    // thread that is still joinable ends the program. The thread also uses the service by
    // reference.
    stopper.join();
    QVERIFY2(e.reply.startsWith("HTTP/1.1 200 OK"), e.reply.constData());
    QVERIFY(e.reply.contains("Connection: close"));
    QVERIFY(e.closed);
}

// Sockets and timed waits need an application object but no GUI. The moc include is needed because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestDevServiceHttpLimits)
#include "tst_devservice_httplimits.moc"
