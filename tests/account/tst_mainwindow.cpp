/*
 * Checks the main window by triggering its actions and then reading its status bar, its current
 * bet slip and the messages, answers and opened addresses that the scripted user interface
 * records. Each test gets a new ScreenWorld with the client configuration loaded and starts as a
 * guest; logIn() signs in through the service without the login dialog. The window's inner frames
 * come from factories that a test passes in, so small labels can take the place of real screens
 * and creations can be counted. Answers must be queued before the action that asks.
 */
#include "BaseDialog.h"
#include "ClientFacade.h"
#include "KivoException.h"
#include "MainWindow.h"
#include "ScreenWorld.h"

#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

class TestMainWindow final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_world, so the back end is still there when the world is destroyed.
    DevServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<ScreenWorld> m_world;

    // The macro must expand to a string literal, because QStringLiteral builds its data at compile
    // time.
    static QString resourceFile() { return QStringLiteral(KIVO_RESOURCE_RCC); }

    // The password is enciphered first, as login() takes it in that form. refreshUserInfo() then
    // brings the funds, and a window that already exists updates its status bar from it. A failed
    // check returns from this helper only: the failure is recorded, but the calling test goes on.
    void logIn()
    {
        ClientFacade& service = m_world->service();
        const QString enciphered = encryptValue(AppSecrets().cipherKey, m_service.demoPassword(), 1);
        QVERIFY(service.login(m_service.demoUser(), enciphered, QString(), QString()));
        QVERIFY(service.refreshUserInfo());
    }

    // Without an argument the window has no frame factories at all. Factories that capture locals
    // of a test need those locals declared before the window, so that they outlive it.
    std::unique_ptr<MainWindow> makeWindow(MainFrameFactories frames = {})
    {
        auto window = std::make_unique<MainWindow>(*m_world->services, resourceFile(), std::move(frames));
        window->show();
        return window;
    }

    // Builds the expected status text with the same formatter as the client: amount(7.5) ends in
    // "7.50 元". The formatter itself is checked against fixed texts in formatMoney().
    static QString amount(double value) { return QStringLiteral("可用金额: %1 元").arg(kivo::formatMoney(value)); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY(m_dir.isValid());
    }

    // The configuration is loaded for every test because the deposit and withdrawal addresses are
    // looked up in it. A new world also means that no login is carried over from the test before.
    void init()
    {
        const QString ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
        QVERIFY(m_service.writeIni(ini));
        m_world = std::make_unique<ScreenWorld>(ini);
        m_world->service().loadClientConfig();
    }

    void cleanup() { m_world.reset(); }

    void formatMoney_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.00");
        QTest::newRow("small") << 7.5 << QStringLiteral("7.50");
        // Covers grouping and rounding to two places at once: the third decimal, 1, is dropped.
        QTest::newRow("thousands") << 1234567.891 << QStringLiteral("1,234,567.89");
        QTest::newRow("negative") << -1500.0 << QStringLiteral("-1,500.00");
    }

    void formatMoney()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(kivo::formatMoney(value), text);
    }

    void windowAndActions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tag");
        QTest::addColumn<QString>("caption");
        // The name serves twice, as the label of the row and as the object name by which the test
        // finds the action.
        const auto row = [](const char* name, int tag, const QString& caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << tag << caption;
        };
        row("ActLogin", 0, QStringLiteral("登录"));
        row("ActLogout", 0, QStringLiteral("退出登录"));
        row("ActReg", 0, QStringLiteral("新用户注册"));
        row("ActSystemSet", 0, QStringLiteral("系统设置"));
        row("ActExit", 0, QStringLiteral("退出"));
        // For the five games the tag is the game number that reaches createBetSlip: triggering
        // Act46 asks for a slip for game 46.
        row("Act44", 44, QStringLiteral("让球胜平负"));
        row("Act45", 45, QStringLiteral("进球数"));
        row("Act46", 46, QStringLiteral("上下单双"));
        row("Act47", 47, QStringLiteral("单场比分"));
        row("Act48", 48, QStringLiteral("半全场胜平负"));
        row("actPrizeResult", 500, QStringLiteral("开奖公告"));
        // Tags are unique only within their own group. The 1 here comes back for actImportCert and
        // ActHelp, so a tag alone does not identify an action.
        row("ActModifyPwd", 1, QStringLiteral("修改登录密码"));
        row("ActModifyInfo", 2, QStringLiteral("修改用户信息"));
        row("ActAccountInfo", 3, QStringLiteral("查看用户信息"));
        row("ActToDeposit", 4, QStringLiteral("充值"));
        row("ActToCash", 5, QStringLiteral("取款"));
        row("ActStatement", 0, QStringLiteral("查询账户流水"));
        // The space at the end belongs to the caption and is compared with it.
        row("ActHistoryOrders", 0, QStringLiteral("投注记录 "));
        row("actImportCert", 1, QStringLiteral("导入数字证书"));
        row("actChangeCertPwd", 2, QStringLiteral("修改证书密码"));
        row("actDeleteCert", 3, QStringLiteral("删除数字证书"));
        row("actExportCert", 4, QStringLiteral("备份数字证书"));
        row("actDownCertEnv", 5, QStringLiteral("下载数字证书环境"));
        row("ActHelp", 1, QStringLiteral("帮助"));
        row("ActHomePage", 2, QStringLiteral("Kivo主页"));
        row("ActBBS", 3, QStringLiteral("Kivo论坛"));
        row("ActAbout", 4, QStringLiteral("关于"));
    }

    void windowAndActions()
    {
        QFETCH(QString, name);
        QFETCH(int, tag);
        QFETCH(QString, caption);
        auto window = makeWindow();
        auto* act = window->findChild<QAction*>(name);
        QVERIFY(act);
        QCOMPARE(act->text(), caption);
        // A property that was never set also reads as 0, so the rows with tag 0 pass with or
        // without a tag on the action.
        QCOMPARE(act->property("tag").toInt(), tag);
        QCOMPARE(window->windowTitle(), QStringLiteral("Kivo网-单场投注客户端"));
        QVERIFY(window->minimumWidth() >= 1000 && window->minimumHeight() >= 750);
        // Always off.
        QVERIFY(!window->m_settingsAction->isEnabled());
        QVERIFY(!window->m_editUserInfoAction->isEnabled());
        QVERIFY(!window->m_helpAction->isEnabled());
    }

    void menusAndImages()
    {
        auto window = makeWindow();
        QStringList menus;
        for (QAction* menu : window->menuBar()->actions())
            menus << menu->text();
        // The inner parentheses are needed: the preprocessor splits macro arguments at commas
        // inside braces, but not at those inside parentheses.
        QCOMPARE(
            menus,
            (QStringList {QStringLiteral("系统[&S]"), QStringLiteral("单场投注[&B]"), QStringLiteral("我的帐户[&A]"),
                          QStringLiteral("数字证书[&C]"), QStringLiteral("帮助[&H]")}));
        // Compares the full list in order. A separator is an action too, so one added to this menu
        // would fail the test.
        QCOMPARE(window->m_gameMenu->actions(),
                 (QList<QAction*> {window->m_handicapAction, window->m_totalGoalsAction, window->m_upDownOddEvenAction,
                                   window->m_correctScoreAction, window->m_halfFullTimeAction}));
        QCOMPARE(window->images().size(), 9);
        for (const QPixmap& image : window->images())
            QVERIFY(!image.isNull());
        // The tool bar gets its final height only when the shown window has been laid out.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->m_toolBar->height(), 45);
        QVERIFY(!window->m_loginAction->icon().isNull());
        QCOMPARE(window->m_gameMenuButton->text(), QStringLiteral("单场投注"));
        QCOMPARE(window->m_customerServiceButton->text(), QStringLiteral("QQ客服"));
        QCOMPARE(window->statusText(3), QStringLiteral("暂无参与合买等功能,近期自动升级,敬请关注,此前请去网站查询"));
    }

    void missingResourceFileRaises()
    {
        // The folder exists but the file does not, so the constructor must throw by itself; no
        // window is left behind to be closed.
        QVERIFY_THROWS_EXCEPTION(KivoException,
                                 MainWindow(*m_world->services, m_dir.filePath(QStringLiteral("none.rcc"))));
    }

    void statusAfterLoginAndLogout()
    {
        // Every account screen plugged in, so every account command is offered.
        MainFrameFactories frames;
        frames.createStatement = [](QWidget* parent) { return new QLabel(parent); };
        frames.createHistory = [](QWidget* parent) { return new QLabel(parent); };
        frames.showModifyPassword = [](QWidget*) {};
        frames.showAccountInfo = [](QWidget*) {};
        auto window = makeWindow(frames);
        // Before the login the bar shows the guest's name and zero for both amounts.
        QCOMPARE(window->statusText(0), QStringLiteral("用户名:游客"));
        QCOMPARE(window->statusText(1), QStringLiteral("可用金额: 0.00 元"));
        QCOMPARE(window->statusText(2), QStringLiteral("冻结金额: 0.00 元"));
        QVERIFY(!window->m_depositAction->isEnabled());

        // Every refresh of the session user updates the status bar.
        logIn();
        const SessionUser& user = m_world->service().userInfo().user;
        // With no funds the amounts below could equal the guest's 0.00, and the comparison would
        // not show that the bar was updated.
        QVERIFY(user.AmountFund > 0);
        QCOMPARE(window->statusText(0), QStringLiteral("用户名:") + m_service.demoUser());
        // Available money is the total less the frozen part: with 100 in all and 30 frozen, the
        // bar shows 70.00 here and 30.00 in the next field.
        QCOMPARE(window->statusText(1), amount(user.AmountFund - user.FrozenFund));
        QCOMPARE(window->statusText(2), QStringLiteral("冻结金额: %1 元").arg(kivo::formatMoney(user.FrozenFund)));
        for (QAction* act : {window->m_depositAction, window->m_withdrawAction, window->m_changePasswordAction,
                             window->m_orderHistoryAction, window->m_statementAction})
            QVERIFY2(act->isEnabled(), qPrintable(act->objectName()));
        // Offered to logged-in users, so that its dialog can be reached at all.
        QVERIFY(window->m_userInfoAction->isEnabled());

        // "No" keeps the session.
        m_world->ui.queueAnswer(false);
        // The answer "no" was queued just above; the question is asked and answered inside
        // trigger().
        window->m_logoutAction->trigger();
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("是否退出登录?")});
        QCOMPARE(window->statusText(0), QStringLiteral("用户名:") + m_service.demoUser());

        m_world->ui.queueAnswer(true);
        window->m_logoutAction->trigger();
        QCOMPARE(window->statusText(0), QStringLiteral("用户名:游客"));
        QCOMPARE(window->statusText(1), QStringLiteral("可用金额: 0.00 元"));
        QCOMPARE(window->statusText(2), QStringLiteral("冻结金额: 0.00 元"));
        for (QAction* act : {window->m_depositAction, window->m_withdrawAction, window->m_changePasswordAction,
                             window->m_orderHistoryAction, window->m_userInfoAction})
            QVERIFY2(!act->isEnabled(), qPrintable(act->objectName()));
        // The statement stays on offer to a guest, which is why it is missing from the list of
        // disabled actions above.
        QVERIFY(window->m_statementAction->isEnabled());

        // As a guest there is nothing to log out of: no question.
        m_world->ui.clear();
        window->m_logoutAction->trigger();
        QVERIFY(m_world->ui.shown().isEmpty());
    }

    void loginAgainAnsweredNo()
    {
        // Must come before the login command: that command asks about changing the user only when
        // somebody is logged in.
        logIn();
        int slips = 0;
        MainFrameFactories frames;
        frames.createBetSlip = [&slips](int gameId, QWidget* parent) -> QWidget* {
            ++slips;
            auto* slip = new QLabel(QString::number(gameId), parent);
            // The object name carries the game number, so the test can tell which game's slip is
            // open.
            slip->setObjectName(QStringLiteral("slip%1").arg(gameId));
            return slip;
        };
        auto window = makeWindow(frames);
        // The window opens a slip for the first game while it is being made, before any command.
        QCOMPARE(slips, 1);
        window->m_upDownOddEvenAction->trigger();
        QCOMPARE(window->betSlip()->objectName(), QStringLiteral("slip46"));
        m_world->ui.queueAnswer(false);
        window->m_loginAction->trigger();
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("您已经成功登陆了,是否要换名重新登录?")});
        QCOMPARE(m_world->service().userInfo().username, m_service.demoUser());
        // The first game's bet slip is open again.
        QCOMPARE(window->betSlip()->objectName(), QStringLiteral("slip44"));
        // One slip at creation, one for game 46 and one more for game 44 after the refused login:
        // the first slip was made anew and not brought back.
        QCOMPARE(slips, 3);
    }

    void gameCommandReplacesTheBetSlip()
    {
        // A QPointer turns null when its widget is deleted, so the list shows which slips still
        // exist without keeping them alive.
        QList<QPointer<QWidget>> created;
        MainFrameFactories frames;
        frames.createBetSlip = [&created](int gameId, QWidget* parent) -> QWidget* {
            // Returning null is how a factory says that there is nothing to bet on; the window
            // answers with a message and goes without a slip.
            if (gameId == 47)
                return nullptr; // no schedule
            auto* slip = new QLabel(QString::number(gameId), parent);
            created << slip;
            return slip;
        };
        auto window = makeWindow(frames);
        QCOMPARE(created.size(), 1);
        window->m_totalGoalsAction->trigger();
        QCOMPARE(created.size(), 2);
        // Checked straight after trigger(), without the test running the event loop: the old slip
        // must already be deleted, not just hidden.
        QVERIFY(!created[0]);
        QCOMPARE(window->betSlip(), created[1].data());
        QVERIFY(window->betSlip()->isVisible());
        QVERIFY(m_world->ui.shown().isEmpty());

        window->m_correctScoreAction->trigger();
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("目前无赛程!")});
        // The slip of the game before must not stay open under the message, where it would pass
        // for the chosen game.
        QVERIFY(!window->betSlip());
    }

    void gameWithoutBetSlipScreenAsksForTheSchedule()
    {
        // The demo back end has a schedule for every game: no message at creation.
        auto window = makeWindow();
        QVERIFY2(m_world->ui.shown().isEmpty(), qPrintable(m_world->ui.texts().join(u'|')));
        QVERIFY(!window->betSlip());
        // With neither a slip nor a work frame, the banner fills the client area.
        QVERIFY(window->m_banner->isVisible());
    }

    void depositAndWithdrawalLogInAutomatically()
    {
        logIn();
        auto window = makeWindow();
        ClientFacade& service = m_world->service();
        window->m_depositAction->trigger();
        window->m_withdrawAction->trigger();
        // The expected addresses are built by the service and not written out, since they depend
        // on the session. The order of the list follows the two triggers.
        QCOMPARE(m_world->ui.openedDocuments(),
                 (QStringList {service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToDepositUrl"))),
                               service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToCashUrl")))}));
        // Guards against an empty match: two empty addresses would also compare equal above.
        QVERIFY(!m_world->ui.openedDocuments().constFirst().isEmpty());
    }

    // The addresses carry the session's auto-login token; with no browser to open them the messages name the
    // pages and never show the address.
    void depositWithoutABrowserNamesThePage()
    {
        logIn();
        auto window = makeWindow();
        m_world->ui.clear();
        // From here on opening an address reports failure, as on a machine without a browser. The
        // attempts are still recorded, which the count of 2 below relies on.
        m_world->ui.setOpenDocumentResult(false);
        window->m_depositAction->trigger();
        window->m_withdrawAction->trigger();
        m_world->ui.setOpenDocumentResult(true);
        // The full texts are compared, so an address added to either message would fail here.
        QCOMPARE(m_world->ui.texts(),
                 (QStringList {QStringLiteral("不能打开“充值”页面，没有找到可以打开它的程序!"),
                               QStringLiteral("不能打开“取款”页面，没有找到可以打开它的程序!")}));
        QCOMPARE(m_world->ui.openedDocuments().size(), 2);
        for (const QString& address : m_world->ui.openedDocuments())
            QVERIFY(address.contains(QStringLiteral("token=")));
    }

    void closingAsks()
    {
        auto window = makeWindow();
        m_world->ui.queueAnswer(false);
        // close() returns false when the window refuses its close event, and the window must then
        // still be visible.
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QCOMPARE(m_world->ui.texts(), QStringList {QStringLiteral("是否退出Kivo客户端?")});
        // The other tests just destroy their windows. That sends no close event, so they need no
        // queued answer.
        m_world->ui.queueAnswer(true);
        QVERIFY(window->close());
    }
};

// The generated .moc file is included last because it needs the full class, which is defined in
// this .cpp file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
