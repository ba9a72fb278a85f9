/*
 * Checks which records the client facade sends, which messages it shows, when the waiting dialog
 * is up and what it keeps about the user. Tests of the facade build a Fixture, set the replies of
 * the recording back end, make a call and compare the recorded request with the state of the
 * prompter, wait indicator and clock. The last two tests instead build a whole KivoAppContext from
 * an ini file written on the spot. A few others try a helper alone, such as the nesting of the
 * wait indicator, the password digest or the filling of URL templates.
 */
#include "AppConfig.h"
#include "AppContext.h"
#include "CallLog.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "ErrorMessages.h"
#include "Game.h"
#include "Prompter.h"
#include "RecordingBackEnd.h"
#include "RecordingWaitIndicator.h"
#include "TextCodec.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace facadetest;

class TestFacadeRules : public QObject
{
    Q_OBJECT

private:
    // Each test function creates its own, so replies and recorded requests do not leak from one
    // row to the next. The facade is declared last and so destroyed first, while the prompter,
    // wait indicator, clock and signer it works with still exist.
    struct Fixture
    {
        LocalBackEnd backEnd;
        ScriptedPrompter prompter;
        RecordingWaitIndicator wait;
        ManualClock clock;
        FakeSigner signer;
        std::unique_ptr<ClientFacade> facade;

        Fixture()
        {
            facade = std::make_unique<ClientFacade>(backEnd.matchCompose(), backEnd.mainCompose(), FacadeSettings(),
                                                    prompter, wait, clock, signer);
        }
        // A logged-in session as the login dialog leaves it.
        bool logIn(const QString& name, bool certLogin, bool paperUser = false)
        {
            // The replies have to be in place before the calls below: login() brings back only an
            // id, and the user records come with refreshUserInfo().
            backEnd.betting.loginVO->UserName = name;
            backEnd.betting.loginVO->LoginId = backEnd.betting.loginId;
            backEnd.betting.loginVO->UserId = 501;
            backEnd.betting.loginVO->IsPaperUser = paperUser;
            backEnd.betting.userVO->UserId = 501;
            // Larger than 32 bits on purpose, so a bet shows how the id is narrowed: 0x100000007
            // becomes 7.
            backEnd.betting.userVO->CreatorId = 0x100000007LL;
            backEnd.betting.userVO->AmountFund = 1234.5;
            if (!facade->login(name, QStringLiteral("enc"), QString(), QString()))
                return false;
            // Goes between login and refresh, because the refresh works out the privilege from
            // this flag.
            facade->setIsCALogin(certLogin);
            return facade->refreshUserInfo();
        }
    };

private slots:
    void waitDialogNests()
    {
        RecordingWaitIndicator wait;
        wait.showWaiting(QStringLiteral("outer"));
        // An inner call without a text must leave the outer text on show.
        wait.showWaiting(QString());
        QCOMPARE(wait.waitingDepth(), 2);
        wait.hideWaiting();
        QVERIFY(wait.isShown());
        QCOMPARE(wait.text(), QStringLiteral("outer"));
        wait.hideWaiting();
        QVERIFY(!wait.isShown());

        // A spare hideWaiting must not make the next nested pair hide early.
        wait.hideWaiting();
        // The depth must stop at 0. At -1, the two shows below would only reach 1, and the first
        // hide would close the dialog while the outer wait is still open.
        QCOMPARE(wait.waitingDepth(), 0);
        wait.showWaiting(QStringLiteral("a"));
        wait.showWaiting(QStringLiteral("b"));
        wait.hideWaiting();
        QVERIFY(wait.isShown());
        wait.hideWaiting();
        QVERIFY(!wait.isShown());
    }

    void screenWaitAroundFacadeCall()
    {
        Fixture f;
        f.wait.showWaiting(QStringLiteral("screen"));
        QVERIFY(f.facade->refreshUserInfo());
        QVERIFY(f.wait.isShown());
        // The screen's own wait and the one of the facade make 2. The facade must give back only
        // its own level, so the dialog is still up after the call.
        QCOMPARE(f.wait.maxDepth(), 2);
        f.wait.hideWaiting();
        QVERIFY(!f.wait.isShown());
    }

    void betText_data()
    {
        QTest::addColumn<QString>("betText");
        QTest::addColumn<QStringList>("contents");
        QTest::addColumn<int>("minutes");
        // The last field is the minutes, and the last two fields are never contents: "a,b,5,15"
        // gives the contents a and b and 15 minutes.
        QTest::newRow("two contents") << "a,b,5,15" << QStringList {QStringLiteral("a"), QStringLiteral("b")} << 15;
        // With only two fields nothing is left in front of the last two, so the list of contents
        // is empty and the bet is still sent.
        QTest::newRow("two items") << "x,15" << QStringList() << 15;
        // The quotes keep the comma between the two options from splitting the content, and they
        // are not sent themselves.
        QTest::newRow("quoted content") << "\"1:[胜,平]/2:[负]\",3,20"
                                        << QStringList {QStringLiteral("1:[胜,平]/2:[负]")} << 20;
    }
    void betText()
    {
        QFETCH(QString, betText);
        QFETCH(QStringList, contents);
        QFETCH(int, minutes);
        Fixture f;
        QVERIFY(f.logIn(QStringLiteral("alice"), false));
        Game* lotto = gameById(44);
        // The last three arguments are the multiple, the money and the depth, checked below as 3,
        // 12 and 9.
        QVERIFY(f.facade->personalBet(*lotto, QStringLiteral("26121"), betText, 3, 12, 9));

        const BetSchemeInfo& s = *f.backEnd.betting.lastScheme;
        QCOMPARE(s.BetSchemeForm, 1);
        QStringList sent;
        // betContents() cannot be called through a const reference, hence the cast. The record
        // itself is not const.
        for (int i = 0; i < const_cast<BetSchemeInfo&>(s).betContents()->count(); ++i)
            sent << const_cast<BetSchemeInfo&>(s).betContents()->items(i);
        QCOMPARE(sent, contents);
        QCOMPARE(s.PreEndMinutesByTicket, minutes);
        // The ticket count in the bet text (5 or 3 in the longer rows) is not passed on.
        QCOMPARE(s.ticketCount, 0);
        QCOMPARE(s.multiple, 3);
        QCOMPARE(s.Money, 12.0);
        QCOMPARE(s.OriginalOrderId, 0);
        QCOMPARE(f.backEnd.betting.lastDepth, 9);
        QCOMPARE(f.backEnd.betting.lastWare->LotteryID, 44);
        QCOMPARE(f.backEnd.betting.lastWare->WareIssue, QStringLiteral("26121"));
        QCOMPARE(f.backEnd.betting.lastWare->Rule, lotto->lottoName());
        QCOMPARE(f.backEnd.betting.lastUser->UserID, 501);
        // 77 is the default id of the recording back end, which logIn() copies into the login
        // record.
        QCOMPARE(f.backEnd.betting.lastUser->LoginID, 77);
        QCOMPARE(f.backEnd.betting.lastUser->UserName, QStringLiteral("alice"));
        QCOMPARE(f.backEnd.betting.lastUser->CreatorId, 7); // low 32 bits
        // No certificate login: an empty signature record.
        QVERIFY(f.backEnd.betting.lastSign->OriginalData.isEmpty());
        QVERIFY(f.backEnd.betting.lastSign->SignedData.isEmpty());
        QVERIFY(!f.wait.isShown());
        // The dialog is closed again by now, so only the event list can show that it was up during
        // the call.
        QVERIFY(f.wait.events().contains(QStringLiteral("show:") + ClientFacade::waitingText()));
    }

    void certificateLoginSignsBets()
    {
        Fixture f;
        // The user name matters: FakeSigner knows a certificate for "certuser" only.
        QVERIFY(f.logIn(QStringLiteral("certuser"), true, true));
        QCOMPARE(f.facade->userInfo().privilege, Privilege::upCertLogin);
        Game* lotto = gameById(45);

        QVERIFY(f.facade->personalBetUpload(*lotto, QStringLiteral("26121"), QStringLiteral("1,2,3"),
                                            QStringLiteral("3串1"), QStringLiteral("up.txt"), 2, 4, 0));
        const CASignInfo& sign = *f.backEnd.betting.lastSign;
        // For an upload the match numbers and the file name are signed, joined without a
        // separator: "1,2,3" + "up.txt".
        QCOMPARE(sign.OriginalData, QStringLiteral("1,2,3up.txt"));
        QCOMPARE(sign.SignedData, QStringLiteral("SIG(1,2,3up.txt)"));
        QCOMPARE(sign.CertId, QStringLiteral("container-1"));
        QCOMPARE(sign.CertData, QStringLiteral("CERTDATA"));
        const BetSchemeInfo& s = *f.backEnd.betting.lastScheme;
        QCOMPARE(s.BetSchemeForm, 5);
        QCOMPARE(s.UploadFilename, QStringLiteral("up.txt"));
        QCOMPARE(s.GameNoList, QStringLiteral("1,2,3"));
        QCOMPARE(s.PassMode, QStringLiteral("3串1"));
        QCOMPARE(s.PreEndMinutesByTicket, 0);

        QVERIFY(f.facade->personalBet(*lotto, QStringLiteral("26121"), QStringLiteral("a,1,10"), 1, 2, 9));
        // For a typed bet the whole bet text is signed, with the ticket count and the minutes that
        // are cut off from the contents.
        QCOMPARE(f.backEnd.betting.lastSign->OriginalData, QStringLiteral("a,1,10"));
        QCOMPARE(f.backEnd.betting.lastSign->SignedData, QStringLiteral("SIG(a,1,10)"));
    }

    void privilege_data()
    {
        QTest::addColumn<bool>("paperUser");
        QTest::addColumn<bool>("clientFlag");
        QTest::addColumn<bool>("serverFlag");
        QTest::addColumn<qint64>("loginId");
        QTest::addColumn<int>("expected");
        // For a logged-in user the paper flag and the client's own certificate flag decide. The
        // flag from the server is there to show that it has no say.
        QTest::newRow("normal") << false << false << false << qint64(77) << int(Privilege::upNormal);
        // The server claims a certificate login, the client knows of none, and the client wins.
        QTest::newRow("paper, client flag off, server says CA")
            << true << false << true << qint64(77) << int(Privilege::upCertUserNotCertLogin);
        QTest::newRow("paper, certificate login") << true << true << false << qint64(77) << int(Privilege::upCertLogin);
        // Without a login id the user is a visitor, even though the refresh itself succeeds.
        QTest::newRow("login id 0") << false << false << false << qint64(0) << int(Privilege::upVisitor);
    }
    void privilege()
    {
        QFETCH(bool, paperUser);
        QFETCH(bool, clientFlag);
        QFETCH(bool, serverFlag);
        QFETCH(qint64, loginId);
        QFETCH(int, expected);
        Fixture f;
        f.backEnd.betting.loginVO->IsPaperUser = paperUser;
        f.backEnd.betting.loginVO->IsCALogined = serverFlag;
        f.backEnd.betting.loginVO->LoginId = loginId;
        // Set before the refresh, which reads it. A change afterwards would not be seen by the
        // checks below.
        f.facade->setIsCALogin(clientFlag);
        QVERIFY(f.facade->refreshUserInfo());
        QCOMPARE(int(f.facade->userInfo().privilege), expected);
        // The server's value in the login record is replaced by the client's flag, also in the row
        // where they differ.
        QCOMPARE(f.facade->userInfo().login.IsCALogined, clientFlag);
    }

    void refreshRetries_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls");
        // Three attempts are the limit: two failures still end well, and a third one ends the
        // refresh without a fourth call.
        QTest::newRow("first answers") << 0 << true << 1;
        QTest::newRow("third answers") << 2 << true << 3;
        QTest::newRow("none answers") << 3 << false << 3;
    }
    void refreshRetries()
    {
        QFETCH(int, failures);
        QFETCH(bool, ok);
        QFETCH(int, calls);
        Fixture f;
        f.backEnd.betting.failRefreshCalls = failures;
        f.backEnd.betting.userVO->AmountFund = 88.5;
        int changed = 0;
        f.facade->onUserInfoChanged = [&] { ++changed; };
        const QDateTime start = f.clock.now();
        QCOMPARE(f.facade->refreshUserInfo(), ok);
        QCOMPARE(f.backEnd.betting.refreshCalls, calls);
        // Each attempt costs one second on the manual clock, the successful one included: 1 call
        // gives 1000 ms and 3 calls give 3000 ms.
        QCOMPARE(start.msecsTo(f.clock.now()), qint64(calls) * 1000);
        // The callback fires once per successful refresh, not once per attempt, and not at all
        // after a failure.
        QCOMPARE(changed, ok ? 1 : 0);
        // After a failed refresh the amount is still the initial 0, not a half-taken reply.
        QCOMPARE(f.facade->userInfo().user.AmountFund, ok ? 88.5 : 0.0);
        // A failed refresh reports only through its return value; no message is shown.
        QVERIFY(f.prompter.shown().isEmpty());
        QVERIFY(!f.wait.isShown());
    }

    void refreshKeepsNoServerPassword()
    {
        Fixture f;
        f.backEnd.betting.loginVO->Password = QStringLiteral("server-secret");
        f.backEnd.betting.loginVO->NickName = QStringLiteral("小明");
        QVERIFY(f.facade->refreshUserInfo());
        QCOMPARE(f.facade->userInfo().login.NickName, QStringLiteral("小明"));
        // A password sent by the server must not stay in memory with the rest of the login record.
        // The nickname above shows that the other fields are taken over.
        QVERIFY(f.facade->userInfo().login.Password.isEmpty());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("strTag");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<QString>("message");
        QTest::newRow("listed code") << "Bet304" << false << QStringLiteral("倍数无效。");
        // Codes are looked up without regard to case, so both spellings give the same text.
        QTest::newRow("listed code, other case") << "bet304" << false << QStringLiteral("倍数无效。");
        // A code without a text of its own is shown as it is, so the user still has something to
        // report.
        QTest::newRow("unlisted code") << "Bet999" << false << QStringLiteral("Bet999");
        QTest::newRow("transport") << "" << true << QStringLiteral("对不起，不能连接投注服务器!");
    }
    void failures()
    {
        QFETCH(QString, strTag);
        QFETCH(bool, transport);
        QFETCH(QString, message);
        Fixture f;
        f.backEnd.betting.strTag = strTag;
        f.backEnd.betting.result = false;
        f.backEnd.betting.throwTransport = transport;
        const Game& lotto = *gameById(44);
        GroupBuySettings together;
        std::unique_ptr<AccountChangeArray> changes;
        std::unique_ptr<OrderHistoryArray> orders;
        RegisterVO reg;

        // These calls share one way of reporting a failure, so they go through the same checks.
        // login() has to be the last one, since the check after the loop looks at the name it
        // leaves behind.
        const QList<std::function<bool()>> calls = {
            [&] { return f.facade->personalBet(lotto, QStringLiteral("1"), QStringLiteral("a,1,2"), 1, 2, 9); },
            [&] {
                return f.facade->togetherInitiateBet(lotto, QStringLiteral("1"), QStringLiteral("a,1,2"), together, 1,
                                                     2, 9);
            },
            [&] { return f.facade->getAccountDetails(changes, 1, 2, 0); },
            [&] { return f.facade->getHistoryOrders(0, 0, 44, 1, 2, orders); },
            [&] { return f.facade->modifyPassword(QStringLiteral("a"), QStringLiteral("b")); },
            [&] { return f.facade->userRegister(reg); },
            [&] { return f.facade->login(QStringLiteral("bob"), QStringLiteral("x"), {}, {}); },
        };
        for (const auto& call : calls) {
            // Cleared for each call, so that the comparison below proves exactly one message per
            // failure.
            f.prompter.clear();
            QVERIFY(!call());
            QCOMPARE(f.prompter.texts(), QStringList {message});
            // The waiting dialog must be closed on the failure path too, including the one by
            // exception. A level left open here would keep it up for good.
            QCOMPARE(f.wait.waitingDepth(), 0);
            QVERIFY(!f.wait.isShown());
        }
        // The user name is taken whatever the outcome.
        QCOMPARE(f.facade->userInfo().username, QStringLiteral("bob"));
        // A failure with a code or an exception leaves the id at 0, unlike a refusal without a
        // code, which gives -1 (see loginRefusedWithoutCode).
        QCOMPARE(f.facade->userInfo().login.LoginId, 0);
    }

    void modifyPasswordShowsCodeOfDoneChange()
    {
        Fixture f;
        f.backEnd.betting.strTag = QStringLiteral("User0024");
        f.backEnd.betting.result = true;
        // The result and the message are separate: the change counts as done and returns true, and
        // the code that came with it is still shown.
        QVERIFY(f.facade->modifyPassword(QStringLiteral("old"), QStringLiteral("new")));
        QCOMPARE(f.prompter.texts().size(), 1);
        QCOMPARE(f.prompter.lastText(), errorMessage(QStringLiteral("User0024")));
    }

    void loginRefusedWithoutCode()
    {
        Fixture f;
        f.backEnd.betting.result = false;
        QVERIFY(!f.facade->login(QStringLiteral("bob"), QStringLiteral("enc"), QStringLiteral("cid"),
                                 QStringLiteral("cdata")));
        // With neither a code nor an exception there is nothing to show, so the caller has to tell
        // the user.
        QVERIFY(f.prompter.shown().isEmpty());
        // -1 marks the refused login. The id 77, which the back end sends along even now, must not
        // be taken.
        QCOMPARE(f.facade->userInfo().login.LoginId, -1);
        QCOMPARE(f.backEnd.betting.lastLogin->aUserName, QStringLiteral("bob"));
        QCOMPARE(f.backEnd.betting.lastLogin->aPassword, QStringLiteral("enc"));
        QCOMPARE(f.backEnd.betting.lastLogin->aCertId, QStringLiteral("cid"));
        QCOMPARE(f.backEnd.betting.lastLogin->aCertData, QStringLiteral("cdata"));
    }

    void logoutGivesGuest()
    {
        Fixture f;
        QVERIFY(f.logIn(QStringLiteral("alice"), false));
        // Set so that the last check means something: logging out has to drop the password as well
        // as the records from the server.
        f.facade->userInfo().setPassword(QStringLiteral("secret1"));
        QCOMPARE(f.facade->userInfo().privilege, Privilege::upNormal);
        f.facade->logout();
        const UserInfo& guest = f.facade->userInfo();
        QCOMPARE(guest.username, QStringLiteral("游客"));
        QCOMPARE(guest.privilege, Privilege::upVisitor);
        QCOMPARE(guest.login.LoginId, 0);
        QCOMPARE(guest.user.AmountFund, 0.0);
        QVERIFY(!guest.hasPassword());
    }

    void passwordIsKeptAsDigest()
    {
        UserInfo user;
        // With no password set nothing matches, not even an empty one.
        QVERIFY(!user.checkPassword(QString()));
        user.setPassword(QStringLiteral("密码abc123"));
        QVERIFY(user.checkPassword(QStringLiteral("密码abc123")));
        QVERIFY(!user.checkPassword(QStringLiteral("密码abc12")));
        // The ASCII part is looked for because its bytes are the same in UTF-8 and GBK, so the
        // encoding used cannot hide it.
        QVERIFY(!user.passwordDigest().contains(QStringLiteral("abc123").toUtf8()));
        UserInfo other;
        other.setPassword(QStringLiteral("密码abc123"));
        // Equal passwords give different digests, so digests must not be compared with each other;
        // checkPassword() is the way to test one.
        QVERIFY(other.passwordDigest() != user.passwordDigest()); // salted
        // Setting an empty password clears the digest, so hasPassword() turns false.
        user.setPassword(QString());
        QVERIFY(!user.hasPassword());
    }

    void versionCheck_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("newer");
        QTest::newRow("1.91") << "1.91" << true;
        QTest::newRow("2") << "2" << true;
        // Versions that differ only in a trailing zero must not trigger an update, and text that
        // is no number counts as not newer.
        QTest::newRow("1.9") << "1.9" << false;
        QTest::newRow("1.90") << "1.90" << false;
        QTest::newRow("abc") << "abc" << false;
    }
    void versionCheck()
    {
        QFETCH(QString, version);
        QFETCH(bool, newer);
        Fixture f;
        f.backEnd.config.version = version;
        // The configuration is GBK text with one name=value per line. Only the first "=" can be
        // the separator, as a value may be an address with a query.
        f.backEnd.config.config = kivo::toGbk(QStringLiteral("HomePageUrl=http://h/\r\nautologinurl=http://a/?%s\r\n"));
        QCOMPARE(f.facade->checkClientVersion(), newer);
        // The configuration is loaded whether or not the version is newer.
        QCOMPARE(f.facade->clientConfig().size(), 2);
        // Names are found without regard to case: the file has "autologinurl".
        QCOMPARE(f.facade->clientConfigValue(QStringLiteral("AutoLoginUrl")), QStringLiteral("http://a/?%s"));
        QVERIFY(f.prompter.shown().isEmpty());
    }

    void versionCheckUnreachable()
    {
        Fixture f;
        f.backEnd.config.throwTransport = true;
        QVERIFY(!f.facade->checkClientVersion());
        QCOMPARE(f.prompter.texts(), QStringList {QStringLiteral("对不起，不能连接投注服务器!")});
        // Once the version call has failed the configuration is not requested, so the user gets
        // one message and not two.
        QCOMPARE(f.backEnd.config.configCalls, 0);
        QVERIFY(f.facade->serverVersion().isEmpty());
        QVERIFY(!f.wait.isShown());
    }

    void currentMatchFailsQuietly()
    {
        Fixture f;
        QByteArray stream;
        QVERIFY(!f.facade->getCurrentMatch(44, stream));
        // RecordingMatch raises here, yet the caller sees only false: no message and no waiting
        // dialog.
        QVERIFY(f.prompter.shown().isEmpty());
        QVERIFY(f.wait.events().isEmpty());
    }

    void autoLoginUrl()
    {
        Fixture f;
        f.backEnd.config.config = QByteArray("AutoLoginUrl=http://svc/auto?t=%s&to=%s&x=%d\r\n");
        // Needed first, since the URL is built from the template in the loaded configuration.
        f.facade->loadClientConfig();
        // Find a session whose token's Base64 form holds a "+".
        bool sawPlus = false;
        // The token depends on the ids and the name, so they change until one token has a "+" in
        // it. Every session tried on the way goes through the same checks.
        for (qint64 id = 1; id < 400 && !sawPlus; ++id) {
            f.facade->userInfo().login.UserId = id;
            f.facade->userInfo().login.LoginId = id * 3;
            f.facade->userInfo().login.UserName = QStringLiteral("用户") + QString::number(id);
            // The token holds user id, login id, name and certificate flag, so the first round
            // encrypts "1|3|用户1|N".
            const QString plain
                = QStringLiteral("%1|%2|%3|N").arg(id).arg(id * 3).arg(f.facade->userInfo().login.UserName);
            const QString raw = encryptValue(QStringLiteral("6F0E93C7"), plain, 0);
            sawPlus = raw.contains(u'+');
            const QString target = QStringLiteral("http://t/%s?q=%d");
            const QString url = f.facade->buildAutoLoginUrl(target);
            const QString prefix = QStringLiteral("http://svc/auto?t=");
            QVERIFY(url.startsWith(prefix));
            const QString token = url.mid(prefix.size(), url.indexOf(QStringLiteral("&to=")) - prefix.size());
            QVERIFY(!token.contains(u'+'));
            // A "+" in a query is commonly read as a space. "*" does not occur in Base64, so the
            // receiver can turn it back without loss, as the next check does.
            QCOMPARE(token, QString(raw).replace(u'+', u'*'));
            QCOMPARE(decryptValue(QStringLiteral("6F0E93C7"), QString(token).replace(u'*', u'+'), 0), plain);
            // The target is put in as it is, and nothing after the second placeholder is interpreted.
            QVERIFY(url.endsWith(QStringLiteral("&to=http://t/%s?q=%d&x=%d")));
        }
        // Without this the test could pass without ever having tried the replacement.
        QVERIFY(sawPlus);
        f.facade->userInfo().login.IsCALogined = true;
        const QString url = f.facade->buildAutoLoginUrl(QStringLiteral("x"));
        // Takes everything after the first "=" and then cuts at the first "&". Base64 padding at
        // the end of the token therefore survives.
        const QString token = url.section(u'=', 1).section(u'&', 0, 0);
        // The last field turns from N to Y for a certificate login.
        QVERIFY(decryptValue(QStringLiteral("6F0E93C7"), QString(token).replace(u'*', u'+'), 0)
                    .endsWith(QStringLiteral("|Y")));
    }

    void fillUrlTemplate_data()
    {
        QTest::addColumn<QString>("tmpl");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two") << "a%sb%sc"
                             << "aTOKbTGTc";
        // A value without a placeholder is dropped.
        QTest::newRow("one") << "a%sb"
                             << "aTOKb";
        QTest::newRow("none") << "plain"
                              << "plain";
        // A placeholder without a value stays as it is.
        QTest::newRow("three") << "%s%s%s"
                               << "TOKTGT%s";
        // Only %s is replaced. Other directives pass through untouched, and "%%" is not reduced to
        // "%" as printf would do.
        QTest::newRow("other directives") << "%d%n%s%%"
                                          << "%d%nTOK%%";
    }
    void fillUrlTemplate()
    {
        QFETCH(QString, tmpl);
        QFETCH(QString, expected);
        QCOMPARE(kivo::fillUrlTemplate(tmpl, {QStringLiteral("TOK"), QStringLiteral("TGT")}), expected);
    }

    void togetherSettings()
    {
        Fixture f;
        GroupBuySettings t;
        t.Title = QStringLiteral("合买");
        t.Money = 120000;
        t.Shares = 100;
        t.shareMoney = 1200;
        t.IsBail = true;
        t.BailShares = 5;
        t.CommisionPercent = 3;
        t.IsCustomAdvancedDelayMinutes = true;
        t.CustomAdvancedDelayMinutes = 30;
        t.InitiatorMoney = 2400;
        // A comma-separated list in which quotes hold a name with a space together, so three names
        // arrive and the quotes do not.
        t.allowJoinUserLoginNickName = QStringLiteral("张三,李四,\"王 五\"");
        t.JoinPassword = QStringLiteral("pw");
        QVERIFY(f.facade->togetherInitiateBet(*gameById(46), QStringLiteral("1"), QStringLiteral("a,1,5"), t, 1, 2, 1));
        auto& s = *f.backEnd.betting.lastTogether;
        QCOMPARE(s.Title, QStringLiteral("合买"));
        QCOMPARE(s.Money, 120000);
        QCOMPARE(s.Shares, 100);
        QCOMPARE(s.shareMoney, 1200);
        QVERIFY(s.IsBail);
        QCOMPARE(s.BailShares, 5);
        QCOMPARE(s.CommisionPercent, 3);
        // Not set above, and the custom delay next to it must not switch it on.
        QVERIFY(!s.IsAdvanced);
        QVERIFY(s.IsCustomAdvancedDelayMinutes);
        QCOMPARE(s.CustomAdvancedDelayMinutes, 30);
        QCOMPARE(s.InitiatorMoney, 2400);
        QCOMPARE(s.JoinPassword, QStringLiteral("pw"));
        QCOMPARE(s.allowJoinUserLoginNickName()->count(), 3);
        QCOMPARE(s.allowJoinUserLoginNickName()->items(2), QStringLiteral("王 五"));
        QCOMPARE(f.backEnd.betting.lastScheme->betContents()->items(0), QStringLiteral("a"));
    }

    void uploadTicketFile()
    {
        Fixture f;
        QString name = QStringLiteral("票.txt");
        // The name works both ways: the file name goes in and the name given by the service comes
        // out.
        QVERIFY(f.facade->uploadTicketFile({QStringLiteral("1:3,2:1"), QStringLiteral("胜")}, name));
        QCOMPARE(name, QStringLiteral("srv-票.txt"));
        // Every line ends with CR LF, the last one too, and the text is sent as GBK.
        QCOMPARE(f.backEnd.betting.lastTickets, QByteArray("1:3,2:1\r\n") + kivo::toGbk(QStringLiteral("胜")) + "\r\n");
        // An upload opens no waiting dialog, unlike a bet; a screen that wants one has to show it.
        QVERIFY(f.wait.events().isEmpty());

        f.backEnd.betting.result = false;
        QVERIFY(!f.facade->uploadTicketFile({QStringLiteral("x")}, name));
        // A refused upload is silent here, so the caller has to report it.
        QVERIFY(f.prompter.shown().isEmpty());
        // Transport failures reach the caller.
        f.backEnd.betting.throwTransport = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, f.facade->uploadTicketFile({QStringLiteral("x")}, name));
    }

    void contextFromConfig()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("KivoClient.ini"));
        const QString key = QStringLiteral("6F0E93C7");
        {
            // The block closes the file at its end, so the text is on disk before IniAppConfig
            // reads it.
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The addresses are stored encrypted. The spaces around "true" and inside the
            // encrypted update address are there to show that both values are trimmed.
            file.write(QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%2\nUpdateUrl=%3\n"
                                      "Debug= true \n[Program]\nMatchSendKey=00112233445566778899AABBCCDDEEFF\n")
                           .arg(encryptValue(key, QStringLiteral("http://127.0.0.1:1/match"), 0),
                                encryptValue(key, QStringLiteral("http://127.0.0.1:1/bin"), 0),
                                encryptValue(key, QStringLiteral(" http://u/update.xml "), 0))
                           .toUtf8());
        }
        IniAppConfig config(ini);
        ScriptedPrompter prompter;
        ManualClock clock;
        KivoAppContext::Options options;
        // The options hold plain pointers to the locals above. The context is declared after them
        // and so goes first.
        options.config = &config;
        options.prompter = &prompter;
        options.clock = &clock;
        KivoAppContext context(std::move(options));

        ClientFacade& facade = context.clientFacade();
        QCOMPARE(facade.matchEndpoint().targetURL(), QStringLiteral("http://127.0.0.1:1/match"));
        QCOMPARE(facade.mainEndpoint().targetURL(), QStringLiteral("http://127.0.0.1:1/bin"));
        // Only the match endpoint is encrypted. Its send key comes from the ini file, while the
        // receive key, which the file does not set, keeps its default.
        QCOMPARE(facade.matchEndpoint().encryption().EncryptionMethod, 1);
        QCOMPARE(facade.matchEndpoint().encryption().EncryptionSendKey,
                 QStringLiteral("00112233445566778899AABBCCDDEEFF"));
        QCOMPARE(facade.matchEndpoint().encryption().EncryptionRecvKey, rpc::MatchEncryptionSettings().receiveKey);
        QCOMPARE(facade.mainEndpoint().encryption().EncryptionMethod, 0);
        // 5242880 is 5 x 1024 x 1024 bytes, set for the main endpoint only.
        QCOMPARE(facade.mainEndpoint().message()->compressionBufferSize(), 5242880);
        QVERIFY(facade.matchEndpoint().message()->compressionBufferSize() != 5242880);
        QVERIFY(rpc::logSettings().debug);
        QCOMPARE(context.updateUrl(), QStringLiteral("http://u/update.xml"));
        QCOMPARE(context.gameRegistry().count(), 5);
        QCOMPARE(facade.userInfo().username, QStringLiteral("游客"));
        QVERIFY(!context.certManager().findCert(QStringLiteral("any")));

        // Nobody listens on port 1: the connection message, and no update.
        QVERIFY(!facade.checkClientVersion());
        QCOMPARE(prompter.texts(), QStringList {ClientFacade::connectFailedText()});
    }

    void contextWithEmptyAddresses()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("KivoClient.ini"));
        {
            QFile file(ini);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[Common]\nDebug=yes\n");
        }
        IniAppConfig config(ini);
        ScriptedPrompter prompter;
        KivoAppContext::Options options;
        // No clock is given here, so the context must also start without one.
        options.config = &config;
        options.prompter = &prompter;
        KivoAppContext context(std::move(options));
        QVERIFY(context.clientFacade().matchEndpoint().targetURL().isEmpty());
        // "yes" does not count as true, and the flag that a context built earlier may have
        // switched on is off again.
        QVERIFY(!rpc::logSettings().debug);
        QVERIFY(context.updateUrl().isEmpty());
        // The calls fail, the program goes on.
        QVERIFY(!context.clientFacade().login(QStringLiteral("a"), QStringLiteral("b"), {}, {}));
        QCOMPARE(prompter.lastText(), ClientFacade::connectFailedText());
    }
};

QTEST_GUILESS_MAIN(TestFacadeRules)
#include "tst_facaderules.moc"
