// Every facade operation against the reference back end, started in this process on a free loopback port and
// reached through the configuration file as the program reaches it.

#include "AppConfig.h"
#include "AppContext.h"
#include "BetScheme.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "DevBettingService.h"
#include "DevService.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "ErrorMessages.h"
#include "Game.h"
#include "KivoException.h"
#include "MatchList.h"
#include "Prompter.h"
#include "RecordingWaitIndicator.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace MainContract;

namespace {
// Both constants seed the demo account in initTestCase() and serve as the login in loginDemo(), so
// the account and the tests stay in step when either value changes.
const QString DemoUser = QStringLiteral("demo");
const QString DemoPassword = QStringLiteral("kivo2026");
// One key enciphers the two service addresses in the configuration file and the password in
// login(). The client has to decipher the addresses before it can reach the service at all.
const QString CipherKey = QStringLiteral("6F0E93C7");
constexpr double FarPast = 0;
constexpr double FarFuture = 200000;
} // namespace

// All test functions share one service, one database and one client context, built in
// initTestCase(). Qt Test runs the slots in declaration order, and state carries over: placed
// orders, the balance, service settings and the login session. A test that changes a setting or
// the demo password therefore puts it back, and serviceDown() has to stay last.
class TestFacadeService : public QObject
{
    Q_OBJECT

private:
    // Holds the service's database and the client's configuration file. It is the first member, so
    // it is destroyed last, after everything that uses those files.
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<IniAppConfig> m_config;
    ScriptedPrompter m_prompter;
    RecordingWaitIndicator m_wait;
    ManualClock m_clock;
    // Works with plain pointers to the configuration, prompter, wait indicator and clock above.
    // Declared after them, it is destroyed before them. It stays null until the end of
    // initTestCase(), so facade() must not be called earlier.
    std::unique_ptr<KivoAppContext> m_context;

    ClientFacade& facade() { return m_context->clientFacade(); }

    // As the login dialog does it: the password enciphered with key-size selector 1.
    bool login(const QString& user, const QString& password)
    {
        return facade().login(user, encryptValue(CipherKey, password, 1), QString(), QString());
    }
    bool loginDemo()
    {
        // Starts from the guest state, whatever session the previous test left. The login alone
        // leaves the user a visitor; the refresh brings the privilege and the balance. After a
        // true result AmountFund is current, and tests read it directly as their starting balance.
        facade().logout();
        if (!login(DemoUser, DemoPassword))
            return false;
        facade().setIsCALogin(false);
        return facade().refreshUserInfo();
    }
    // Fetches the schedule and returns the issue it carries. When the fetch fails the result is an
    // empty string, which a caller would then pass on as the issue of its bet.
    QString currentIssue(int gameId)
    {
        QByteArray stream;
        if (!facade().getCurrentMatch(gameId, stream))
            return {};
        MatchList list;
        loadMatchList(stream, &list, kivo::classRef<MatchRow>());
        return list.m_issue;
    }
    // A one-match single bet on match 1 as the bet slip composes it.
    QString singleBetText(const Game& lotto, int multiple, int& money)
    {
        // Declared before the scheme, which is given its address, so the lines outlive the scheme
        // that reads them.
        SlipLines orders;
        auto* item = new SlipLine;
        item->setID(1);
        item->setOrderMemo(lotto.titles(0));
        orders.add(item);
        BetScheme scheme(lotto, m_prompter);
        scheme.setOrders(&orders);
        scheme.setCheckedModes({QStringLiteral("单关")});
        scheme.setMultiple(multiple);
        // The amount and the text are taken only after the lines, the mode and the multiple are
        // set and counted. One selection costs 2 per multiple: multiple 3 gives money 6, multiple
        // 10 gives 20.
        scheme.recount();
        money = static_cast<int>(scheme.orderMoney());
        return scheme.buildBetText();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        dev::DevServiceOptions options;
        options.dbPath = m_dir.filePath(QStringLiteral("dev.sqlite"));
        options.seedDemo = true;
        options.demoUser = DemoUser;
        options.demoPassword = DemoPassword;
        options.settings = {{devkey::PasswordIterations, QStringLiteral("1000")}};
        m_service = std::make_unique<dev::DevService>(options);
        // A back end that cannot start skips the whole run instead of failing it. The pointer is
        // reset first because QSKIP returns from the function at once, and cleanupTestCase() tests
        // the pointer to decide whether there is a service to stop.
        try {
            m_service->start();
        } catch (const KivoException& e) {
            m_service.reset();
            QSKIP(qPrintable(QStringLiteral("the reference back end did not start: ") + e.message()));
        }
        QVERIFY(m_service->port() > 0);

        // The file can only be written once the service runs, since its addresses contain the port
        // chosen at start.
        const QString ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
        QFile file(ini);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The two-argument arg() fills both places in one pass, so a percent sign followed by a
        // digit in the first enciphered address is not taken for a placeholder.
        file.write(QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%2\nDebug=False\n")
                       .arg(encryptValue(CipherKey, m_service->matchUrl(), 0),
                            encryptValue(CipherKey, m_service->mainUrl(), 0))
                       .toUtf8());
        // Closing flushes the buffered text to disk. IniAppConfig opens the file by its path and
        // could otherwise find it empty.
        file.close();
        m_config = std::make_unique<IniAppConfig>(ini);

        // The test object keeps ownership of all four objects. The context receives plain pointers
        // to them.
        KivoAppContext::Options o;
        o.config = m_config.get();
        o.prompter = &m_prompter;
        o.waitIndicator = &m_wait;
        // Waits in the facade advance this clock instead of sleeping, so a refresh costs no real
        // second.
        o.clock = &m_clock;
        m_context = std::make_unique<KivoAppContext>(std::move(o));
    }

    // Runs before each test function and each data row, so the tests can compare the complete list
    // of prompts. The wait indicator's events are not cleared here and build up from test to test.
    void init() { m_prompter.clear(); }

    void cleanup()
    {
        // Every operation hides the wait dialog on every path.
        QCOMPARE(m_wait.waitingDepth(), 0);
        QVERIFY(!m_wait.isShown());
    }

    void cleanupTestCase()
    {
        // The client side goes before the service it talks to. In a full run serviceDown() has
        // already stopped the service, so stop() is then called a second time.
        m_context.reset();
        if (m_service)
            m_service->stop();
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.91") << "1.91" << true;
        QTest::newRow("1.90") << "1.90" << false;
        // Neither a shorter spelling nor, in the next row, text that is no version number counts
        // as newer. Both are still returned unchanged by serverVersion(), and neither brings up a
        // message.
        QTest::newRow("1.9") << "1.9" << false;
        QTest::newRow("abc") << "abc" << false;
    }
    void versionCheck()
    {
        QFETCH(QString, serverVersion);
        QFETCH(bool, newer);
        // Written straight into the service's store; the running service uses it for the next
        // request without a restart.
        m_service->store().setSetting(devkey::ClientVersion, serverVersion);
        QCOMPARE(facade().checkClientVersion(), newer);
        QCOMPARE(facade().serverVersion(), serverVersion);
        QVERIFY(m_prompter.shown().isEmpty());
        // The setting lives in the shared database, so it is put back for the tests that follow.
        m_service->store().setSetting(devkey::ClientVersion, QStringLiteral("1.90"));
    }

    void clientConfig()
    {
        facade().loadClientConfig();
        QVERIFY(m_prompter.shown().isEmpty());
        QCOMPARE(facade().clientConfigValue(QStringLiteral("HomePageUrl")),
                 m_service->baseUrl() + QStringLiteral("/web/home"));
        QCOMPARE(facade().clientConfigValue(QStringLiteral("svccode1")), QStringLiteral("800001"));
        // The template arrives with its placeholder unfilled. autoLoginUrl() checks the finished
        // address.
        QVERIFY(facade().clientConfigValue(QStringLiteral("AutoLoginUrl")).contains(QStringLiteral("%s")));
    }

    void loginRefused_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << DemoUser << "wrong-password"
                                        << "User0011";
        QTest::newRow("unknown user") << "nobody" << DemoPassword << "User0010";
    }
    void loginRefused()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, code);
        // An earlier test may have left a session open, and the visitor privilege checked below
        // must not depend on that.
        facade().logout();
        QVERIFY(!login(user, password));
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(code)});
        QVERIFY(m_prompter.lastText() != code); // the table's text, not the bare code
        // The attempted name stays in the user information after a refusal, so the name does not
        // show whether somebody is logged in. The privilege does.
        QCOMPARE(facade().userInfo().username, user);
        QCOMPARE(facade().userInfo().privilege, Privilege::upVisitor);
    }

    void loginAndRefresh()
    {
        facade().logout();
        int changed = 0;
        // Installed after the logout, so only the login and the refresh can raise the count.
        // Together they must notify exactly once.
        facade().onUserInfoChanged = [&] { ++changed; };
        QVERIFY(login(DemoUser, DemoPassword));
        QVERIFY(facade().userInfo().login.LoginId != 0);
        QCOMPARE(facade().userInfo().privilege, Privilege::upVisitor); // until the refresh
        const QDateTime before = m_clock.now();
        QVERIFY(facade().refreshUserInfo());
        QCOMPARE(before.msecsTo(m_clock.now()), 1000); // one wait, on the test clock
        QCOMPARE(changed, 1);
        const UserInfo& user = facade().userInfo();
        QCOMPARE(user.privilege, Privilege::upNormal);
        QCOMPARE(user.login.UserName, DemoUser);
        QVERIFY(user.login.UserId != 0);
        // The login part and the account part of the user information must describe the same user.
        QCOMPARE(user.user.UserId, user.login.UserId);
        QVERIFY(user.user.AmountFund > 0);
        QVERIFY(!user.login.IsCALogined);
        QVERIFY(m_prompter.shown().isEmpty());
        QVERIFY(m_wait.events().contains(QStringLiteral("show:") + ClientFacade::waitingText()));
        // The handler refers to the local counter, which is gone when this function returns. A
        // later login or refresh would otherwise call it.
        facade().onUserInfoChanged = nullptr;
    }

    void logoutGivesGuest()
    {
        QVERIFY(loginDemo());
        // Taken before the logout, which sets the client's copy to 0. The identifier is needed to
        // find the session's row in the database.
        const qint64 loginId = facade().userInfo().login.LoginId;
        facade().logout();
        // The service ended the session as well.
        QSqlDatabase db = m_service->store().connection();
        QCOMPARE(dev::scalar(db, QStringLiteral("SELECT ended FROM logins WHERE id = ?"), {loginId}).toInt(), 1);
        QCOMPARE(facade().userInfo().username, QStringLiteral("游客"));
        QCOMPARE(facade().userInfo().privilege, Privilege::upVisitor);
        QCOMPARE(facade().userInfo().login.LoginId, 0);
        // The guest has no session on the server: a refresh gets the refusal.
        QVERIFY(!facade().refreshUserInfo());
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(QStringLiteral("Bet902"))});
    }

    void currentMatch()
    {
        QByteArray stream;
        // Earlier tests have left their events in the recorder, and init() clears only the
        // prompter.
        m_wait.clear();
        QVERIFY(facade().getCurrentMatch(44, stream));
        QVERIFY(m_wait.events().isEmpty()); // no wait dialog for the schedule
        MatchList list;
        loadMatchList(stream, &list, kivo::classRef<MatchRow>());
        QVERIFY(list.count() > 0);
        QVERIFY(!list.m_issue.isEmpty());
    }

    void personalBet()
    {
        QVERIFY(loginDemo());
        const double before = facade().userInfo().user.AmountFund;
        const Game& lotto = *gameById(44);
        int money = 0;
        const QString text = singleBetText(lotto, 3, money);
        // One selection at multiple 3 and 2 per unit: 1 x 3 x 2 = 6.
        QCOMPARE(money, 6);
        QVERIFY(facade().personalBet(lotto, currentIssue(44), text, 3, money, 9));
        QCOMPARE(facade().lastBetOutcome(), BetOutcome::Placed);
        QVERIFY(m_prompter.shown().isEmpty());
        // The balance in userInfo() is the client's copy. The refresh fetches it again before the
        // debit is compared.
        QVERIFY(facade().refreshUserInfo());
        QCOMPARE(facade().userInfo().user.AmountFund, before - money);
    }

    void personalBetRefused_data()
    {
        QTest::addColumn<int>("multiple");
        QTest::addColumn<bool>("badIssue");
        QTest::addColumn<QString>("message");
        QTest::newRow("multiple 0") << 0 << false << QStringLiteral("倍数无效。");
        QTest::newRow("unknown issue") << 1 << true << errorMessage(QStringLiteral("Bet701"));
    }
    void personalBetRefused()
    {
        QFETCH(int, multiple);
        QFETCH(bool, badIssue);
        QFETCH(QString, message);
        QVERIFY(loginDemo());
        const double before = facade().userInfo().user.AmountFund;
        const Game& lotto = *gameById(44);
        int money = 0;
        // The text and the money are built for multiple 1 in both rows, giving money 2. Each row
        // then spoils a single argument, either the multiple or the issue, so the expected message
        // has one possible cause.
        const QString text = singleBetText(lotto, 1, money);
        const QString issue = badIssue ? QStringLiteral("00000") : currentIssue(44);
        QVERIFY(!facade().personalBet(lotto, issue, text, multiple, money, 9));
        QCOMPARE(m_prompter.texts(), QStringList {message});
        QCOMPARE(facade().lastBetOutcome(), BetOutcome::Refused);
        QVERIFY(facade().refreshUserInfo());
        // A refused bet must not debit anything, so the refreshed balance equals the starting one.
        QCOMPARE(facade().userInfo().user.AmountFund, before);
    }

    void togetherBet()
    {
        QVERIFY(loginDemo());
        const Game& lotto = *gameById(44);
        int money = 0;
        const QString text = singleBetText(lotto, 10, money);
        GroupBuySettings t;
        t.Title = QStringLiteral("一起买");
        t.Description = QStringLiteral("合买测试");
        // The group purchase counts in hundredths of the unit used by money: 20 becomes 2000. Ten
        // shares make 200 each, and the initiator's two shares 400. The division is an integer
        // one, so the share count has to divide the total exactly. The call below still takes
        // money as 20.
        t.Money = qint64(money) * 100;
        t.Shares = 10;
        t.shareMoney = t.Money / t.Shares;
        t.CommisionPercent = 0;
        t.InitiatorShares = 2;
        t.InitiatorMoney = t.shareMoney * 2;
        QVERIFY(facade().togetherInitiateBet(lotto, currentIssue(44), text, t, 10, money, 9));
        QVERIFY2(m_prompter.shown().isEmpty(), qPrintable(m_prompter.lastText()));
    }

    void accountDetailsAndHistory()
    {
        QVERIFY(loginDemo());
        // The facade fills the pointer it is given and the caller owns the result. The same holds
        // for the order list below.
        std::unique_ptr<AccountChangeArray> changes;
        QVERIFY(facade().getAccountDetails(changes, FarPast, FarFuture, 0));
        QVERIFY(changes);
        QVERIFY(changes->count() >= 1);
        QCOMPARE(changes->items(0)->USER_NAME, DemoUser);

        std::unique_ptr<OrderHistoryArray> orders;
        QVERIFY(facade().getHistoryOrders(-100, 0, -1, FarPast, FarFuture, orders));
        QVERIFY(orders);
        // The history cannot be empty here: personalBet() and togetherBet() have already placed
        // orders on game 44 for this user.
        QVERIFY(orders->count() >= 1);
        QCOMPARE(orders->items(0)->LotteryId, 44);
        QVERIFY(m_prompter.shown().isEmpty());
    }

    void uploadAndBet()
    {
        QVERIFY(loginDemo());
        const Game& lotto = *gameById(44);
        // Each line picks one result for match 1 and one for match 2. Two lines at 2 each and
        // multiple 1 make the amount of 4 passed with the bet below.
        const QStringList lines = {QStringLiteral("1:[%1]/2:[%2]").arg(lotto.titles(0), lotto.titles(1)),
                                   QStringLiteral("1:[%1]/2:[%2]").arg(lotto.titles(2), lotto.titles(0))};
        // Passed in as the local file name and overwritten with the name under which the service
        // keeps the upload. The bet must quote the returned name.
        QString name = QStringLiteral("我的票.txt");
        QVERIFY(facade().uploadTicketFile(lines, name));
        QVERIFY(name != QStringLiteral("我的票.txt"));
        QVERIFY(!name.isEmpty());
        QVERIFY(facade().personalBetUpload(lotto, currentIssue(44), QStringLiteral("1,2"), QStringLiteral("2串1"), name,
                                           1, 4, 0));
        QVERIFY2(m_prompter.shown().isEmpty(), qPrintable(m_prompter.lastText()));

        // Wrong pass mode for two matches: the table's message.
        QVERIFY(!facade().personalBetUpload(lotto, currentIssue(44), QStringLiteral("1,2"), QStringLiteral("3串1"),
                                            name, 1, 4, 0));
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(QStringLiteral("Bet317"))});
    }

    void autoLoginUrl()
    {
        QVERIFY(loginDemo());
        facade().loadClientConfig();
        const QString url = facade().buildAutoLoginUrl(QStringLiteral("http://example.test/deposit"));
        QVERIFY(url.startsWith(m_service->baseUrl() + QStringLiteral("/web/autologin?token=")));
        // Cuts out the part between the token parameter and the target parameter, which ends the
        // address.
        const QString token = url.section(QStringLiteral("token="), 1).section(QStringLiteral("&target="), 0, 0);
        // A plus sign in a query string is commonly decoded as a space, which would alter the
        // token on its way to the service.
        QVERIFY(!token.contains(u'+'));
        QVERIFY(url.endsWith(QStringLiteral("&target=http://example.test/deposit")));
        // Asks the service object directly, without a request. The token must lead to the very
        // session the client holds, not merely to the same user.
        const auto session = m_service->betting().sessionFromToken(token);
        QVERIFY(session.has_value());
        QCOMPARE(session->loginId, facade().userInfo().login.LoginId);
        QCOMPARE(session->userName, DemoUser);
    }

    void modifyPassword()
    {
        QVERIFY(loginDemo());
        QVERIFY(!facade().modifyPassword(QStringLiteral("not-the-password"), QStringLiteral("newpass1")));
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(QStringLiteral("User0011"))});
        // Without this the refusal above would still be in the list compared after the successful
        // change.
        m_prompter.clear();

        QVERIFY(facade().modifyPassword(DemoPassword, QStringLiteral("newpass1")));
        // The service reports the change with its success code, which is shown.
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(QStringLiteral("User0024"))});
        // A fresh login proves that the service stored the new password.
        facade().logout();
        QVERIFY(login(DemoUser, QStringLiteral("newpass1")));
        QVERIFY(facade().refreshUserInfo());
        // loginDemo() uses the original password in the tests that follow, so it is restored here,
        // and the login after it confirms that.
        QVERIFY(facade().modifyPassword(QStringLiteral("newpass1"), DemoPassword));
        QVERIFY(loginDemo());
    }

    void registerUser()
    {
        RegisterVO vo;
        vo.USER_NAME = QStringLiteral("newuser");
        vo.PASSWORD = QStringLiteral("secret99");
        vo.NICKNAME = QStringLiteral("newbie1");
        vo.EMAIL = QStringLiteral("new@example.test");
        vo.REAL_NAME = QStringLiteral("张三");
        QVERIFY(facade().userRegister(vo));
        QVERIFY(m_prompter.shown().isEmpty());
        // The same data again: the name is now taken. Unlike a password change, the successful
        // first registration showed no message.
        QVERIFY(!facade().userRegister(vo));
        QCOMPARE(m_prompter.texts(), QStringList {errorMessage(QStringLiteral("User0026"))});

        facade().logout();
        QVERIFY(login(QStringLiteral("newuser"), QStringLiteral("secret99")));
        QVERIFY(facade().refreshUserInfo());
        QCOMPARE(facade().userInfo().login.NickName, QStringLiteral("newbie1"));
        QCOMPARE(facade().userInfo().user.AmountFund, 0.0);
    }

    // The reply of a placed bet is lost: the facade sends the same bet once more with the same request
    // identifier, and the service answers it without placing it again.
    void lostBetReply_data()
    {
        QTest::addColumn<int>("lostReplies");
        QTest::addColumn<bool>("reported");
        // With one reply dropped, the second sending is answered and the bet counts as placed.
        // With two dropped, the client never hears back and returns false, although the service
        // has placed the order in both rows.
        QTest::newRow("first reply lost") << 1 << true;
        QTest::newRow("both replies lost") << 2 << false;
    }
    void lostBetReply()
    {
        QFETCH(int, lostReplies);
        QFETCH(bool, reported);
        QVERIFY(loginDemo());
        const double before = facade().userInfo().user.AmountFund;
        QSqlDatabase db = m_service->store().connection();
        // Counted in the service's own database, because in the second row the client cannot tell
        // whether an order exists.
        const int ordersBefore = dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM orders")).toInt();
        const Game& lotto = *gameById(44);
        int money = 0;
        const QString text = singleBetText(lotto, 1, money);
        // Set only now, right before the bet.
        m_service->store().setSetting(devkey::DropBetReplies, QString::number(lostReplies));
        QCOMPARE(facade().personalBet(lotto, currentIssue(44), text, 1, money, 9), reported);
        // Callers tell a bet whose outcome is unknown from a refused one by the outcome.
        QCOMPARE(facade().lastBetOutcome(), reported ? BetOutcome::Placed : BetOutcome::Unknown);
        if (reported)
            QVERIFY(m_prompter.shown().isEmpty());
        else // never "failed": the user is sent to the order history
            QCOMPARE(m_prompter.texts(), QStringList {ClientFacade::betOutcomeUnknownText()});
        m_service->store().setSetting(devkey::DropBetReplies, QStringLiteral("0"));
        // One order, one debit.
        QCOMPARE(dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM orders")).toInt(), ordersBefore + 1);
        // The debit is expected in both rows: the balance falls by 2 even when the facade could
        // only report an unknown outcome.
        QVERIFY(facade().refreshUserInfo());
        QCOMPARE(facade().userInfo().user.AmountFund, before - money);
    }

    // Last: the service goes away.
    void serviceDown()
    {
        QVERIFY(loginDemo());
        // Stopped only after the login, which needs it. The client keeps its session data and
        // every call below meets a closed port.
        m_service->stop();
        QVERIFY(!facade().modifyPassword(DemoPassword, QStringLiteral("other12")));
        QCOMPARE(m_prompter.texts(), QStringList {ClientFacade::connectFailedText()});
        m_prompter.clear();
        // False means either no newer version or no answer. Here only the message tells them
        // apart.
        QVERIFY(!facade().checkClientVersion());
        QCOMPARE(m_prompter.texts(), QStringList {ClientFacade::connectFailedText()});
        QByteArray stream;
        m_prompter.clear();
        QVERIFY(!facade().getCurrentMatch(44, stream));
        // The schedule fails silently, just as it loads without a wait dialog.
        QVERIFY(m_prompter.shown().isEmpty());
        // No answer in three attempts: nothing shown.
        QVERIFY(!facade().refreshUserInfo());
        QVERIFY(m_prompter.shown().isEmpty());
        // A bet that could not be sent at all was not placed.
        const Game& lotto = *gameById(44);
        int money = 0;
        // The text is composed locally and needs no service. The issue below is a literal because
        // currentIssue() could only return an empty string now.
        const QString text = singleBetText(lotto, 1, money);
        QVERIFY(!facade().personalBet(lotto, QStringLiteral("26011"), text, 1, money, 9));
        QCOMPARE(m_prompter.texts(), QStringList {ClientFacade::connectFailedText()});
        // Differs from Unknown in lostBetReply(): no connection was made, so no order can exist
        // and the user may be told so plainly.
        QCOMPARE(facade().lastBetOutcome(), BetOutcome::NotSent);
    }
};

QTEST_GUILESS_MAIN(TestFacadeService)
#include "tst_facadeservice.moc"
