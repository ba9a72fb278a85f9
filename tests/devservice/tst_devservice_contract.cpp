// The match, configuration and account operations of the reference back end through the real proxies on a
// loopback port.

#include "Clock.h"
#include "DevServiceFixture.h"
#include "MatchList.h"
#include "TextCodec.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <httplib.h>

using namespace MainContract;

class TestDevServiceContract : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionAndConfiguration();
    void schedulesOfAllGames_data();
    void schedulesOfAllGames();
    void otherMatchOperations();
    void registration_data();
    void registration();
    void duplicateNameOrEmail();
    void loginAndUserInfo();
    void wrongPasswordLocksTheAccount();
    void modifyPassword();
    void depositPageNeedsTheToken();

private:
    std::unique_ptr<IClientService> betting();
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_main;
    std::unique_ptr<rpc::Endpoint> m_match;
};

void TestDevServiceContract::initTestCase()
{
    DEVTEST_REQUIRE_STORE();
    QVERIFY(m_dir.isValid());
    m_service = devtest::startService(m_dir, {{QStringLiteral("MaxLoginFailures"), QStringLiteral("3")}});
    m_main = devtest::mainCompose(*m_service);
    m_match = devtest::matchCompose(*m_service);
}

void TestDevServiceContract::cleanupTestCase()
{
    m_service.reset();
}

std::unique_ptr<IClientService> TestDevServiceContract::betting()
{
    return createClientService(m_main->message(), m_main->channel());
}

void TestDevServiceContract::versionAndConfiguration()
{
    auto config = MatchContract::createClientService(m_match->message(), m_match->channel());
    QCOMPARE(config->getClientVer(100), QStringLiteral("1.90"));
    QCOMPARE(config->getClientVer(7), QString());
    const QStringList lines
        = kivo::fromGbk(config->getClientConfig(100)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QStringList names;
    for (const QString& l : lines)
        names << l.section(u'=', 0, 0);
    for (const char* key : {"AutoLoginUrl", "HomePageUrl", "BBSUrl", "CertComponentUrl", "PrizeUrl", "TogetherLic",
                            "QQServiceUrl", "svcCode1", "svcCode2", "ToDepositUrl", "ToCashUrl", "OrderDetailUrl"})
        QVERIFY2(names.contains(QString::fromLatin1(key)), key);
    QVERIFY(lines.contains(QStringLiteral("HomePageUrl=") + m_service->baseUrl() + QStringLiteral("/web/home")));

    // The pages it names are served.
    httplib::Client http("127.0.0.1", m_service->port());
    for (const char* path : {"/web/home", "/web/bbs", "/web/prize", "/web/together-lic", "/web/cert"}) {
        auto res = http.Get(path);
        QVERIFY(res);
        QCOMPARE(res->status, 200);
    }
}

void TestDevServiceContract::schedulesOfAllGames_data()
{
    QTest::addColumn<int>("lotto");
    for (int id = 44; id <= 48; ++id)
        QTest::addRow("%d", id) << id;
}

void TestDevServiceContract::schedulesOfAllGames()
{
    QFETCH(int, lotto);
    auto match = MatchContract::createMatchService(m_match->message(), m_match->channel());
    const QByteArray stream = match->getCurrentMatch(lotto);
    MatchList list;
    loadMatchList(stream, &list, kivo::classRef<MatchRow>());
    QCOMPARE(list.count(), 12);
    QCOMPARE(list.m_state, 1);
    QCOMPARE(list.m_issue, match->getCurrentIssue(QString::number(lotto)));
    const int options = gameById(lotto)->optionCount();
    int stopped = 0;
    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    int closed = 0;
    for (int i = 0; i < list.count(); ++i) {
        const MatchRow* m = list.items(i);
        QCOMPARE(m->betSP().size(), options);
        QCOMPARE(m->perSP().size(), options);
        QVERIFY(!m->m_leagueName.isEmpty());
        QVERIFY(!m->m_hostTeam.isEmpty());
        stopped += m->m_state == 1 ? 0 : 1;
        closed += m->m_endSellTime < now ? 1 : 0;
        // A match past its end of sale is never handed out as on sale.
        if (m->m_endSellTime < now)
            QCOMPARE(m->m_state, 2);
    }
    // Match 12 stopped by the operator, match 11 past its end of sale.
    QCOMPARE(stopped, 2);
    QCOMPARE(closed, 1);
}

void TestDevServiceContract::otherMatchOperations()
{
    auto match = MatchContract::createMatchService(m_match->message(), m_match->channel());
    const double now = kivo::toDayCount(QDateTime::currentDateTime());
    QVERIFY(qAbs(match->getServerTime() - now) < 1.0 / 24);
    const QString issue = match->getCurrentIssue(QStringLiteral("45"));
    MatchList list;
    loadMatchList(match->getMatch(45, issue), &list, kivo::classRef<MatchRow>());
    QCOMPARE(list.m_issue, issue);
    QVERIFY_THROWS_EXCEPTION(rpc::ServerException, match->getCurrentMatch(99));
    QVERIFY_THROWS_EXCEPTION(rpc::ServerException, match->getMatch(45, QStringLiteral("00000")));
    // The service keeps serving after the refusals.
    QVERIFY(!match->getCurrentMatch(44).isEmpty());
}

void TestDevServiceContract::registration_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("code");
    QTest::newRow("ok") << "alice01"
                        << "alice"
                        << "secret1"
                        << "alice@example.com"
                        << "";
    QTest::newRow("short name") << "ab"
                                << "abc"
                                << "secret1"
                                << "ab@example.com"
                                << "User0002";
    QTest::newRow("underscore") << "a_b1"
                                << "abc"
                                << "secret1"
                                << "ab1@example.com"
                                << "User0002";
    QTest::newRow("reserved") << "Zcabc"
                              << "abc"
                              << "secret1"
                              << "zc@example.com"
                              << "User0002";
    QTest::newRow("zc inside") << "abzc1"
                               << "abc"
                               << "secret1"
                               << "abzc@example.com"
                               << "";
    QTest::newRow("nick chinese") << "bob01"
                                  << "鲍勃"
                                  << "secret1"
                                  << "bob@example.com"
                                  << "User0023";
    QTest::newRow("short password") << "carol1"
                                    << "carol"
                                    << "12345"
                                    << "carol@example.com"
                                    << "User0003";
    QTest::newRow("long password") << "carol2"
                                   << "carol" << QString(129, u'x') << "carol2@example.com"
                                   << "User0003";
    QTest::newRow("bad email") << "dave01"
                               << "dave"
                               << "secret1"
                               << "dave@.com"
                               << "User0023";
}

void TestDevServiceContract::registration()
{
    QFETCH(QString, name);
    QFETCH(QString, nick);
    QFETCH(QString, password);
    QFETCH(QString, email);
    QFETCH(QString, code);
    RegisterVO vo;
    vo.USER_NAME = name;
    vo.NICKNAME = nick;
    vo.PASSWORD = password;
    vo.EMAIL = email;
    vo.CREATOR_ID = 1;
    auto r = betting()->userRegister(&vo);
    QCOMPARE(r->StrTag, code);
    QCOMPARE(r->Result, code.isEmpty());
    if (code.isEmpty())
        QVERIFY(devtest::login(*betting(), name, password) != 0);
}

void TestDevServiceContract::duplicateNameOrEmail()
{
    RegisterVO vo;
    vo.USER_NAME = QStringLiteral("erin01");
    vo.NICKNAME = QStringLiteral("erin");
    vo.PASSWORD = QStringLiteral("secret1");
    vo.EMAIL = QStringLiteral("erin@example.com");
    QCOMPARE(betting()->userRegister(&vo)->StrTag, QString());
    vo.USER_NAME = QStringLiteral("ERIN01");
    vo.EMAIL = QStringLiteral("other@example.com");
    QCOMPARE(betting()->userRegister(&vo)->StrTag, QStringLiteral("User0026"));
    vo.USER_NAME = QStringLiteral("erin02");
    vo.EMAIL = QStringLiteral("Erin@Example.com");
    QCOMPARE(betting()->userRegister(&vo)->StrTag, QStringLiteral("User0020"));
}

void TestDevServiceContract::loginAndUserInfo()
{
    auto b = betting();
    const qint64 loginId = devtest::login(*b, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    QVERIFY(loginId > 0);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    auto r = b->getLoginVOAndUserVO(loginId, l, u);
    QVERIFY(r->Result);
    QCOMPARE(r->StrTag, QString());
    QCOMPARE(l->LoginId, loginId);
    QCOMPARE(l->UserName, QStringLiteral("demo"));
    QVERIFY(l->Password.isEmpty());
    QCOMPARE(u->AmountFund, 10000.0);
    QCOMPARE(u->FrozenFund, 0.0);
    QCOMPARE(u->UserId, l->UserId);

    QString code;
    QCOMPARE(devtest::login(*b, QStringLiteral("nobody"), QStringLiteral("x"), &code), 0);
    QCOMPARE(code, QStringLiteral("User0010"));
    QCOMPARE(b->getLoginVOAndUserVO(loginId + 1, l, u)->StrTag, QStringLiteral("Bet903"));
    QVERIFY(!l && !u);
    // A password not enciphered with the login cipher is refused as a wrong password.
    LoginInfo plain;
    plain.aUserName = QStringLiteral("demo");
    plain.aPassword = QStringLiteral("kivo2026");
    qint64 id = 0;
    QCOMPARE(b->login(&plain, id)->StrTag, QStringLiteral("User0011"));
}

void TestDevServiceContract::wrongPasswordLocksTheAccount()
{
    auto b = betting();
    RegisterVO vo;
    vo.USER_NAME = QStringLiteral("frank1");
    vo.NICKNAME = QStringLiteral("frank");
    vo.PASSWORD = QStringLiteral("secret1");
    vo.EMAIL = QStringLiteral("frank@example.com");
    QVERIFY(b->userRegister(&vo)->Result);
    QString code;
    QCOMPARE(devtest::login(*b, vo.USER_NAME, QStringLiteral("wrong1"), &code), 0);
    QCOMPARE(code, QStringLiteral("User0011"));
    QCOMPARE(devtest::login(*b, vo.USER_NAME, QStringLiteral("wrong2"), &code), 0);
    QCOMPARE(code, QStringLiteral("User0011"));
    QCOMPARE(devtest::login(*b, vo.USER_NAME, QStringLiteral("wrong3"), &code), 0);
    QCOMPARE(code, QStringLiteral("User0015"));
    // Locked: even the right password is refused.
    QCOMPARE(devtest::login(*b, vo.USER_NAME, vo.PASSWORD, &code), 0);
    QCOMPARE(code, QStringLiteral("User0014"));
}

void TestDevServiceContract::modifyPassword()
{
    auto b = betting();
    RegisterVO vo;
    vo.USER_NAME = QStringLiteral("grace1");
    vo.NICKNAME = QStringLiteral("grace");
    vo.PASSWORD = QStringLiteral("secret1");
    vo.EMAIL = QStringLiteral("grace@example.com");
    QVERIFY(b->userRegister(&vo)->Result);
    const qint64 loginId = devtest::login(*b, vo.USER_NAME, vo.PASSWORD);
    QVERIFY(loginId > 0);
    auto wrong = b->modifyPassword(loginId, QStringLiteral("nope123"), QStringLiteral("newpass1"));
    QVERIFY(!wrong->Result);
    QCOMPARE(wrong->StrTag, QStringLiteral("User0011"));
    auto ok = b->modifyPassword(loginId, vo.PASSWORD, QStringLiteral("newpass1"));
    QVERIFY(ok->Result);
    QCOMPARE(ok->StrTag, QStringLiteral("User0024"));
    QCOMPARE(devtest::login(*b, vo.USER_NAME, vo.PASSWORD), 0);
    QVERIFY(devtest::login(*b, vo.USER_NAME, QStringLiteral("newpass1")) > 0);
}

void TestDevServiceContract::depositPageNeedsTheToken()
{
    auto b = betting();
    const qint64 loginId = devtest::login(*b, QStringLiteral("demo"), QStringLiteral("kivo2026"));
    const devtest::Session s = devtest::refresh(*b, loginId);
    // The client's automatic-login token.
    const QString token = encryptValue(QStringLiteral("6F0E93C7"),
                                       QStringLiteral("%1|%2|%3|N").arg(s.userId).arg(s.loginId).arg(s.userName), 0)
                              .replace(u'+', u'*');
    httplib::Client http("127.0.0.1", m_service->port());
    const std::string target = (m_service->baseUrl() + QStringLiteral("/web/deposit")).toStdString();
    auto redirect = http.Get(("/web/autologin?token=" + token.toStdString() + "&target=" + target).c_str());
    QVERIFY(redirect);
    QCOMPARE(redirect->status, 302);
    const QString location = QString::fromStdString(redirect->get_header_value("Location"));
    QVERIFY(location.startsWith(m_service->baseUrl() + QStringLiteral("/web/deposit?token=")));

    auto bad = http.Get("/web/deposit?token=AAAA");
    QVERIFY(bad);
    QCOMPARE(bad->status, 403);
    auto forged = http.Get(("/web/autologin?token=" + token.left(8).toStdString() + "&target=" + target).c_str());
    QCOMPARE(forged->status, 403);

    const std::string path = location.mid(m_service->baseUrl().size()).toStdString();
    auto page = http.Get(path.c_str());
    QCOMPARE(page->status, 200);
    const std::string body = "token=" + QUrl::toPercentEncoding(token).toStdString() + "&amount=50";
    auto post = http.Post("/web/deposit", body, "application/x-www-form-urlencoded");
    QCOMPARE(post->status, 200);
    QCOMPARE(devtest::refresh(*b, loginId).amount, s.amount + 50);
    const std::string cash = "token=" + QUrl::toPercentEncoding(token).toStdString() + "&amount=1000000";
    auto refused = http.Post("/web/cash", cash, "application/x-www-form-urlencoded");
    QVERIFY(QString::fromStdString(refused->body).contains(QStringLiteral("Account0002")));
    QCOMPARE(devtest::refresh(*b, loginId).amount, s.amount + 50);
}

QTEST_GUILESS_MAIN(TestDevServiceContract)
#include "tst_devservice_contract.moc"
