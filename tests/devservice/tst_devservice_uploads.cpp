// Upload-form bets against the reference back end through the real proxies: every stored line is checked
// against the game and the match numbers, the money is lines x 2 x multiple, and a group buy from an upload
// debits and freezes like any other. An upload is counted once, when it is stored; a bet reads the figures.

#include "DevServiceFixture.h"
#include "DevStore.h"
#include "TextCodec.h"

using namespace MainContract;

// Qt Test calls init() and cleanup() around each test function and each data row, so a row starts
// with a newly started service and a new login. m_dir is the exception: it lives as long as the
// object, which is why cleanup() has to empty it of the store.
class TestDevServiceUploads : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void lines_data();
    void lines();
    void groupBuyFromUpload();
    void uploadIsCountedWhenStored_data();
    void uploadIsCountedWhenStored();
    void uncountedUploadIsCountedOnlyForAUserWhoCanPay();

private:
    // GBK, or UTF-8 behind a byte-order mark.
    QString upload(const QString& text, bool utf8 = false);
    // The money comes from the caller and is not worked out from the file, so a row can also state
    // a wrong amount.
    void uploadRequest(devtest::BetRequest& r, int game, const QString& file, const QString& gameNos,
                       const QString& mode, int multiple, double money);

    std::unique_ptr<IClientService> m_betting;
    QTemporaryDir m_dir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_main;
    // The account as it stood right after the login. Tests subtract from this figure, so it must
    // not be overwritten by a later refresh.
    devtest::Session m_session;
};

void TestDevServiceUploads::init()
{
    DEVTEST_REQUIRE_STORE();
    m_service = devtest::startService(m_dir);
    devtest::DemoClient demo = devtest::loginDemo(*m_service);
    // Checked before the parts of demo are moved out: a failed QVERIFY returns from init() at
    // once.
    QVERIFY(demo.session.loginId > 0);
    m_main = std::move(demo.main);
    m_betting = std::move(demo.betting);
    m_session = demo.session;
}

void TestDevServiceUploads::cleanup()
{
    // Users go before what they use: first the betting proxy, then the endpoint, then the service.
    // The store is removed last, when no service works on it any more.
    m_betting.reset();
    m_main.reset();
    m_service.reset();
    devtest::removeStore(m_dir);
}

QString TestDevServiceUploads::upload(const QString& text, bool utf8)
{
    QString name;
    // The service picks the stored name and returns it through the second argument. If the upload
    // is refused the helper gives a null string, so callers test isEmpty() before they bet. The
    // three bytes EF BB BF are the UTF-8 byte-order mark.
    auto result = m_betting->uploadTickets(utf8 ? "\xEF\xBB\xBF" + text.toUtf8() : kivo::toGbk(text), name);
    return result->Result ? name : QString();
}

void TestDevServiceUploads::uploadRequest(devtest::BetRequest& r, int game, const QString& file, const QString& gameNos,
                                          const QString& mode, int multiple, double money)
{
    // Kept in a local variable because the match proxy below works on this endpoint's message and
    // channel, which must exist until getCurrentIssue() has returned.
    auto matchCompose = devtest::matchCompose(*m_service);
    const QString issue = MatchContract::createMatchService(matchCompose->message(), matchCompose->channel())
                              ->getCurrentIssue(QString::number(game));
    // Must come first: it fills the whole request for the demo user from an empty composed bet,
    // and the lines below then replace the fields in which an upload differs.
    devtest::fillRequest(r, m_session, game, issue, devtest::ComposedBet {}, multiple);
    r.ware.LotteryID = game;
    // Form 5 takes the bet lines from the stored file named in UploadFilename; the request itself
    // carries no contents.
    r.scheme.BetSchemeForm = 5;
    r.scheme.UploadFilename = file;
    r.scheme.GameNoList = gameNos;
    r.scheme.PassMode = mode;
    r.scheme.multiple = multiple;
    r.scheme.Money = money;
    r.scheme.PreEndMinutesByTicket = 0;
}

// An empty code means that the bet is accepted. Any other value is the StrTag of the refusal.
void TestDevServiceUploads::lines_data()
{
    QTest::addColumn<int>("game");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("gameNos");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("multiple");
    QTest::addColumn<double>("money");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("utf8");

    const QString two = QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/2:[负]\r\n");
    // 2 lines x 2 yuan x multiple 5 = 20.
    QTest::newRow("two lines, multiple 5") << 44 << two << "1,2"
                                           << "2串1" << 5 << 20.0 << "" << false;
    // 10 yuan would pay for one line (1 x 2 x 5), but the file holds two, so the amount is refused
    // and not silently corrected.
    QTest::newRow("money of one line less") << 44 << two << "1,2"
                                            << "2串1" << 5 << 10.0 << "Bet607" << false;
    QTest::newRow("score game") << 47 << QStringLiteral("3:[1:0]/8:[0:0]\r\n3:[胜其他]/8:[平其他]\r\n") << "3,8"
                                << "2串1" << 1 << 4.0 << "" << false;
    // In this row and the refused rows after it the money fits the number of lines, so the refusal
    // comes from the line itself and not from the amount. Here 1:0 is an option of the score game,
    // 47, while the bet is on 44.
    QTest::newRow("option of another game") << 44 << QStringLiteral("1:[1:0]/2:[负]\r\n") << "1,2"
                                            << "2串1" << 1 << 2.0 << "Bet603" << false;
    QTest::newRow("two options for one match") << 44 << QStringLiteral("1:[胜,平]/2:[负]\r\n") << "1,2"
                                               << "2串1" << 1 << 2.0 << "Bet603" << false;
    QTest::newRow("banker") << 44 << QStringLiteral("@1:[胜]/2:[负]\r\n") << "1,2"
                            << "2串1" << 1 << 2.0 << "Bet603" << false;
    // The line is well formed but names one match, while the bet lists two matches and the mode
    // needs two.
    QTest::newRow("a match missing") << 44 << QStringLiteral("1:[胜]\r\n") << "1,2"
                                     << "2串1" << 1 << 2.0 << "Bet603" << false;
    // Same two matches, yet the line has 2 before 1 and the bet lists "1,2": the order counts as
    // well as the set.
    QTest::newRow("matches in another order") << 44 << QStringLiteral("2:[胜]/1:[负]\r\n") << "1,2"
                                              << "2串1" << 1 << 2.0 << "Bet603" << false;
    // The money is 6, that is 3 lines x 2, so the empty line is paid for too. The refusal is
    // therefore due to the empty line and not to a wrong amount.
    QTest::newRow("empty line inside") << 44 << QStringLiteral("1:[胜]/2:[负]\r\n\r\n1:[平]/2:[负]\r\n") << "1,2"
                                       << "2串1" << 1 << 6.0 << "Bet603" << false;
    // GBK texts that are valid UTF-8 as well ("胜" is CA A4, "平" C6 BD) are read as GBK.
    QTest::newRow("GBK that looks like UTF-8") << 44 << QStringLiteral("1:[胜]/2:[平]\r\n") << "1,2"
                                               << "2串1" << 1 << 2.0 << "" << false;
    QTest::newRow("UTF-8 with byte-order mark") << 44 << QStringLiteral("1:[胜]/2:[平]\r\n") << "1,2"
                                                << "2串1" << 1 << 2.0 << "" << true;
    // The line is good for the game, so the code is not Bet603: whether match 12 can be bet on is
    // a check of its own.
    QTest::newRow("match not on sale") << 44 << QStringLiteral("12:[胜]\r\n") << "12"
                                       << "单关" << 1 << 2.0 << "Bet704" << false;
}

void TestDevServiceUploads::lines()
{
    QFETCH(int, game);
    QFETCH(QString, text);
    QFETCH(QString, gameNos);
    QFETCH(QString, mode);
    QFETCH(int, multiple);
    QFETCH(double, money);
    QFETCH(QString, code);
    QFETCH(bool, utf8);
    const QString file = upload(text, utf8);
    // Files with unusable lines are stored as well. The refusal comes with the bet below.
    QVERIFY(!file.isEmpty());
    devtest::BetRequest r;
    uploadRequest(r, game, file, gameNos, mode, multiple, money);
    const auto result = devtest::personalBet(*m_betting, r);
    QCOMPARE(result->StrTag, code);
    // A refused bet must leave the balance exactly as it was.
    const qint64 spent = code.isEmpty() ? qRound64(money) : 0;
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount - spent);
}

void TestDevServiceUploads::groupBuyFromUpload()
{
    // Ten lines, multiple 2: 40 yuan in 10 shares of 4 yuan; the initiator takes 2 shares and guarantees 3.
    QString text;
    // All ten lines are the same, and each still counts: 10 x 2 x 2 = 40 yuan.
    for (int i = 0; i < 10; ++i)
        text += QStringLiteral("5:[胜]\r\n");
    const QString file = upload(text);
    QVERIFY(!file.isEmpty());
    devtest::BetRequest r;
    uploadRequest(r, 44, file, QStringLiteral("5"), QStringLiteral("单关"), 2, 40);
    BetTogetherInitiateSettings terms;
    terms.Title = QStringLiteral("upload");
    terms.Description = QStringLiteral("ten tickets");
    // The terms are in hundredths of a yuan while the scheme money is in yuan, so 4000 here equals
    // the 40 passed above. The parts must agree: 10 shares x 400 = 4000, 2 x 400 = 800 for the
    // initiator and 3 x 400 = 1200 for the guarantee.
    terms.Money = 4000;
    terms.Shares = 10;
    terms.shareMoney = 400;
    terms.CommisionPercent = 4;
    terms.InitiatorShares = 2;
    terms.InitiatorMoney = 800;
    terms.IsBail = true;
    terms.BailShares = 3;
    terms.BailMoney = 1200;
    std::unique_ptr<BetVoucherInfo> voucher;
    auto result = m_betting->togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &terms, &r.autoBuy, &r.sign, voucher);
    QCOMPARE(result->StrTag, QString());
    QVERIFY(voucher);
    QVERIFY(voucher->TogegherId > 0);
    // The voucher is in yuan again: 800 becomes 8 deducted and 1200 becomes 12 frozen.
    QCOMPARE(voucher->DecuctMoney, 8.0);
    QCOMPARE(voucher->FreezeMoney, 12.0);
    const devtest::Session after = devtest::refresh(*m_betting, m_session.loginId);
    // Only the 8 yuan for the bought shares leave the amount. The guaranteed 12 show up in the
    // frozen figure and are not taken from the amount a second time.
    QCOMPARE(after.amount, m_session.amount - 8);
    QCOMPARE(after.frozen, m_session.frozen + 12);

    // The scheme money must still be the lines' money.
    terms.Money = 2000;
    // Both money fields are halved together, so 2000 and 20 still agree with each other; it is the
    // 40 yuan of the ten lines that they miss.
    r.scheme.Money = 20;
    result = m_betting->togetherInitiateBet(&r.user, 9, &r.ware, &r.scheme, &terms, &r.autoBuy, &r.sign, voucher);
    QCOMPARE(result->StrTag, QStringLiteral("Bet607"));
}

void TestDevServiceUploads::uploadIsCountedWhenStored_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("matchNos");
    QTest::addColumn<QString>("games");
    // A game that fits stands between commas in the figures, and an empty string means that the
    // upload was counted and fits no game.
    QTest::newRow("win-draw-lose") << QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/2:[负]\r\n") << 2 << "1,2"
                                   << ",44,";
    QTest::newRow("score") << QStringLiteral("3:[1:0]/8:[0:0]\r\n3:[胜其他]/8:[平其他]\r\n") << 2 << "3,8"
                           << ",47,";
    // The match numbers are those of the first line. The second line names 1 and 3, so no game can
    // take the file as a whole.
    QTest::newRow("lines of other matches") << QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/3:[负]\r\n") << 2 << "1,2"
                                            << "";
    // The first line suits game 44 and the second game 47, and a game has to fit every line.
    QTest::newRow("options of two games") << QStringLiteral("1:[胜]\r\n1:[1:0]\r\n") << 2 << "1"
                                          << "";
    // Text that is no bet line still counts as a line, with "0" in place of the match numbers.
    QTest::newRow("not a line") << QStringLiteral("hello\r\n") << 1 << "0"
                                << "";
}

void TestDevServiceUploads::uploadIsCountedWhenStored()
{
    QFETCH(QString, text);
    QFETCH(int, lines);
    QFETCH(QString, matchNos);
    QFETCH(QString, games);
    const QString file = upload(text);
    QVERIFY(!file.isEmpty());
    // The row is read straight from the store without a bet, so the figures can only have come
    // from the upload itself.
    QSqlDatabase db = m_service->store().connection();
    QSqlQuery q = dev::exec(
        db, QStringLiteral("SELECT line_count, match_nos, fit_lottos FROM uploads WHERE file_name = ?"), {file});
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), lines);
    QCOMPARE(q.value(1).toString(), matchNos);
    QCOMPARE(q.value(2).toString(), games);
}

void TestDevServiceUploads::uncountedUploadIsCountedOnlyForAUserWhoCanPay()
{
    // An upload stored before uploads kept their figures.
    const auto storeUncounted = [&](IClientService& betting) {
        QString name;
        if (!betting.uploadTickets(kivo::toGbk(QStringLiteral("1:[胜]/2:[负]\r\n1:[平]/2:[负]\r\n")), name)->Result)
            return QString();
        QSqlDatabase db = m_service->store().connection();
        // Puts the row back to the uncounted state. NULL is what marks it, since an empty
        // fit_lottos is already a result.
        dev::exec(db, QStringLiteral("UPDATE uploads SET match_nos = NULL, fit_lottos = NULL WHERE file_name = ?"),
                  {name});
        return name;
    };
    const auto counted = [&](const QString& file) {
        // Tests match_nos, which a count fills even for a file without a usable line ("0").
        QSqlDatabase db = m_service->store().connection();
        return !dev::scalar(db, QStringLiteral("SELECT match_nos FROM uploads WHERE file_name = ?"), {file}).isNull();
    };

    // A user with no money is refused before anything is counted.
    auto poorMain = devtest::mainCompose(*m_service);
    auto poor = createClientService(poorMain->message(), poorMain->channel());
    RegisterVO vo;
    vo.USER_NAME = QStringLiteral("poor01");
    vo.NICKNAME = QStringLiteral("poor01");
    vo.PASSWORD = QStringLiteral("secret77");
    vo.EMAIL = QStringLiteral("poor01@kivo.example");
    QCOMPARE(poor->userRegister(&vo)->StrTag, QString());
    const devtest::Session poorSession = devtest::refresh(*poor, devtest::login(*poor, vo.USER_NAME, vo.PASSWORD));
    const QString poorFile = storeUncounted(*poor);
    QVERIFY(!poorFile.isEmpty());
    devtest::BetRequest r;
    uploadRequest(r, 44, poorFile, QStringLiteral("1,2"), QStringLiteral("2串1"), 1, 4);
    // uploadRequest() fills in the demo user, so the identity has to be replaced here. Otherwise
    // the bet would be made in the name of the account that can pay.
    r.user.UserID = poorSession.userId;
    r.user.LoginID = poorSession.loginId;
    r.user.UserName = poorSession.userName;
    // The amount is right (2 lines x 2 x 1 = 4), so the missing money is what stops the bet.
    QCOMPARE(devtest::personalBet(*poor, r)->StrTag, QStringLiteral("Account0002"));
    QVERIFY(!counted(poorFile));

    // A user who can pay gets it counted once and kept.
    const QString file = storeUncounted(*m_betting);
    QVERIFY(!file.isEmpty());
    devtest::BetRequest paid;
    uploadRequest(paid, 44, file, QStringLiteral("1,2"), QStringLiteral("2串1"), 1, 4);
    QCOMPARE(devtest::personalBet(*m_betting, paid)->StrTag, QString());
    QVERIFY(counted(file));
    QCOMPARE(devtest::refresh(*m_betting, m_session.loginId).amount, m_session.amount - 4);
}

QTEST_GUILESS_MAIN(TestDevServiceUploads)
#include "tst_devservice_uploads.moc"
