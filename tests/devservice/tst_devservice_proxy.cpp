// Behind a real nginx on loopback, in front of two instances on one store, with TrustedProxies naming it: the
// defences per address count the clients nginx names, so an outsider's guesses lock out the outsider only.

#include "BoundAddressChannel.h"
#include "DevServiceFixture.h"
#include "DevStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

using namespace MainContract;

namespace {

QString nginxProgram()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

int freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : -1;
}

} // namespace

class TestDevServiceProxy : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void outsiderBehindTheProxyIsLockedOutAndTheOwnerIsNot();

private:
    bool startNginx(const QList<int>& upstreams);

    QTemporaryDir m_dir;
    QTemporaryDir m_nginxDir;
    std::vector<std::unique_ptr<dev::DevService>> m_services;
    QProcess m_nginx;
    int m_port = -1;
};

void TestDevServiceProxy::init()
{
    if (nginxProgram().isEmpty())
        QSKIP("nginx is not installed (scripts/install-deps.sh installs it)");
    DEVTEST_REQUIRE_STORE();
    const QList<QPair<QString, QString>> settings {{QStringLiteral("TrustedProxies"), QStringLiteral("127.0.0.1")},
                                                   {QStringLiteral("MaxLoginFailures"), QStringLiteral("3")}};
    m_services.push_back(devtest::startService(m_dir, settings));
    // The second instance opens the store the first one seeded, with the same settings.
    dev::DevServiceOptions o;
    o.dbPath = devtest::storeLocation(m_dir);
    m_services.push_back(std::make_unique<dev::DevService>(o));
    m_services.back()->start();
    QVERIFY2(startNginx({m_services[0]->port(), m_services[1]->port()}), m_nginx.readAllStandardError().constData());
}

void TestDevServiceProxy::cleanup()
{
    if (m_nginx.state() != QProcess::NotRunning) {
        m_nginx.terminate();
        if (!m_nginx.waitForFinished(10000)) {
            m_nginx.kill();
            m_nginx.waitForFinished();
        }
    }
    m_services.clear();
    devtest::removeStore(m_dir);
}

bool TestDevServiceProxy::startNginx(const QList<int>& upstreams)
{
    const QString t = m_nginxDir.path();
    m_port = freeLoopbackPort();
    QString servers;
    for (const int port : upstreams)
        servers += QStringLiteral("    server 127.0.0.1:%1;\n").arg(port);
    // The documented example (docs/devservice.md), with its paths in the throwaway folder.
    const QString config
        = QStringLiteral("events {}\n"
                         "http {\n"
                         "  client_body_temp_path %1/body; proxy_temp_path %1/proxy; fastcgi_temp_path %1/fastcgi;\n"
                         "  uwsgi_temp_path %1/uwsgi; scgi_temp_path %1/scgi; access_log off;\n"
                         "  upstream kivo {\n%2  }\n"
                         "  server {\n"
                         "    listen 127.0.0.1:%3;\n"
                         "    location / {\n"
                         "      proxy_pass http://kivo;\n"
                         "      proxy_set_header Host $host;\n"
                         "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
                         "      proxy_set_header Forwarded \"\";\n"
                         "    }\n"
                         "  }\n"
                         "}\n")
              .arg(t, servers)
              .arg(m_port);
    QFile file(t + QStringLiteral("/nginx.conf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(config.toUtf8()) < 0)
        return false;
    file.close();
    // Workers of an nginx started as root run as another user: they must reach the folder.
    QFile::setPermissions(t,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup
                              | QFileDevice::ExeGroup);
    m_nginx.start(nginxProgram(),
                  {QStringLiteral("-p"), t, QStringLiteral("-c"), t + QStringLiteral("/nginx.conf"),
                   QStringLiteral("-g"), QStringLiteral("daemon off; pid %1/nginx.pid; error_log stderr;").arg(t)});
    if (!m_nginx.waitForStarted(10000))
        return false;
    // Ready once it answers on its port.
    for (int i = 0; i < 300 && m_nginx.state() == QProcess::Running; ++i) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(m_port));
        if (probe.waitForConnected(100))
            return true;
        QTest::qWait(100);
    }
    return false;
}

void TestDevServiceProxy::outsiderBehindTheProxyIsLockedOutAndTheOwnerIsNot()
{
    const auto login = [this](const QString& from, const QString& password, qint64* loginId = nullptr,
                              const QByteArray& forwardedFor = {}) {
        devtest::AddressClient client(from, m_port);
        if (!forwardedFor.isEmpty())
            client.channel->setCallHeader("X-Forwarded-For", forwardedFor);
        QString code;
        const qint64 id = devtest::login(*client.betting, QStringLiteral("demo"), password, &code);
        if (loginId != nullptr)
            *loginId = id;
        return code;
    };
    const QString owner = QStringLiteral("127.0.0.5");
    const QString outsider = QStringLiteral("127.0.0.6");
    // Every guess goes through nginx, which sends them to both instances in turn.
    QCOMPARE(login(outsider, QStringLiteral("guess1")), QStringLiteral("User0011"));
    QCOMPARE(login(outsider, QStringLiteral("guess2")), QStringLiteral("User0011"));
    QCOMPARE(login(outsider, QStringLiteral("guess3")), QStringLiteral("User0015"));
    QCOMPARE(login(outsider, QStringLiteral("kivo2026")), QStringLiteral("User0014"));
    // Naming the owner's address does not help: only the hop nginx added is believed.
    QCOMPARE(login(outsider, QStringLiteral("kivo2026"), nullptr, owner.toLatin1()), QStringLiteral("User0014"));

    qint64 loginId = 0;
    QCOMPARE(login(owner, QStringLiteral("kivo2026"), &loginId), QString());
    QVERIFY(loginId > 0);
    // The session records the owner's own address, not the proxy's.
    QSqlDatabase db = m_services[0]->store().connection();
    QCOMPARE(dev::scalar(db, QStringLiteral("SELECT ip FROM logins WHERE id = ?"), {loginId}).toString(), owner);
}

QTEST_GUILESS_MAIN(TestDevServiceProxy)
#include "tst_devservice_proxy.moc"
