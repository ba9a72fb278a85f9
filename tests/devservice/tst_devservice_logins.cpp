// Password work as a flood meets it: the checks have places of their own and a login that finds them taken is
// turned away at once while logged-in users are served; one address may log in only so often; a login name
// takes only so many wrong passwords an hour from all addresses together (known addresses excepted); the
// blank rule holds at every door; a taken name says so.

#include "BoundAddressChannel.h"
#include "Clock.h"
#include "CountingHasher.h"
#include "DevBettingService.h"
#include "DevServiceFixture.h"

#include <mutex>
#include <thread>
#include <vector>

using namespace MainContract;

namespace {

const QString Demo = QStringLiteral("demo");
const QString DemoPassword = QStringLiteral("kivo2026");
constexpr qint64 Minute = 60 * 1000;

void fillNewUser(RegisterVO& vo, const QString& name, const QString& password)
{
    vo.USER_NAME = name;
    vo.NICKNAME = name;
    vo.PASSWORD = password;
    vo.EMAIL = name + QStringLiteral("@kivo.example");
}

} // namespace

class TestDevServiceLogins : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void fullPasswordChecksAnswerBusyAtOnceWhileSessionsAreServed();
    void loginsOfOneAddressAreLimitedBeforeAnyCheck();
    void guessesAtOneNameAreCappedForAllButKnownAddresses();
    void blankAtEitherEndIsRefusedAtEveryDoor();
    void takenNameIsSaidToBeTaken();

private:
    void start(QList<QPair<QString, QString>> settings = {});
    QString loginCode(const QString& fromAddress, const QString& name, const QString& password);

    QTemporaryDir m_dir;
    ManualClock m_clock {QDateTime::currentDateTime()};
    devtest::CountingHasher m_hasher;
    std::unique_ptr<dev::DevService> m_service;
};

void TestDevServiceLogins::start(QList<QPair<QString, QString>> settings)
{
    m_service.reset();
    m_service = devtest::startLoginService(m_dir, m_clock, m_hasher, std::move(settings));
}

void TestDevServiceLogins::init()
{
    DEVTEST_REQUIRE_STORE();
    m_clock.setNow(QDateTime::currentDateTime());
}

void TestDevServiceLogins::cleanup()
{
    m_hasher.hold(false);
    m_service.reset();
}

QString TestDevServiceLogins::loginCode(const QString& fromAddress, const QString& name, const QString& password)
{
    devtest::AddressClient client(fromAddress, m_service->port());
    QString code;
    devtest::login(*client.betting, name, password, &code);
    return code;
}

void TestDevServiceLogins::fullPasswordChecksAnswerBusyAtOnceWhileSessionsAreServed()
{
    start({{QStringLiteral("PasswordThreads"), QStringLiteral("1")},
           {QStringLiteral("PasswordQueue"), QStringLiteral("1")}});
    devtest::DemoClient owner = devtest::loginDemo(*m_service);
    QVERIFY(owner.session.loginId != 0);
    const int callsBefore = m_hasher.calls();

    // One login held inside its check, one waiting for the place.
    m_hasher.hold(true);
    std::mutex mutex;
    QStringList heldCodes;
    std::vector<std::thread> held;
    struct Release
    {
        devtest::CountingHasher& hasher;
        std::vector<std::thread>& threads;
        ~Release()
        {
            hasher.hold(false);
            for (std::thread& t : threads)
                t.join();
        }
    } release {m_hasher, held};
    const int port = m_service->port();
    for (int i = 0; i < 2; ++i) {
        held.emplace_back([&, i] {
            devtest::AddressClient client(QStringLiteral("127.0.0.%1").arg(2 + i), port);
            QString code;
            devtest::login(*client.betting, Demo, QStringLiteral("wrong-one"), &code);
            std::lock_guard lock(mutex);
            heldCodes << code;
        });
        if (i == 0)
            QTRY_COMPARE_WITH_TIMEOUT(m_hasher.inside(), 1, 30000);
        else
            QTRY_COMPARE_WITH_TIMEOUT(m_service->betting().passwordGate().waiting(), 1, 30000);
    }

    // Every further login, registration or password change is turned away at once, unchecked.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(loginCode(QStringLiteral("127.0.0.%1").arg(10 + i), Demo, DemoPassword), QStringLiteral("User0027"));
    RegisterVO vo;
    fillNewUser(vo, QStringLiteral("latecomer"), QStringLiteral("secret77"));
    QCOMPARE(owner.betting->userRegister(&vo)->StrTag, QStringLiteral("User0027"));
    QCOMPARE(owner.betting->modifyPassword(owner.session.loginId, DemoPassword, QStringLiteral("other1"))->StrTag,
             QStringLiteral("User0027"));
    QCOMPARE(m_hasher.calls(), callsBefore + 1);

    // The logged-in user is served meanwhile, on both endpoints.
    QCOMPARE(devtest::refresh(*owner.betting, owner.session.loginId).userId, owner.session.userId);
    auto match = devtest::matchCompose(*m_service);
    QVERIFY(MatchContract::createMatchService(match->message(), match->channel())->getServerTime() > 0);

    // Let go: the two held logins get their answers.
    m_hasher.hold(false);
    for (std::thread& t : held)
        t.join();
    held.clear();
    QCOMPARE(heldCodes, (QStringList {QStringLiteral("User0011"), QStringLiteral("User0011")}));
    QCOMPARE(m_hasher.calls(), callsBefore + 2);
    QCOMPARE(loginCode(QStringLiteral("127.0.0.20"), Demo, DemoPassword), QString());
}

void TestDevServiceLogins::loginsOfOneAddressAreLimitedBeforeAnyCheck()
{
    start({{QStringLiteral("LoginBurstPerAddress"), QStringLiteral("3")},
           {QStringLiteral("LoginsPerAddressPerMinute"), QStringLiteral("1")}});
    const int callsBefore = m_hasher.calls();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(loginCode(QStringLiteral("127.0.0.2"), Demo, QStringLiteral("guess%1").arg(i)),
                 QStringLiteral("User0011"));
    // Even the right password: nothing is looked at.
    QCOMPARE(loginCode(QStringLiteral("127.0.0.2"), Demo, DemoPassword), QStringLiteral("User0018"));
    QCOMPARE(loginCode(QStringLiteral("127.0.0.2"), QStringLiteral("nobodyhere"), DemoPassword),
             QStringLiteral("User0018"));
    QCOMPARE(m_hasher.calls(), callsBefore + 3);
    // Another address has its own allowance.
    QCOMPARE(loginCode(QStringLiteral("127.0.0.3"), Demo, DemoPassword), QString());
}

void TestDevServiceLogins::guessesAtOneNameAreCappedForAllButKnownAddresses()
{
    start({{QStringLiteral("AccountGuessesPerHour"), QStringLiteral("6")},
           {QStringLiteral("MaxLoginFailures"), QStringLiteral("100")}});
    const QString ownerAddress = QStringLiteral("127.0.0.9");
    QCOMPARE(loginCode(ownerAddress, Demo, DemoPassword), QString());

    // Four addresses, two guesses each: six are checked, the rest refused unchecked.
    int calls = m_hasher.calls();
    QStringList codes;
    for (int a = 0; a < 4; ++a)
        for (int i = 0; i < 2; ++i)
            codes << loginCode(QStringLiteral("127.0.0.%1").arg(20 + a), Demo, QStringLiteral("guess%1").arg(i));
    QCOMPARE(codes.count(QStringLiteral("User0011")), 6);
    QCOMPARE(codes.count(QStringLiteral("User0014")), 2);
    QCOMPARE(m_hasher.calls() - calls, 6);
    // The right password from a new address is refused unchecked too.
    calls = m_hasher.calls();
    QCOMPARE(loginCode(QStringLiteral("127.0.0.30"), Demo, DemoPassword), QStringLiteral("User0014"));
    QCOMPARE(m_hasher.calls(), calls);
    // The owner's address has logged in before: its tries are checked, a typo and the password alike.
    QCOMPARE(loginCode(ownerAddress, Demo, QStringLiteral("typo")), QStringLiteral("User0011"));
    QCOMPARE(loginCode(ownerAddress, Demo, DemoPassword), QString());
    QCOMPARE(m_hasher.calls(), calls + 2);

    // A name that does not exist costs and counts the same.
    calls = m_hasher.calls();
    for (int i = 0; i < 6; ++i)
        QCOMPARE(loginCode(QStringLiteral("127.0.0.%1").arg(40 + i), QStringLiteral("NoBody7"), DemoPassword),
                 QStringLiteral("User0010"));
    QCOMPARE(loginCode(QStringLiteral("127.0.0.50"), QStringLiteral("nobody7"), DemoPassword),
             QStringLiteral("User0014"));
    QCOMPARE(m_hasher.calls() - calls, 6);

    // An hour later the name may be tried again.
    m_clock.advance(61 * Minute);
    QCOMPARE(loginCode(QStringLiteral("127.0.0.30"), Demo, DemoPassword), QString());
}

void TestDevServiceLogins::blankAtEitherEndIsRefusedAtEveryDoor()
{
    start();
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    RegisterVO vo;
    for (const QString& password :
         {QStringLiteral("secret1 "), QStringLiteral(" secret1"), QStringLiteral("secret1\t")}) {
        fillNewUser(vo, QStringLiteral("blanky"), password);
        QCOMPARE(betting->userRegister(&vo)->StrTag, QStringLiteral("User0003"));
    }
    fillNewUser(vo, QStringLiteral("blanky"), QStringLiteral("sec ret1"));
    QCOMPARE(betting->userRegister(&vo)->StrTag, QString());

    // Typed with a blank at an end, the password is refused as such, not trimmed into the right one.
    QString code;
    QCOMPARE(devtest::login(*betting, QStringLiteral("blanky"), QStringLiteral("sec ret1 "), &code), 0);
    QCOMPARE(code, QStringLiteral("User0003"));
    const qint64 loginId = devtest::login(*betting, QStringLiteral("blanky"), QStringLiteral("sec ret1"));
    QVERIFY(loginId > 0);

    for (const QString& password : {QStringLiteral("newpw1 "), QStringLiteral(" newpw1")})
        QCOMPARE(betting->modifyPassword(loginId, QStringLiteral("sec ret1"), password)->StrTag,
                 QStringLiteral("User0003"));
    QCOMPARE(betting->modifyPassword(loginId, QStringLiteral("sec ret1"), QStringLiteral("newpw1"))->StrTag,
             QStringLiteral("User0024"));
    QVERIFY(devtest::login(*betting, QStringLiteral("blanky"), QStringLiteral("newpw1")) > 0);
}

void TestDevServiceLogins::takenNameIsSaidToBeTaken()
{
    start();
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    RegisterVO vo;
    for (const QString& name : {Demo, QStringLiteral("DeMo")}) {
        fillNewUser(vo, name, QStringLiteral("secret77"));
        vo.EMAIL = QStringLiteral("someone.else@kivo.example");
        QCOMPARE(betting->userRegister(&vo)->StrTag, QStringLiteral("User0026"));
    }
    // A taken e-mail address keeps its own code.
    fillNewUser(vo, QStringLiteral("freshname"), QStringLiteral("secret77"));
    vo.EMAIL = QStringLiteral("demo@kivo.example");
    QCOMPARE(betting->userRegister(&vo)->StrTag, QStringLiteral("User0020"));
}

QTEST_GUILESS_MAIN(TestDevServiceLogins)
#include "tst_devservice_logins.moc"
