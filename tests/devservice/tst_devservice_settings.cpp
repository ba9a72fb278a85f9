// One settings table: the defaults written, the check at every start (in-process too), the document's table,
// and the addresses handed out built from PublicBaseUrl or the bound address.

#include "DevServiceFixture.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "DevWeb.h"
#include "TextCodec.h"

#include <QFile>
#include <QUrl>
#include <httplib.h>

#include <limits>

using namespace MainContract;

// Starts the service in process with chosen settings and checks what becomes of them: the table's
// defaults land in the store, a bad value stops the start, and the addresses given to clients
// follow the public address or the bound one. Tests that expect a running service get it from
// start(), while badSettingsStopTheStart() builds its own so that it can still question the
// service after the start has thrown. All of them use one store location under m_dir, which init()
// and cleanup() clear so that no setting carries over to the next test.
class TestDevServiceSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void documentShowsTheTable();
    void defaultsComeFromTheTable();
    void badSettingsStopTheStart_data();
    void badSettingsStopTheStart();
    void rangeWiderThanIntIsReadAsGiven();
    void publicBaseUrlIsWhatIsHandedOut();
    void boundIPv6AddressIsHandedOutInBrackets();

private:
    std::unique_ptr<dev::DevService> start(QList<QPair<QString, QString>> settings, const QString& host = {});

    QTemporaryDir m_dir;
};

void TestDevServiceSettings::init()
{
    DEVTEST_REQUIRE_STORE();
    // m_dir lives as long as the test object, so the location is the same for all tests. Without
    // this, defaultsComeFromTheTable() could read values that an earlier run had stored.
    devtest::removeStore(m_dir);
}

void TestDevServiceSettings::cleanup()
{
    devtest::removeStore(m_dir);
}

std::unique_ptr<dev::DevService> TestDevServiceSettings::start(QList<QPair<QString, QString>> settings,
                                                               const QString& host)
{
    dev::DevServiceOptions o;
    o.dbPath = devtest::storeLocation(m_dir);
    o.seedDemo = true;
    // An empty host leaves the default of DevServiceOptions in place.
    if (!host.isEmpty())
        o.host = host;
    // Because of this pair the store gets 1000 instead of the table's default, so
    // defaultsComeFromTheTable() has to skip the key. The caller's settings are appended after it.
    o.settings = {{QStringLiteral("PasswordIterations"), QStringLiteral("1000")}};
    o.settings += settings;
    auto service = std::make_unique<dev::DevService>(o);
    service->start();
    return service;
}

void TestDevServiceSettings::documentShowsTheTable()
{
    QFile file(QStringLiteral(KIVO_DOCS_DIR "/devservice.md"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    // indexOf() compares whole lines, so the marker must stand alone on its line. The file is
    // opened without text translation: with CRLF line ends the trailing carriage return would keep
    // the marker from being found.
    const qsizetype marker = lines.indexOf(QStringLiteral("<!-- settings table: devservice/DevSettings.cpp -->"));
    QVERIFY(marker >= 0);
    QString shown;
    // The table must begin directly under the marker, as a blank line there ends the loop with
    // nothing collected. The line feed lost in split() is put back, so the generated table has to
    // end its last row with one too.
    for (qsizetype i = marker + 1; i < lines.size() && lines[i].startsWith(u'|'); ++i)
        shown += lines[i] + u'\n';
    // On a difference the whole table is printed, ready to paste.
    QVERIFY2(shown == dev::settingsMarkdown(), qPrintable(dev::settingsMarkdown()));
}

void TestDevServiceSettings::defaultsComeFromTheTable()
{
    auto service = start({});
    int written = 0;
    for (const dev::SettingRow& row : dev::settingsTable()) {
        // An empty answer from settingProblem() means the value is accepted, so a default that its
        // own row would refuse fails here.
        QVERIFY2(dev::settingProblem(row, row.defaultValue).isEmpty(), qPrintable(row.key));
        if (row.key == QStringLiteral("PasswordIterations"))
            continue;
        // The fallback text shows whether the key is in the store at all. A row with an empty
        // default is expected to be absent, not stored as an empty string.
        QCOMPARE(service->store().setting(row.key, QStringLiteral("(not written)")),
                 row.defaultValue.isEmpty() ? QStringLiteral("(not written)") : row.defaultValue);
        ++written;
    }
    // Guards against a loop that passes because the table is empty or cut short. Rows with an
    // empty default are counted too.
    QVERIFY(written > 40);
}

void TestDevServiceSettings::badSettingsStopTheStart_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("stored"); // kept in the store from before rather than given at start
    QTest::newRow("unknown key") << "Bogus"
                                 << "1" << false;
    QTest::newRow("return rate in per cent") << "config.ReturnRate"
                                             << "65%" << false;
    QTest::newRow("return rate stored in per cent") << "config.ReturnRate"
                                                    << "65%" << true;
    QTest::newRow("return rate 0") << "config.ReturnRate"
                                   << "0" << false;
    QTest::newRow("return rate above 1") << "config.ReturnRate"
                                         << "1.05" << false;
    // Seventeen nines still fit in 64 bits, so this value has to be refused by the row's range.
    // The 24 nines of the next row do not fit, so there the conversion itself must notice.
    QTest::newRow("beyond a wide range") << "UploadBytesPerDay"
                                         << "99999999999999999" << false;
    QTest::newRow("far beyond any width") << "UploadBytesPerDay"
                                          << "999999999999999999999999" << false;
    QTest::newRow("negative") << "UploadBytesPerDay"
                              << "-1" << false;
    QTest::newRow("password places take every worker") << "PasswordQueue"
                                                       << "14" << false;
    // The first entry is a valid address and the second a host name, so checking just the start of
    // the list would let this pass.
    QTest::newRow("proxy by name") << "TrustedProxies"
                                   << "127.0.0.1, proxy.example" << false;
    QTest::newRow("public address without scheme") << "PublicBaseUrl"
                                                   << "kivo.example:8081" << false;
}

void TestDevServiceSettings::badSettingsStopTheStart()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(bool, stored);
    // The bad value is put in and the store closed before the service exists. The start is then
    // given no settings, so it can find the problem only by checking what the store already holds.
    if (stored) {
        DevStore store(devtest::storeLocation(m_dir));
        store.open();
        store.setSetting(key, value);
        store.close();
    }
    dev::DevServiceOptions o;
    o.dbPath = devtest::storeLocation(m_dir);
    if (!stored)
        o.settings = {{key, value}};
    // Built outside the try block so that port() can still be asked after the failed start, where
    // -1 is expected.
    dev::DevService service(o);
    try {
        service.start();
        QFAIL("the service started");
    } catch (const dev::SettingError& e) {
        QVERIFY2(e.message().contains(key), qPrintable(e.message()));
    }
    QCOMPARE(service.port(), -1);
    // Nothing was written: the fresh store holds neither the value nor any default.
    if (!stored) {
        DevStore store(devtest::storeLocation(m_dir));
        store.open();
        // A single read covers both cases, since a known key would show either the refused value
        // or its default. The stored rows are left out because the test itself wrote their value.
        QCOMPARE(store.setting(key, QStringLiteral("(none)")), QStringLiteral("(none)"));
    }
}

void TestDevServiceSettings::rangeWiderThanIntIsReadAsGiven()
{
    auto service = start({{QStringLiteral("UploadBytesPerDay"), QStringLiteral("3000000000")}});
    // 3000000000 is above 2147483647, the largest int. Cut down to 32 bits it would turn into
    // -1294967296, so the int reading below must be limited to the maximum and not wrapped.
    QCOMPARE(service->store().int64Setting(QStringLiteral("UploadBytesPerDay"), 0), Q_INT64_C(3000000000));
    // Read as an int, the most an int holds: never the default.
    QCOMPARE(service->store().intSetting(QStringLiteral("UploadBytesPerDay"), 7), std::numeric_limits<int>::max());
}

void TestDevServiceSettings::publicBaseUrlIsWhatIsHandedOut()
{
    const QString publicBase = QStringLiteral("https://kivo.example:8443");
    // The address is given with a trailing slash and expected back without it. Otherwise the paths
    // joined to it would start with a double slash.
    auto service = start({{QStringLiteral("PublicBaseUrl"), publicBase + u'/'}});
    QCOMPARE(service->baseUrl(), publicBase);
    QCOMPARE(service->matchUrl(), publicBase + QStringLiteral("/match"));
    QCOMPARE(service->mainUrl(), publicBase + QStringLiteral("/bin"));
    dev::addUpdateFile(service->store(), QStringLiteral("KivoClient"), QStringLiteral("KivoClient"),
                       QStringLiteral("KivoClient"), QByteArray("binary"));

    // The client configuration pages; the service itself is reached on its bound port.
    auto match = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    match->setTargetURL(QStringLiteral("http://127.0.0.1:%1/match").arg(service->port()));
    const rpc::MatchEncryptionSettings keys;
    match->setEncryption(keys.method, keys.sendKey, keys.receiveKey);
    match->apply();
    const QString config
        = kivo::fromGbk(MatchContract::createClientService(match->message(), match->channel())->getClientConfig(100));
    QVERIFY2(config.contains(QStringLiteral("HomePageUrl=") + publicBase + QStringLiteral("/web/home\r\n")),
             qPrintable(config));
    QVERIFY(!config.contains(QStringLiteral("127.0.0.1")));

    // The manifest's file addresses.
    httplib::Client http("127.0.0.1", service->port());
    auto manifest = http.Get("/update/manifest.xml");
    // The result is empty when the request got no answer, so it must be tested before the body is
    // read.
    QVERIFY(manifest);
    QVERIFY2(QString::fromStdString(manifest->body).contains(publicBase + QStringLiteral("/update/files/KivoClient")),
             manifest->body.c_str());

    // The web token is taken only towards pages of that address.
    auto main = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    main->setTargetURL(QStringLiteral("http://127.0.0.1:%1/bin").arg(service->port()));
    main->apply();
    auto betting = createClientService(main->message(), main->channel());
    const devtest::Session user
        = devtest::refresh(*betting, devtest::login(*betting, QStringLiteral("demo"), QStringLiteral("kivo2026")));
    QVERIFY(user.userId != 0);
    // The token joins user id, login id and user name with a closing N and encrypts them. A plus
    // sign in a query string is read as a space, hence the replacement by an asterisk.
    const QString token
        = encryptValue(QStringLiteral("6F0E93C7"),
                       QStringLiteral("%1|%2|%3|N").arg(user.userId).arg(user.loginId).arg(user.userName), 0)
              .replace(u'+', u'*');
    const auto autologin = [&](const QString& target) {
        return http.Get(("/web/autologin?token=" + token.toStdString() + "&target=" + target.toStdString()).c_str());
    };
    auto redirect = autologin(publicBase + QStringLiteral("/web/deposit"));
    QVERIFY(redirect);
    // httplib does not follow redirects unless told to, so the 302 and its Location header can be
    // examined here.
    QCOMPARE(redirect->status, 302);
    QVERIFY(QString::fromStdString(redirect->get_header_value("Location"))
                .startsWith(publicBase + QStringLiteral("/web/deposit?token=")));
    // The same page under the bound address is not the public one. The answer is then a plain 200,
    // without a redirect that would carry the token there.
    auto bound = autologin(QStringLiteral("http://127.0.0.1:%1/web/deposit").arg(service->port()));
    QVERIFY(bound);
    QCOMPARE(bound->status, 200);
}

void TestDevServiceSettings::boundIPv6AddressIsHandedOutInBrackets()
{
    std::unique_ptr<dev::DevService> service;
    try {
        // A KivoException from the start is taken as a missing IPv6 loopback and skips the test.
        service = start({}, QStringLiteral("::1"));
    } catch (const KivoException&) {
        QSKIP("no IPv6 loopback here");
    }
    // The host goes in as ::1 and must come out in brackets, or the colon before the port could
    // not be told from those of the address. The strict parse below checks the same for the match
    // address.
    const QString base = QStringLiteral("http://[::1]:%1").arg(service->port());
    QCOMPARE(service->baseUrl(), base);
    QVERIFY(service->addressWarning().isEmpty());
    QVERIFY(QUrl(service->matchUrl(), QUrl::StrictMode).isValid());
    // The address handed out is one a client reaches the service at.
    auto match = devtest::matchCompose(*service);
    QVERIFY(MatchContract::createMatchService(match->message(), match->channel())->getServerTime() > 0);
}

QTEST_GUILESS_MAIN(TestDevServiceSettings)
#include "tst_devservice_settings.moc"
