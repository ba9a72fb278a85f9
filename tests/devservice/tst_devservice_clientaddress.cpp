// Who the client is behind trusted proxies, and the base address the service hands out.

#include "DevClientAddress.h"

#include <QTest>

using Headers = std::vector<std::pair<std::string, std::string>>;
Q_DECLARE_METATYPE(Headers)

class TestDevClientAddress : public QObject
{
    Q_OBJECT

private slots:
    void ranges_data();
    void ranges();
    void clientAddress_data();
    void clientAddress();
    void boundBaseUrl_data();
    void boundBaseUrl();
    void publicBaseUrl_data();
    void publicBaseUrl();
};

void TestDevClientAddress::ranges_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("trusted");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty trusts nobody") << ""
                                         << "127.0.0.1" << false << true;
    QTest::newRow("one address") << "127.0.0.1"
                                 << "127.0.0.1" << true << true;
    QTest::newRow("not its neighbour") << "127.0.0.1"
                                       << "127.0.0.2" << false << true;
    QTest::newRow("IPv4 range") << "10.0.0.0/8, 192.168.1.0/24"
                                << "10.20.30.40" << true << true;
    QTest::newRow("outside the range") << "10.0.0.0/8,192.168.1.0/24"
                                       << "192.168.2.1" << false << true;
    QTest::newRow("IPv6 range") << "fd00::/8"
                                << "fd12::1" << true << true;
    QTest::newRow("IPv4-mapped peer") << "127.0.0.1"
                                      << "::ffff:127.0.0.1" << true << true;
    QTest::newRow("loopback IPv6") << "::1"
                                   << "::1" << true << true;
    QTest::newRow("a name is no address") << "proxy.example"
                                          << "127.0.0.1" << false << false;
    QTest::newRow("bad prefix") << "10.0.0.0/40"
                                << "10.0.0.1" << false << false;
}

void TestDevClientAddress::ranges()
{
    QFETCH(QString, setting);
    QFETCH(QString, address);
    QFETCH(bool, trusted);
    QFETCH(bool, valid);
    QString error;
    const dev::TrustedProxies proxies(dev::parseAddressRanges(setting, &error));
    QCOMPARE(error.isEmpty(), valid);
    QCOMPARE(proxies.isTrusted(address), trusted);
}

void TestDevClientAddress::clientAddress_data()
{
    QTest::addColumn<QString>("trusted");
    QTest::addColumn<QString>("peer");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<QString>("client");
    const auto xff = [](const char* value) { return Headers {{"X-Forwarded-For", value}}; };
    QTest::newRow("no proxy trusted: the peer, whatever it says")
        << ""
        << "203.0.113.9" << xff("198.51.100.1") << "203.0.113.9";
    QTest::newRow("untrusted peer's header ignored") << "127.0.0.1"
                                                     << "203.0.113.9" << xff("198.51.100.1") << "203.0.113.9";
    QTest::newRow("one hop") << "127.0.0.1"
                             << "127.0.0.1" << xff("198.51.100.1") << "198.51.100.1";
    // nginx appends what it saw to what the client sent: only the right-most untrusted hop counts.
    QTest::newRow("forged left part") << "127.0.0.1"
                                      << "127.0.0.1" << xff("1.2.3.4, 198.51.100.1") << "198.51.100.1";
    QTest::newRow("two trusted proxies") << "127.0.0.1,10.0.0.0/8"
                                         << "127.0.0.1" << xff("1.2.3.4, 198.51.100.1, 10.1.1.1") << "198.51.100.1";
    QTest::newRow("every hop trusted: the left-most") << "127.0.0.0/8"
                                                      << "127.0.0.1" << xff("127.0.0.5, 127.0.0.6") << "127.0.0.5";
    QTest::newRow("lines in order") << "127.0.0.1"
                                    << "127.0.0.1"
                                    << Headers {{"x-forwarded-for", "1.2.3.4"}, {"X-Forwarded-For", "198.51.100.7"}}
                                    << "198.51.100.7";
    QTest::newRow("port and brackets") << "127.0.0.1"
                                       << "127.0.0.1" << xff("[2001:db8::17]:4711") << "2001:db8::17";
    QTest::newRow("IPv4 with a port") << "127.0.0.1"
                                      << "127.0.0.1" << xff("198.51.100.1:5000") << "198.51.100.1";
    QTest::newRow("unknown hop ends the walk") << "127.0.0.1,10.0.0.0/8"
                                               << "127.0.0.1" << xff("1.2.3.4, unknown, 10.0.0.2") << "10.0.0.2";
    QTest::newRow("no header: the peer") << "127.0.0.1"
                                         << "127.0.0.1" << Headers {} << "127.0.0.1";
    QTest::newRow("Forwarded") << "127.0.0.1"
                               << "127.0.0.1"
                               << Headers {{"Forwarded", "for=1.2.3.4, for=\"[2001:db8::1]:80\";proto=https"}}
                               << "2001:db8::1";
    QTest::newRow("X-Forwarded-For before Forwarded")
        << "127.0.0.1"
        << "127.0.0.1" << Headers {{"Forwarded", "for=1.2.3.4"}, {"X-Forwarded-For", "198.51.100.1"}} << "198.51.100.1";
}

void TestDevClientAddress::clientAddress()
{
    QFETCH(QString, trusted);
    QFETCH(QString, peer);
    QFETCH(Headers, headers);
    QFETCH(QString, client);
    const dev::TrustedProxies proxies(dev::parseAddressRanges(trusted));
    QCOMPARE(proxies.clientAddress(peer, headers), client);
}

void TestDevClientAddress::boundBaseUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("warns");
    QTest::newRow("loopback") << "127.0.0.1"
                              << "http://127.0.0.1:8081" << false;
    QTest::newRow("IPv6 in brackets") << "::1"
                                      << "http://[::1]:8081" << false;
    QTest::newRow("any IPv4") << "0.0.0.0"
                              << "http://127.0.0.1:8081" << true;
    QTest::newRow("any IPv6") << "::"
                              << "http://[::1]:8081" << true;
    QTest::newRow("a name") << "localhost"
                            << "http://localhost:8081" << false;
}

void TestDevClientAddress::boundBaseUrl()
{
    QFETCH(QString, host);
    QFETCH(QString, url);
    QFETCH(bool, warns);
    QString warning;
    QCOMPARE(dev::boundBaseUrl(host, 8081, &warning), url);
    QCOMPARE(!warning.isEmpty(), warns);
    if (warns)
        QVERIFY(warning.contains(QStringLiteral("PublicBaseUrl")));
}

void TestDevClientAddress::publicBaseUrl_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("url");
    QTest::newRow("https with a port") << "https://kivo.example:8443/"
                                       << "https://kivo.example:8443";
    QTest::newRow("with a path") << "https://kivo.example/kivo"
                                 << "https://kivo.example/kivo";
    QTest::newRow("IPv6") << "http://[2001:db8::1]:8081"
                          << "http://[2001:db8::1]:8081";
    QTest::newRow("no scheme") << "kivo.example"
                               << "";
    QTest::newRow("ftp") << "ftp://kivo.example"
                         << "";
    QTest::newRow("a query") << "https://kivo.example/?a=1"
                             << "";
    QTest::newRow("a user") << "https://me@kivo.example"
                            << "";
    QTest::newRow("bare IPv6") << "http://::1:8081"
                               << "";
}

void TestDevClientAddress::publicBaseUrl()
{
    QFETCH(QString, value);
    QFETCH(QString, url);
    QCOMPARE(dev::publicBaseUrl(value), url);
}

QTEST_APPLESS_MAIN(TestDevClientAddress)
#include "tst_devservice_clientaddress.moc"
