// Downloads against servers that misbehave in ways the reference back end never does: bodies longer than
// declared, bytes that trickle, redirects to other kinds of address.
#include "Downloader.h"
#include "UpdateTestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The head of the trickling answer; its body of 11 bytes follows a byte every 2 s, so the whole answer takes 20 s.
constexpr char TrickleHead[] = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\n";
// sizeof also counts the terminating zero, which is not sent, hence the - 1. The 11 is the
// Content-Length in the head.
constexpr qint64 TrickleBytes = sizeof(TrickleHead) - 1 + 11;

// One HTTP answer per connection, chosen by the request's path; it counts what it sent.
class MisbehavingServer final : public QObject
{
public:
    enum class Mode
    {
        Exact, // "hello world" with its length
        AnnouncesTooMuch, // a Content-Length far above the body's declared size, then bytes without end
        EndlessBody, // no length, bytes until the client goes away
        Trickle, // the right length, then a byte every 2 s
        RedirectToFile, // 302 to a file: address
        RedirectToHttp, // 302 to /exact on this server
    };

    // Read when a request arrives, so it has to be set before the client connects.
    Mode mode = Mode::Exact;
    // Counts bytes handed to the socket, which can be more than the client has read.
    qint64 sent = 0;
    // Set when any connection closes, including one this server closed itself after a complete
    // answer.
    bool clientWentAway = false;

    // No port is given, so the system picks a free one, and url reads it back.
    MisbehavingServer() { QVERIFY(m_server.listen(QHostAddress::LocalHost)); }

    QString url(const QString& path = QStringLiteral("/file")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    // Server and client share the test's thread, so answers go out only while an event loop runs,
    // for example inside the wait in fetch.
    void start()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so all of them are taken.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    clientWentAway = true;
                    // Deletion is put off because the socket is still emitting this signal.
                    socket->deleteLater();
                });
            }
        });
    }

private:
    void answer(QTcpSocket* socket)
    {
        const QByteArray request = socket->readAll();
        // A request may arrive in several pieces, each with its own readyRead; the property keeps
        // it to one answer per connection.
        if (socket->property("answered").toBool())
            return;
        socket->setProperty("answered", true);
        // This path gets the complete answer in every mode. Without that, RedirectToHttp would
        // redirect its own target again and again.
        const bool exactPath = request.startsWith("GET /exact ");
        const Mode m = exactPath ? Mode::Exact : mode;
        switch (m) {
        case Mode::Exact:
            send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: close\r\n\r\nhello world");
            // Pending bytes are still written before the connection closes.
            socket->disconnectFromHost();
            break;
        case Mode::AnnouncesTooMuch:
            send(socket, "HTTP/1.1 200 OK\r\nContent-Length: 300000000\r\nConnection: close\r\n\r\n");
            pour(socket);
            break;
        case Mode::EndlessBody:
            // With no Content-Length, only the closing of the connection would mark the end of the
            // body.
            send(socket, "HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n");
            pour(socket);
            break;
        case Mode::Trickle: {
            // The first body byte goes out with the head, so the client sees an answer that has
            // begun. The other 10 follow at 2 s each, which gives the 20 s.
            send(socket, QByteArray(TrickleHead) + 'h');
            // A child of the socket, so it stops when the connection is deleted.
            auto* timer = new QTimer(socket);
            connect(timer, &QTimer::timeout, socket, [this, socket] { send(socket, "e"); });
            timer->start(2000);
            break;
        }
        case Mode::RedirectToFile:
            send(socket,
                 "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n"
                 "Connection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        case Mode::RedirectToHttp:
            send(socket, "HTTP/1.1 302 Found\r\nLocation: /exact\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            break;
        }
    }

    void send(QTcpSocket* socket, const QByteArray& bytes)
    {
        // The timer may fire after the client has left; nothing is written or counted then.
        if (socket->state() == QAbstractSocket::ConnectedState)
            sent += socket->write(bytes);
    }

    // Up to 300 MB, a block whenever the last one has gone out, until the client leaves.
    void pour(QTcpSocket* socket)
    {
        const QByteArray block(64 * 1024, 'x');
        connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, block] {
            // A new block is added only when less than one is queued, so under 128 KiB wait in the
            // socket and sent stays close to what has really gone out.
            if (socket->bytesToWrite() < block.size() && sent < 300000000)
                send(socket, block);
        });
        // bytesWritten follows only from a write, so this first block starts the chain, after the
        // connection above is in place.
        send(socket, block);
    }

    QTcpServer m_server;
};

} // namespace

class TestUpdateDownload final : public QObject
{
    Q_OBJECT

private:
    struct Result
    {
        bool ok = false;
        QString md5;
        QString error;
        qint64 ms = 0;
        qint64 mostReported = 0;
    };

    // Runs one download to its end in a nested event loop, which also drives the server in the
    // same thread.
    static Result fetch(const QString& url, const QString& path, qint64 declared,
                        const kivoupdate::DownloadLimits& limits = {})
    {
        QNetworkAccessManager network;
        kivoupdate::FileDownloader downloader(network);
        downloader.setLimits(limits);
        Result r;
        // Keeps the largest count ever reported, so a brief overshoot is not hidden by a later
        // value.
        connect(&downloader, &kivoupdate::FileDownloader::work, &downloader,
                [&r](qint64 received) { r.mostReported = qMax(r.mostReported, received); });
        // Connected before start, so that the signal is recorded however soon it comes.
        QSignalSpy finished(&downloader, &kivoupdate::FileDownloader::finished);
        QElapsedTimer timer;
        timer.start();
        downloader.start(QUrl(url), path, declared);
        // After 120 s the untouched Result goes back: not ok, with an empty error, so checks on
        // the error text fail as well.
        if (!finished.wait(120000))
            return r;
        r.ms = timer.elapsed();
        r.ok = finished.first().at(0).toBool();
        r.md5 = finished.first().at(1).toString();
        r.error = finished.first().at(2).toString();
        return r;
    }

private slots:
    // Both servers send far more than the 11 bytes declared in the test. The first can be refused
    // by its head alone, the second only by counting what arrives.
    void bodyLimitedToTheDeclaredSize_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("announces 300 MB")
            << int(MisbehavingServer::Mode::AnnouncesTooMuch) << QStringLiteral("announces 300000000 bytes");
        QTest::newRow("sends without end")
            << int(MisbehavingServer::Mode::EndlessBody) << QStringLiteral("more than the declared 11 bytes");
    }

    void bodyLimitedToTheDeclaredSize()
    {
        QFETCH(int, mode);
        QFETCH(QString, error);
        MisbehavingServer server;
        server.mode = MisbehavingServer::Mode(mode);
        server.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KivoClient"));
        const Result r = fetch(server.url(), path, 11);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(error), qPrintable(r.error));
        // Nothing beyond the declared size was taken, and what was written is gone.
        QVERIFY(r.mostReported <= 11);
        QVERIFY(!QFileInfo::exists(path));
        // The close reaches the server through the event loop, which this macro keeps running
        // while it waits.
        QTRY_VERIFY_WITH_TIMEOUT(server.clientWentAway, 60000);
        // 64 MiB leaves room for what the sockets buffer before the client's close is noticed, yet
        // is far below the 300 MB the server would pour out.
        QVERIFY2(server.sent < 64 * 1024 * 1024, qPrintable(QString::number(server.sent)));
    }

    void exactSizeAndUnknownSizeArrive_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::newRow("declared exactly") << qint64(11);
        // With 0 the body is accepted at whatever length it has.
        QTest::newRow("declared 0: no size to hold it to") << qint64(0);
    }

    void exactSizeAndUnknownSizeArrive()
    {
        QFETCH(qint64, declared);
        MisbehavingServer server;
        server.start();
        QTemporaryDir dir;
        const Result r = fetch(server.url(), dir.filePath(QStringLiteral("f")), declared);
        QVERIFY2(r.ok, qPrintable(r.error));
        // The MD5 of the 11 bytes "hello world", in lower-case hex.
        QCOMPARE(r.md5, QStringLiteral("5eb63bbbe01eeed093cb22bb8f5acdc3"));
        QCOMPARE(updatetest::readFile(dir.filePath(QStringLiteral("f"))), QByteArray("hello world"));
    }

    void aTricklingServerIsLeft()
    {
        MisbehavingServer server;
        server.mode = MisbehavingServer::Mode::Trickle;
        server.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        // 1 s for the connection and 10 bytes a second: 11 bytes may take 2.1 s.
        const Result r = fetch(server.url(), path, 11, {10, 1});
        QVERIFY(!r.ok);
        QVERIFY2(r.error.startsWith(QStringLiteral("too slow")), qPrintable(r.error));
        // Not before the deadline, and long before the answer could be whole: counted in bytes sent, not in time.
        QVERIFY2(r.ms >= 2000, qPrintable(QString::number(r.ms)));
        // Around the deadline of 2.1 s the server has sent the head and about two of the 11 body
        // bytes. Counting bytes keeps the check valid on a slow machine.
        QVERIFY2(server.sent < TrickleBytes, qPrintable(QString::number(server.sent)));
        QVERIFY(!QFileInfo::exists(path));
    }

    void deadlineFollowsTheSize()
    {
        const kivoupdate::DownloadLimits limits {4096, 30};
        // For no bytes only the 30 s of grace remain.
        QCOMPARE(limits.deadlineMs(0), 30000);
        // 4096 * 100 bytes at 4096 a second take 100 s; with 30 s of grace that makes 130000 ms.
        QCOMPARE(limits.deadlineMs(4096 * 100), 130000);
        // A minimum rate of 0 switches the deadline off, which -1 stands for, even for 1 GiB.
        QCOMPARE((kivoupdate::DownloadLimits {0, 30}.deadlineMs(1 << 30)), -1);

        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("KivoUpdate.ini"));
        // The file does not exist yet, so this is the built-in default.
        QCOMPARE(kivoupdate::DownloadLimits::fromIni(ini).minBytesPerSecond, 4096);
        QVERIFY(updatetest::writeFile(ini, "[Download]\nMinBytesPerSecond=100\nGraceSeconds=5\n"));
        const kivoupdate::DownloadLimits read = kivoupdate::DownloadLimits::fromIni(ini);
        QCOMPARE(read.minBytesPerSecond, 100);
        QCOMPARE(read.graceSeconds, 5);
        QVERIFY(updatetest::writeFile(ini, "[Download]\nMinBytesPerSecond=fast\nGraceSeconds=-3\n"));
        // A value that is no number and a negative one each fall back to their defaults, 4096 and
        // 30, instead of being taken as 0 or -3.
        QCOMPARE(kivoupdate::DownloadLimits::fromIni(ini).minBytesPerSecond, 4096);
        QCOMPARE(kivoupdate::DownloadLimits::fromIni(ini).graceSeconds, 30);
    }

    void onlyWebAddresses_data()
    {
        QTest::addColumn<QString>("url"); // "redirect-file", "redirect-http": through the server
        QTest::addColumn<bool>("ok");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname") << false;
        QTest::newRow("FILE upper case") << QStringLiteral("FILE:///etc/hostname") << false;
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/x") << false;
        QTest::newRow("data") << QStringLiteral("data:,hello%20world") << false;
        QTest::newRow("relative") << QStringLiteral("/etc/hostname") << false;
        QTest::newRow("redirect to file") << QStringLiteral("redirect-file") << false;
        QTest::newRow("redirect to http") << QStringLiteral("redirect-http") << true;
    }

    void onlyWebAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, ok);
        MisbehavingServer server;
        // The port is known only once the server listens, so the data rows hold a placeholder that
        // is replaced here.
        if (url == QStringLiteral("redirect-file")) {
            server.mode = MisbehavingServer::Mode::RedirectToFile;
            url = server.url();
        } else if (url == QStringLiteral("redirect-http")) {
            server.mode = MisbehavingServer::Mode::RedirectToHttp;
            url = server.url();
        }
        server.start();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("f"));
        // Declared as 0, so no size check can be the reason for a refusal.
        const Result r = fetch(url, path, 0);
        QCOMPARE(r.ok, ok);
        if (ok) {
            QCOMPARE(updatetest::readFile(path), QByteArray("hello world"));
        } else {
            QVERIFY(!QFileInfo::exists(path));
            QVERIFY(!r.error.isEmpty());
        }

        // The manifest is fetched under the same rule.
        QNetworkAccessManager network;
        kivoupdate::TextFetcher fetcher(network);
        QByteArray body;
        QString error;
        // The server is still in the same mode, so the fetcher meets the same redirect as the
        // download did.
        QCOMPARE(fetcher.fetch(QUrl(url), body, &error), ok);
        // After a refusal the body has to be empty, with nothing of a partial answer left in it.
        QCOMPARE(body, ok ? QByteArray("hello world") : QByteArray());
    }

    void aTricklingManifestIsLeft()
    {
        MisbehavingServer server;
        server.mode = MisbehavingServer::Mode::Trickle;
        server.start();
        QNetworkAccessManager network;
        // The same limits as in the download test, but fetch is given no declared size.
        kivoupdate::TextFetcher fetcher(network, {10, 1});
        QByteArray body;
        QString error;
        // The call returns only when it has a result, yet the server in this thread goes on
        // answering, so events are handled while it waits.
        QVERIFY(!fetcher.fetch(QUrl(server.url()), body, &error));
        QVERIFY2(error.startsWith(QStringLiteral("too slow")), qPrintable(error));
        // Given up long before the answer could be whole: counted in bytes sent, not in time.
        QVERIFY2(server.sent < TrickleBytes, qPrintable(QString::number(server.sent)));
    }
};

QTEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_updatedownload.moc"
