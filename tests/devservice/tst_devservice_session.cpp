// The login session as an attacker meets it: a user or login ID alone opens nothing, sessions end (idle, at
// their lifetime, when the password changes), wrong passwords lock the address that guessed whichever door
// they come through and nobody else, uploads belong to their user, registrations per address are limited, and
// a bet sent twice with the same request identifier is placed once.

#include "BoundAddressChannel.h"
#include "Clock.h"
#include "CookieChannel.h"
#include "CountingHasher.h"
#include "DevBettingService.h"
#include "DevServiceFixture.h"
#include "DevStore.h"
#include "HttpServer.h"
#include "TextCodec.h"

#include <QNetworkCookie>
#include <httplib.h>

#include <algorithm>

using namespace MainContract;

namespace {

// A client on a plain HTTP channel that does not keep cookies, so the test sees and sets the headers itself.
struct RawClient : devtest::CookieClient
{
    // Since no cookie is kept, a second call on the same client would not belong to the session
    // its login opened. Each test client of this kind therefore makes just the login call.
    explicit RawClient(int port)
        : CookieClient(port, false)
    { }
};

// The account the tests expect in the started store. Both constants have to match what the fixture
// seeds.
const QString Demo = QStringLiteral("demo");
const QString DemoPassword = QStringLiteral("kivo2026");

// A registration of a user whose password is "secret77".
void fillNewUser(RegisterVO& vo, const QString& name)
{
    vo.USER_NAME = name;
    vo.NICKNAME = name;
    vo.PASSWORD = QStringLiteral("secret77");
    vo.EMAIL = name + QStringLiteral("@kivo.example");
}

} // namespace

// Runs the service inside the test process and talks to it over real connections, while the test
// holds its clock and its password hasher. init() gives each test a running service; a test that
// needs other settings calls start() again before it creates its clients, because a client is
// bound to the port of the service it was made for. Refusals are recognised by the code in StrTag,
// which also tells the reasons apart.
class TestDevServiceSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loginSetsAnUnguessableHttpOnlyCookie();
    void namedUserOrLoginServedOnlyToItsSession_data();
    void namedUserOrLoginServedOnlyToItsSession();
    void noReplyCarriesAnotherSessionsLoginId();
    void idleSessionExpires();
    void logoutEndsSessionAndWebToken();
    void wrongOldPasswordsLockTheAccount();
    void guessesLockOnlyTheAddressThatGuessed();
    void lockDoublesUpToADay_data();
    void lockDoublesUpToADay();
    void passwordChangeEndsTheOtherSessions();
    void busySessionEndsAtItsLifetime_data();
    void busySessionEndsAtItsLifetime();
    void registrationsPerAddressAreLimited();
    void unknownNameDoesTheWorkOfAWrongPassword();
    void uploadsNeedASessionAndKeepToTheirQuota();
    void oldUnusedUploadsAreRemoved();
    void repeatedRequestIdGetsTheFirstAnswer();
    void lostReplyThenResendPlacesOneOrder();

private:
    // Replaces the running service with one that has these settings, and refreshes m_issue.
    // Clients made earlier still point at the stopped service.
    void start(QList<QPair<QString, QString>> settings = {});
    bool registerUser(const QString& name);
    // Registers over the client's own address, which is what the hourly limit counts; returns the
    // refusal code, empty on success.
    QString registerFrom(devtest::AddressClient& client, const QString& name);
    // Logs in from the client; the refusal code, empty on success.
    static QString loginCode(devtest::AddressClient& client, const QString& password);
    // Fills in the smallest bet the tests use, for the user and login in s. The session that sends
    // it is the caller's choice, so one session's IDs can be sent through another.
    void demoBet(devtest::BetRequest& r, const devtest::Session& s);

    // The service is declared after the folder, clock and hasher it is given, so it is destroyed
    // before them.
    QTemporaryDir m_dir;
    // Time as the service sees it. Tests jump ahead with advance(), which takes milliseconds,
    // instead of waiting for hours to pass.
    ManualClock m_clock {QDateTime::currentDateTime()};
    // Counts key derivations and their iterations, so that work can be compared without measuring
    // time.
    devtest::CountingHasher m_hasher;
    std::unique_ptr<dev::DevService> m_service;
    // The current issue of lottery 44, fetched by start(); bets have to name it to be accepted.
    QString m_issue;
};

void TestDevServiceSession::start(QList<QPair<QString, QString>> settings)
{
    // The assignment below builds the new service before it drops the old one, so without this
    // reset two services would be alive over the same folder.
    m_service.reset();
    m_service = devtest::startLoginService(m_dir, m_clock, m_hasher, std::move(settings));
    auto match = devtest::matchCompose(*m_service);
    m_issue
        = MatchContract::createMatchService(match->message(), match->channel())->getCurrentIssue(QStringLiteral("44"));
}

void TestDevServiceSession::init()
{
    DEVTEST_REQUIRE_STORE();
    // The clock is a member shared by all tests, so the hours an earlier test skipped have to be
    // undone before a new service starts.
    m_clock.setNow(QDateTime::currentDateTime());
    start();
}

void TestDevServiceSession::cleanup()
{
    // Qt Test calls this after a failed test as well, so no service lives on into the next one.
    m_service.reset();
}

// Uses a client of its own and drops it, so registering leaves the callers' sessions untouched.
// True means the service gave no refusal code.
bool TestDevServiceSession::registerUser(const QString& name)
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    RegisterVO vo;
    fillNewUser(vo, name);
    return betting->userRegister(&vo)->StrTag.isEmpty();
}

QString TestDevServiceSession::registerFrom(devtest::AddressClient& client, const QString& name)
{
    RegisterVO vo;
    fillNewUser(vo, name);
    return client.betting->userRegister(&vo)->StrTag;
}

QString TestDevServiceSession::loginCode(devtest::AddressClient& client, const QString& password)
{
    // Stays empty unless the login is refused, so an empty result stands for success.
    QString code;
    devtest::login(*client.betting, Demo, password, &code);
    return code;
}

void TestDevServiceSession::demoBet(devtest::BetRequest& r, const devtest::Session& s)
{
    // Two matches with one outcome each, combined by 2串1, make a single combination. Taken once at
    // 2 a unit it costs 2, the amount later tests look for in the balance.
    const auto bet
        = devtest::compose(44, {{1, {QStringLiteral("胜")}}, {2, {QStringLiteral("负")}}}, {QStringLiteral("2串1")}, 1);
    devtest::fillRequest(r, s, 44, m_issue, bet, 1);
}

void TestDevServiceSession::loginSetsAnUnguessableHttpOnlyCookie()
{
    RawClient c(m_service->port());
    QVERIFY(devtest::login(*c.betting, Demo, DemoPassword) > 0);
    // A reply may carry several headers of one name, so the headers are a multimap and the lookup
    // yields a range.
    const auto range = c.channel->lastReplyHeaders.equal_range("Set-Cookie");
    QVERIFY(range.first != range.second);
    const QList<QNetworkCookie> cookies = QNetworkCookie::parseCookies(QByteArray::fromStdString(range.first->second));
    // One header holds one cookie with its attributes, so a second entry would mean the header was
    // read wrongly.
    QCOMPARE(cookies.size(), 1);
    QCOMPARE(cookies[0].name(), QByteArrayLiteral("KivoSession"));
    QVERIFY(cookies[0].isHttpOnly());
    // 256 random bits in hexadecimal.
    QCOMPARE(cookies[0].value().size(), 64);
    // fromHex() skips characters that are not hexadecimal, so the round trip only gives back the
    // same text if every character is a digit from 0 to f. toHex() writes lower case, hence
    // toLower().
    QVERIFY(QByteArray::fromHex(cookies[0].value()).toHex() == cookies[0].value().toLower());

    RawClient again(m_service->port());
    QVERIFY(devtest::login(*again.betting, Demo, DemoPassword) > 0);
    const auto second = again.channel->lastReplyHeaders.equal_range("Set-Cookie");
    // Two logins of one user must get different values. range still points into the first client's
    // headers, so that client must not make another call before this line.
    QVERIFY(second.first->second != range.first->second);
}

void TestDevServiceSession::namedUserOrLoginServedOnlyToItsSession_data()
{
    QTest::addColumn<bool>("asOtherUser");
    QTest::addColumn<QString>("code");
    // The two codes keep the cases apart: Bet902 when the call belongs to no live session, Bet903
    // when it has a session but names somebody else's user or login.
    QTest::newRow("no session") << false << "Bet902";
    QTest::newRow("another user's session") << true << "Bet903";
}

// Sends one user's real IDs through every kind of call that names a user or login, from a client
// that does not own them. Each must be refused with the row's code and hand out no data.
void TestDevServiceSession::namedUserOrLoginServedOnlyToItsSession()
{
    QFETCH(bool, asOtherUser);
    QFETCH(QString, code);
    // The victim's IDs, as an attacker who learnt them would use them.
    auto victimMain = devtest::mainCompose(*m_service);
    auto victim = createClientService(victimMain->message(), victimMain->channel());
    const qint64 victimLogin = devtest::login(*victim, Demo, DemoPassword);
    const devtest::Session s = devtest::refresh(*victim, victimLogin);
    // Without a real user ID the refusals below would prove nothing.
    QVERIFY(s.userId != 0);

    auto attackerMain = devtest::mainCompose(*m_service);
    auto attacker = createClientService(attackerMain->message(), attackerMain->channel());
    // In the other row this client never logs in, so its calls carry no session at all.
    if (asOtherUser) {
        QVERIFY(registerUser(QStringLiteral("mallory")));
        QVERIFY(devtest::login(*attacker, QStringLiteral("mallory"), QStringLiteral("secret77")) > 0);
    }
    std::unique_ptr<AccountChangeArray> changes;
    QCOMPARE(attacker->getAccountDetails(s.userId, 0, 200000, 0, changes)->StrTag, code);
    // A refusal must not come with the data anyway, so the result pointer has to stay null here
    // and in the calls that follow.
    QVERIFY(!changes);
    std::unique_ptr<OrderHistoryArray> orders;
    QCOMPARE(attacker->getHistoryOrders(victimLogin, -1, 0, 200000, -100, 0, orders)->StrTag, code);
    QVERIFY(!orders);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(attacker->getLoginVOAndUserVO(victimLogin, l, u)->StrTag, code);
    QVERIFY(!l && !u);
    devtest::BetRequest r;
    // The request names the other user's IDs while the connection belongs to this client, so the
    // service has to go by the session and not by the request.
    demoBet(r, s);
    QCOMPARE(devtest::personalBet(*attacker, r)->StrTag, code);
    // The old password given is the right one, so only the missing ownership of the session can be
    // the reason for the refusal.
    QCOMPARE(attacker->modifyPassword(victimLogin, DemoPassword, QStringLiteral("stolen99"))->StrTag, code);
    // Nothing changed for the victim.
    QCOMPARE(devtest::refresh(*victim, victimLogin).amount, s.amount);
    // The old password still opens the account, so the refused change had no effect.
    QVERIFY(devtest::login(*victim, Demo, DemoPassword) > 0);
}

// Uses two sessions of the same user: both may read the account's movements, but a movement made
// in one must not show that session's login ID to the other.
void TestDevServiceSession::noReplyCarriesAnotherSessionsLoginId()
{
    auto firstMain = devtest::mainCompose(*m_service);
    auto first = createClientService(firstMain->message(), firstMain->channel());
    const devtest::Session s1 = devtest::refresh(*first, devtest::login(*first, Demo, DemoPassword));
    devtest::BetRequest r;
    demoBet(r, s1);
    // The bet debits the account, which leaves a movement recorded under the first session's
    // login.
    QCOMPARE(devtest::personalBet(*first, r)->StrTag, QString());

    auto secondMain = devtest::mainCompose(*m_service);
    auto second = createClientService(secondMain->message(), secondMain->channel());
    const devtest::Session s2 = devtest::refresh(*second, devtest::login(*second, Demo, DemoPassword));
    QVERIFY(s2.loginId != s1.loginId);
    std::unique_ptr<AccountChangeArray> changes;
    QVERIFY(second->getAccountDetails(s2.userId, 0, 200000, 0, changes)->Result);
    // With an empty list the loop below would check nothing and still pass.
    QVERIFY(changes && changes->count() > 0);
    for (int i = 0; i < changes->count(); ++i)
        QVERIFY(changes->items(i)->LOGIN_ID != s1.loginId);
    // The session that made the movement sees its own ID.
    QVERIFY(first->getAccountDetails(s1.userId, 0, 200000, 0, changes)->Result);
    // The second half of the rule: a service that blanked the ID in every reply would pass the
    // loop above but fail here.
    bool own = false;
    for (int i = 0; i < changes->count(); ++i)
        own = own || changes->items(i)->LOGIN_ID == s1.loginId;
    QVERIFY(own);
}

void TestDevServiceSession::idleSessionExpires()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const qint64 loginId = devtest::login(*betting, Demo, DemoPassword);
    // One minute short of the half hour. The second step brings the total since login to 58
    // minutes, so the session lives only if the call in between restarted the idle time.
    m_clock.advance(29 * 60 * 1000);
    QVERIFY(devtest::refresh(*betting, loginId).userId != 0);
    // Each call keeps it alive; idleness ends it.
    m_clock.advance(29 * 60 * 1000);
    QVERIFY(devtest::refresh(*betting, loginId).userId != 0);
    // 31 minutes without a call is beyond the limit, though the session survived longer spans with
    // calls in them.
    m_clock.advance(31 * 60 * 1000);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
}

// A login gives two ways in, the session cookie and a web token naming the login. Logging out has
// to close both.
void TestDevServiceSession::logoutEndsSessionAndWebToken()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const qint64 loginId = devtest::login(*betting, Demo, DemoPassword);
    const devtest::Session s = devtest::refresh(*betting, loginId);
    // The token's plain text is the user ID, login ID, user name and a final N, separated by bars.
    QString token = encryptValue(QStringLiteral("6F0E93C7"),
                                 QStringLiteral("%1|%2|%3|N").arg(s.userId).arg(loginId).arg(s.userName), 0);
    // Encoded tokens may contain a plus sign, and the form sessionFromToken() reads has an
    // asterisk in its place.
    token.replace(u'+', u'*');
    // The token must work before the logout, or its refusal afterwards would prove nothing.
    QVERIFY(m_service->betting().sessionFromToken(token));

    main->channel()->endSession();
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
    // The token itself is unchanged, so the service has to look up whether the login it names is
    // still open.
    QVERIFY(!m_service->betting().sessionFromToken(token));
}

// The password change asks for the old password and so could be used for guessing like the login.
// Both doors share one count and one lock.
void TestDevServiceSession::wrongOldPasswordsLockTheAccount()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const qint64 loginId = devtest::login(*betting, Demo, DemoPassword);
    // Four failures get the ordinary code for a wrong password; the fifth reaches the default
    // limit and gets User0015. After that the answer is User0014, whatever the password.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(betting->modifyPassword(loginId, QStringLiteral("guess%1").arg(i), QStringLiteral("newpass1"))->StrTag,
                 QStringLiteral("User0011"));
    QCOMPARE(betting->modifyPassword(loginId, QStringLiteral("guess4"), QStringLiteral("newpass1"))->StrTag,
             QStringLiteral("User0015"));
    // Locked now, even with the right password, through either door.
    QCOMPARE(betting->modifyPassword(loginId, DemoPassword, QStringLiteral("newpass1"))->StrTag,
             QStringLiteral("User0014"));
    QString code;
    // A refused login returns 0 as its ID, and the code goes into the last argument.
    QCOMPARE(devtest::login(*betting, Demo, DemoPassword, &code), 0);
    QCOMPARE(code, QStringLiteral("User0014"));
    // Only for the address that guessed: the owner elsewhere logs in.
    devtest::AddressClient elsewhere(QStringLiteral("127.0.0.2"), m_service->port());
    // This succeeds with the old password, so none of the refused changes took effect either.
    QCOMPARE(loginCode(elsewhere, DemoPassword), QString());
}

// Failures are counted per account and address together. The test mixes guesses from two loopback
// addresses to show that neither count nor lock crosses over.
void TestDevServiceSession::guessesLockOnlyTheAddressThatGuessed()
{
    devtest::AddressClient owner(QStringLiteral("127.0.0.1"), m_service->port());
    devtest::AddressClient attacker(QStringLiteral("127.0.0.2"), m_service->port());
    // The owner's live session, opened before the guessing.
    devtest::AddressClient ownerSession(QStringLiteral("127.0.0.1"), m_service->port());
    const qint64 ownerLogin = devtest::login(*ownerSession.betting, Demo, DemoPassword);
    QVERIFY(ownerLogin > 0);

    // Guesses from both addresses are counted apart: four and one lock nothing.
    for (int i = 0; i < 4; ++i)
        QCOMPARE(loginCode(attacker, QStringLiteral("guess%1").arg(i)), QStringLiteral("User0011"));
    // One count for both addresses would stand at five here and answer User0015; kept apart, this
    // one is at one and the other at four.
    QCOMPARE(loginCode(owner, QStringLiteral("typo")), QStringLiteral("User0011"));
    // The owner's success resets the owner's count only.
    QCOMPARE(loginCode(owner, DemoPassword), QString());
    // The fifth failure of this address. Had the owner's success cleared both counts, the answer
    // would still be User0011.
    QCOMPARE(loginCode(attacker, QStringLiteral("guess4")), QStringLiteral("User0015"));
    QCOMPARE(loginCode(attacker, DemoPassword), QStringLiteral("User0014"));
    // The lock keeps out the attacker's address, never the owner's.
    QCOMPARE(loginCode(owner, DemoPassword), QString());
    QCOMPARE(loginCode(attacker, QStringLiteral("again")), QStringLiteral("User0014"));
    // The owner's live session changes the password while the attacker's address is locked out.
    auto changed = ownerSession.betting->modifyPassword(ownerLogin, DemoPassword, QStringLiteral("newpass1"));
    // A successful password change does carry a code, User0024, so here Result shows the success
    // and an empty StrTag cannot be expected.
    QCOMPARE(changed->StrTag, QStringLiteral("User0024"));
    QVERIFY(changed->Result);
    // Even the new password is refused, so changing it does not lift a lock that is in force.
    QCOMPARE(loginCode(attacker, QStringLiteral("newpass1")), QStringLiteral("User0014"));
}

void TestDevServiceSession::lockDoublesUpToADay_data()
{
    // The configured length of a first lock, how often the address gets locked, and how long the
    // last of those locks must hold.
    QTest::addColumn<int>("lockMinutes");
    QTest::addColumn<int>("locks");
    QTest::addColumn<int>("lastLockMinutes");
    QTest::newRow("first lock") << 30 << 1 << 30;
    QTest::newRow("second lock twice as long") << 30 << 2 << 60;
    QTest::newRow("third lock four times") << 30 << 3 << 120;
    // Doubling 1000 gives 2000 minutes, which is cut to the 1440 of a day.
    QTest::newRow("never above a day") << 1000 << 2 << 1440;
}

void TestDevServiceSession::lockDoublesUpToADay()
{
    QFETCH(int, lockMinutes);
    QFETCH(int, locks);
    QFETCH(int, lastLockMinutes);
    start({{QStringLiteral("LockMinutes"), QString::number(lockMinutes)}});
    devtest::AddressClient attacker(QStringLiteral("127.0.0.2"), m_service->port());
    constexpr qint64 Minute = 60 * 1000;
    // Each round needs the full five failures again, so an expired lock also starts the count
    // afresh while the doubling is remembered.
    for (int lock = 1; lock <= locks; ++lock) {
        for (int i = 0; i < 4; ++i)
            QCOMPARE(loginCode(attacker, QStringLiteral("guess%1").arg(i)), QStringLiteral("User0011"));
        QCOMPARE(loginCode(attacker, QStringLiteral("guess4")), QStringLiteral("User0015"));
        // Steps one minute past the lock just set: with 30 minutes that is 31 after the first and
        // 61 after the second. The last lock is left running for the checks below.
        if (lock < locks)
            m_clock.advance((std::min(lockMinutes << (lock - 1), 1440) + 1) * Minute);
    }
    // Brackets the end of the last lock. In the row with three locks the right password is refused
    // after 119 minutes and accepted after 121, so trying during the lock does not lengthen it.
    m_clock.advance((lastLockMinutes - 1) * Minute);
    QCOMPARE(loginCode(attacker, DemoPassword), QStringLiteral("User0014"));
    m_clock.advance(2 * Minute);
    QCOMPARE(loginCode(attacker, DemoPassword), QString());
}

// A changed password ends every other session of the user, so whoever held one under the old
// password loses access at once.
void TestDevServiceSession::passwordChangeEndsTheOtherSessions()
{
    auto keeperMain = devtest::mainCompose(*m_service);
    auto keeper = createClientService(keeperMain->message(), keeperMain->channel());
    const qint64 keeperLogin = devtest::login(*keeper, Demo, DemoPassword);
    // Another session, as a stolen cookie would give, with its web token.
    auto otherMain = devtest::mainCompose(*m_service);
    auto other = createClientService(otherMain->message(), otherMain->channel());
    const devtest::Session o = devtest::refresh(*other, devtest::login(*other, Demo, DemoPassword));
    QVERIFY(o.userId != 0);
    QString token = encryptValue(QStringLiteral("6F0E93C7"),
                                 QStringLiteral("%1|%2|%3|N").arg(o.userId).arg(o.loginId).arg(o.userName), 0);
    token.replace(u'+', u'*');
    // Shows that the token is valid now, so its refusal after the change is due to the change.
    QVERIFY(m_service->betting().sessionFromToken(token));

    QCOMPARE(keeper->modifyPassword(keeperLogin, DemoPassword, QStringLiteral("newpass1"))->StrTag,
             QStringLiteral("User0024"));
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    // The same code as for no session at all: the other login is closed, not merely barred from
    // some calls.
    QCOMPARE(other->getLoginVOAndUserVO(o.loginId, l, u)->StrTag, QStringLiteral("Bet902"));
    QVERIFY(!m_service->betting().sessionFromToken(token));
    // The session that made the change goes on.
    QVERIFY(devtest::refresh(*keeper, keeperLogin).userId != 0);
}

void TestDevServiceSession::busySessionEndsAtItsLifetime_data()
{
    QTest::addColumn<int>("maxHours"); // 0: the default
    QTest::addColumn<int>("lifetimeHours");
    // With 0 the test keeps the service init() started, so this row depends on the default
    // lifetime.
    QTest::newRow("default twelve hours") << 0 << 12;
    QTest::newRow("setting of two hours") << 2 << 2;
}

// Activity holds off the idle limit but not the lifetime, which is counted from the login.
void TestDevServiceSession::busySessionEndsAtItsLifetime()
{
    QFETCH(int, maxHours);
    QFETCH(int, lifetimeHours);
    if (maxHours > 0)
        start({{QStringLiteral("SessionMaxHours"), QString::number(maxHours)}});
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const qint64 loginId = devtest::login(*betting, Demo, DemoPassword);
    // A call every twenty minutes keeps it from idling, up to a minute before its lifetime.
    constexpr qint64 Minute = 60 * 1000;
    // For two hours the loop makes calls at 20, 40, 60, 80 and 100 minutes; for twelve it stops at
    // 700. The 19 minutes after it lead to 119 and 719, one short of the lifetime.
    for (int minutes = 20; minutes < lifetimeHours * 60; minutes += 20) {
        m_clock.advance(20 * Minute);
        QVERIFY2(devtest::refresh(*betting, loginId).userId != 0, qPrintable(QString::number(minutes)));
    }
    m_clock.advance(19 * Minute);
    QVERIFY(devtest::refresh(*betting, loginId).userId != 0);
    // Now one minute past the lifetime and only two since the last call, so idleness cannot be
    // what ended the session.
    m_clock.advance(2 * Minute);
    std::unique_ptr<LoginVO> l;
    std::unique_ptr<UserVO> u;
    QCOMPARE(betting->getLoginVOAndUserVO(loginId, l, u)->StrTag, QStringLiteral("Bet902"));
    // A new login is a new lifetime.
    QVERIFY(devtest::refresh(*betting, devtest::login(*betting, Demo, DemoPassword)).userId != 0);
}

// The limit is set to three, so the fourth registration from one address within the hour is
// refused, while another address is not affected.
void TestDevServiceSession::registrationsPerAddressAreLimited()
{
    start({{QStringLiteral("RegistrationsPerAddressPerHour"), QStringLiteral("3")}});
    devtest::AddressClient first(QStringLiteral("127.0.0.2"), m_service->port());
    devtest::AddressClient second(QStringLiteral("127.0.0.1"), m_service->port());
    for (int i = 0; i < 3; ++i)
        QCOMPARE(registerFrom(first, QStringLiteral("bulk%1").arg(i)), QString());
    QCOMPARE(registerFrom(first, QStringLiteral("bulk3")), QStringLiteral("User0018"));
    QString code;
    // The refused registration must not have left an account behind: the login answers User0010,
    // the code for a name the service does not know.
    QCOMPARE(devtest::login(*first.betting, QStringLiteral("bulk3"), QStringLiteral("secret77"), &code), 0);
    QCOMPARE(code, QStringLiteral("User0010"));
    // Another address has its own allowance.
    QCOMPARE(registerFrom(first, QStringLiteral("bulk4")), QStringLiteral("User0018"));
    QCOMPARE(registerFrom(second, QStringLiteral("single0")), QString());
    // An hour after the first registration the address may register again.
    m_clock.advance(61 * 60 * 1000);
    // The name refused an hour earlier is accepted now, so the refusal did not reserve it.
    QCOMPARE(registerFrom(first, QStringLiteral("bulk3")), QString());
}

// A refused login for an unknown name has to cost as much key derivation as one with a wrong
// password. The work is counted in the hasher, which is exact where timing would vary.
void TestDevServiceSession::unknownNameDoesTheWorkOfAWrongPassword()
{
    // The high failure limit keeps locks out of the picture. The iteration count is one that can
    // be recognised in the result.
    start({{QStringLiteral("PasswordIterations"), QStringLiteral("4000")},
           {QStringLiteral("MaxLoginFailures"), QStringLiteral("1000")}});
    // The demo user was made with the test hash: register one with the setting's.
    QVERIFY(registerUser(QStringLiteral("slowhash")));
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    // The keys derived for one refused login, and their iterations in all.
    const auto workOf = [&](const QString& name, const QString& expected) {
        // The hasher counts on over all tests, so only the difference across this one login
        // matters.
        const int calls = m_hasher.calls();
        const qint64 iterations = m_hasher.iterations();
        QString code;
        devtest::login(*betting, name, QStringLiteral("wrong-one"), &code);
        // With an unexpected code the pair is -1 and -1, which no real measurement can equal, so
        // the comparison fails.
        return code == expected ? qMakePair(m_hasher.calls() - calls, m_hasher.iterations() - iterations)
                                : qMakePair(-1, qint64(-1));
    };
    const auto wrong = workOf(QStringLiteral("slowhash"), QStringLiteral("User0011"));
    // Exactly one derivation at the configured 4000 iterations, which fixes the yardstick before
    // the unknown name is held against it.
    QCOMPARE(wrong, qMakePair(1, qint64(4000)));
    QCOMPARE(workOf(QStringLiteral("nobodyhere"), QStringLiteral("User0010")), wrong);
}

void TestDevServiceSession::uploadsNeedASessionAndKeepToTheirQuota()
{
    start({{QStringLiteral("UploadFilesPerDay"), QStringLiteral("2")},
           {QStringLiteral("UploadBytesPerDay"), QStringLiteral("1000")}});
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    QString name;
    // Sent before any login, so the refusal is about the session; the name the service would give
    // the file stays empty.
    QCOMPARE(betting->uploadTickets(QByteArray("1:胜/2:负\n"), name)->StrTag, QStringLiteral("Bet902"));
    QVERIFY(name.isEmpty());
    QVERIFY(devtest::login(*betting, Demo, DemoPassword) > 0);
    // 1001 bytes exceed the day's 1000 in a single file, before anything else was uploaded.
    QVERIFY(!betting->uploadTickets(QByteArray(1001, 'a'), name)->Result);
    QVERIFY(betting->uploadTickets(QByteArray(600, 'a'), name)->Result);
    // 600 bytes are used, and 500 more would make 1100. The refused file is not counted, which is
    // why 300 more still fit below, for 900 in all.
    QVERIFY(!betting->uploadTickets(QByteArray(500, 'a'), name)->Result); // bytes of the day
    QVERIFY(betting->uploadTickets(QByteArray(300, 'a'), name)->Result);
    // 910 bytes would be within the limit, so it is the third file that is refused.
    QVERIFY(!betting->uploadTickets(QByteArray(10, 'a'), name)->Result); // files of the day
    // 25 hours end the day's allowance and also the session, hence the new login before the next
    // upload.
    m_clock.advance(qint64(25) * 3600 * 1000);
    QVERIFY(devtest::login(*betting, Demo, DemoPassword) > 0);
    QVERIFY(betting->uploadTickets(QByteArray(10, 'a'), name)->Result);
}

void TestDevServiceSession::oldUnusedUploadsAreRemoved()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const devtest::Session s = devtest::refresh(*betting, devtest::login(*betting, Demo, DemoPassword));
    QString used;
    // The upload is sent as GBK bytes. Both files have the same content, so only being used in a
    // bet sets them apart later.
    QVERIFY(betting->uploadTickets(kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\n")), used)->Result);
    QString unused;
    QVERIFY(betting->uploadTickets(kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\n")), unused)->Result);

    // Another user cannot bet with this user's upload.
    QVERIFY(registerUser(QStringLiteral("mallory")));
    auto otherMain = devtest::mainCompose(*m_service);
    auto other = createClientService(otherMain->message(), otherMain->channel());
    const devtest::Session o
        = devtest::refresh(*other, devtest::login(*other, QStringLiteral("mallory"), QStringLiteral("secret77")));
    // Builds a bet whose picks come from an uploaded file. The request still states the match
    // numbers, the combination and the cost: two matches in 2串1 are one combination, 2 in all.
    const auto uploadBet = [&](IClientService& b, const devtest::Session& who, const QString& file) {
        devtest::BetRequest r;
        r.user.UserID = who.userId;
        r.user.LoginID = who.loginId;
        r.user.UserName = who.userName;
        r.ware.LotteryID = 44;
        r.ware.WareIssue = m_issue;
        r.scheme.BetSchemeForm = 5;
        r.scheme.UploadFilename = file;
        r.scheme.GameNoList = QStringLiteral("1,2");
        r.scheme.PassMode = QStringLiteral("2串1");
        r.scheme.multiple = 1;
        r.scheme.Money = 2;
        return devtest::personalBet(b, r)->StrTag;
    };
    // Tried before the owner's own bet, so the refusal comes from the file belonging to someone
    // else and not from its having been used.
    QCOMPARE(uploadBet(*other, o, used), QStringLiteral("Bet306"));
    QCOMPARE(uploadBet(*betting, s, used), QString());

    // A day later the unused upload is gone once anybody uploads; the used one stays with its order.
    m_clock.advance(qint64(25) * 3600 * 1000);
    // The 25 hours ended the earlier session of this user too.
    QVERIFY(devtest::login(*other, QStringLiteral("mallory"), QStringLiteral("secret77")) > 0);
    QString later;
    QVERIFY(other->uploadTickets(kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\n")), later)->Result);
    QSqlDatabase db = m_service->store().connection();
    // scalar() gives an invalid value when no row matches, so the row itself must be gone.
    QVERIFY(!dev::scalar(db, QStringLiteral("SELECT 1 FROM uploads WHERE file_name = ?"), {unused}).isValid());
    QVERIFY(dev::scalar(db, QStringLiteral("SELECT 1 FROM uploads WHERE file_name = ?"), {used}).isValid());
}

void TestDevServiceSession::repeatedRequestIdGetsTheFirstAnswer()
{
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const devtest::Session s = devtest::refresh(*betting, devtest::login(*betting, Demo, DemoPassword));
    // The header stays on the channel for all calls until it is replaced, so both bets below go
    // out under one identifier.
    main->channel()->setCallHeader("Kivo-Request-Id", "4f1c2a9e-0b7d-4e53-9a61-2c8d5e7f1a30");
    devtest::BetRequest r;
    demoBet(r, s);
    std::unique_ptr<BetVoucherInfo> first;
    QCOMPARE(devtest::personalBet(*betting, r, &first)->StrTag, QString());
    std::unique_ptr<BetVoucherInfo> second;
    QCOMPARE(devtest::personalBet(*betting, r, &second)->StrTag, QString());
    QVERIFY(first && second);
    // The same order number and the same charge: the second reply repeats the first and does not
    // report a new order.
    QCOMPARE(second->OrderId, first->OrderId);
    QCOMPARE(second->DecuctMoney, first->DecuctMoney);
    // Two calls were answered with success, but the balance fell by the price of one bet, 2.
    QCOMPARE(devtest::refresh(*betting, s.loginId).amount, s.amount - 2);
    // A new identifier is a new bet.
    main->channel()->setCallHeader("Kivo-Request-Id", "4f1c2a9e-0b7d-4e53-9a61-2c8d5e7f1a31");
    std::unique_ptr<BetVoucherInfo> third;
    QCOMPARE(devtest::personalBet(*betting, r, &third)->StrTag, QString());
    QVERIFY(third->OrderId != first->OrderId);
    // An identifier that is not one is refused before anything happens.
    main->channel()->setCallHeader("Kivo-Request-Id", "bad id!");
    // This refusal comes as a failed call and not as a reply with a code, hence the exception.
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, devtest::personalBet(*betting, r));
}

// Plays through what the identifier is for: the bet is placed, its reply gets lost, and the client
// sends the same request again without knowing.
void TestDevServiceSession::lostReplyThenResendPlacesOneOrder()
{
    // Makes the service withhold the reply to one bet, so the first send fails and the second is
    // answered.
    start({{QStringLiteral("DropBetReplies"), QStringLiteral("1")}});
    auto main = devtest::mainCompose(*m_service);
    auto betting = createClientService(main->message(), main->channel());
    const devtest::Session s = devtest::refresh(*betting, devtest::login(*betting, Demo, DemoPassword));
    QSqlDatabase db = m_service->store().connection();
    // The demo account comes with a history of its own: count what this bet adds.
    const int ordersBefore = dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM orders")).toInt();
    const int debitsBefore
        = dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM account_changes WHERE reason_type = 43")).toInt();
    main->channel()->setCallHeader("Kivo-Request-Id", "0d8e6b1c-1111-4a2b-8c3d-5e6f7a8b9c0d");
    devtest::BetRequest r;
    demoBet(r, s);
    // The client sees only a broken call here and cannot tell whether the bet was placed.
    QVERIFY_THROWS_EXCEPTION(rpc::TransportError, devtest::personalBet(*betting, r));
    std::unique_ptr<BetVoucherInfo> voucher;
    // The same request under the same identifier, which is still set on the channel.
    QCOMPARE(devtest::personalBet(*betting, r, &voucher)->StrTag, QString());
    QVERIFY(voucher && voucher->OrderId > 0);
    // Exactly one more: the resend must find the first order if it went through, and must not add
    // another.
    QCOMPARE(dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(), ordersBefore + 1);
    QCOMPARE(dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM account_changes WHERE reason_type = 43")).toInt(),
             debitsBefore + 1);
    // The balance agrees with the rows counted: one debit of 2, although the request was sent
    // twice.
    QCOMPARE(devtest::refresh(*betting, s.loginId).amount, s.amount - 2);
}

QTEST_GUILESS_MAIN(TestDevServiceSession)
#include "tst_devservice_session.moc"
