/*
 * Checks the arithmetic and the input rules of a group buy, first on the bare calculator and
 * number box, then through the dialog that uses them. The dialog tests get theirs from prepared(),
 * type into its boxes or click its buttons, and read the result from the dependent boxes, the
 * labels and getSetting(). Setting a text runs the dialog's change handling at once, while a value
 * out of range is put right when the box loses the focus, which the tests bring about with a
 * FocusOut event. The scripted user interaction and the user info belong to the test object and
 * keep their contents from one test to the next.
 */
#include "AppUrlManager.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "GroupBuyDialog.h"
#include "ScriptedUserInteraction.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

class TestGroupBuyDialog final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void logicRules_data();
    void logicRules();
    void numberEdit();
    void hundredYuan();
    void commissionSix();
    void oneShare();
    void thirtyShares();
    void tooCheapShares();
    void checks_data();
    void checks();
    void partnerMemoKeptUnderAll();
    void sampleAndAgreement();

private:
    // The caller owns the dialog, but the dialog is given pointers to m_user and m_ui, which
    // therefore have to outlive it.
    std::unique_ptr<GroupBuyDialog> prepared(int money);

    ScriptedUserInteraction m_ui;
    // Filled in by hundredYuan and not reset afterwards, so a test that depends on the name or the
    // funds must set them itself before calling prepared().
    UserInfo m_user;
    ManualClock m_clock;
};

// The least initiator shares are the percentage of the shares, rounded up. The least bail shares
// are 2 percent of the shares, rounded up, whatever the commission. The share price is the money
// over the shares, rounded up to the fen.
void TestGroupBuyDialog::logicRules_data()
{
    QTest::addColumn<int>("money");
    QTest::addColumn<int>("shares");
    QTest::addColumn<int>("commission");
    QTest::addColumn<int>("minPercent");
    QTest::addColumn<int>("minInitiator");
    QTest::addColumn<int>("minBail");
    QTest::addColumn<qint64>("shareFen");
    // With 100 shares the percentage and the share count are the same number, so these rows show
    // the steps from commission to least percentage: 2, 2, 5, 10, 30 and 40 for commissions 0, 2,
    // 3, 4, 5 and 6.
    QTest::newRow("commission 0") << 100 << 100 << 0 << 2 << 2 << 2 << qint64(100);
    QTest::newRow("commission 2") << 100 << 100 << 2 << 2 << 2 << 2 << qint64(100);
    QTest::newRow("commission 3") << 100 << 100 << 3 << 5 << 5 << 2 << qint64(100);
    QTest::newRow("commission 4") << 100 << 100 << 4 << 10 << 10 << 2 << qint64(100);
    QTest::newRow("commission 5") << 100 << 100 << 5 << 30 << 30 << 2 << qint64(100);
    QTest::newRow("commission 6") << 100 << 100 << 6 << 40 << 40 << 2 << qint64(100);
    // A commission above 6 has no step of its own and gives a minimum of 0; the dialog keeps such
    // values out with the upper bound of its commission box.
    QTest::newRow("commission 7") << 100 << 100 << 7 << 0 << 0 << 2 << qint64(100);
    // 40 percent of one share is 0.4 and 2 percent is 0.02; both round up to the one share there
    // is.
    QTest::newRow("one share") << 2 << 1 << 6 << 40 << 1 << 1 << qint64(200);
    QTest::newRow("30 shares") << 100 << 30 << 2 << 2 << 1 << 1 << qint64(334);
    // What rounds up here is the share counts: 5 percent of 51 is 2.55, giving 3, and 2 percent is
    // 1.02, giving 2. The price divides evenly, 102 yuan over 51 being 2.00.
    QTest::newRow("51 shares rounds up") << 102 << 51 << 3 << 5 << 3 << 2 << qint64(200);
    QTest::newRow("150 shares") << 300 << 150 << 4 << 10 << 15 << 3 << qint64(200);
    // Zero shares must give zeros throughout instead of a division by zero.
    QTest::newRow("no shares") << 100 << 0 << 2 << 2 << 0 << 0 << qint64(0);
    // Shares beyond 167,772.16 yuan, where single precision no longer holds every fen.
    QTest::newRow("842292 in 5") << 842292 << 5 << 2 << 2 << 1 << 1 << qint64(16845840);
    // 50331800 fen over 3 is 16777266.67, rounded up to 16777267.
    QTest::newRow("503318 in 3") << 503318 << 3 << 2 << 2 << 1 << 1 << qint64(16777267);
    QTest::newRow("1000000 in 7") << 1000000 << 7 << 2 << 2 << 1 << 1 << qint64(14285715);
}

void TestGroupBuyDialog::logicRules()
{
    QFETCH(int, money);
    QFETCH(int, shares);
    QFETCH(int, commission);
    QFETCH(int, minPercent);
    QFETCH(int, minInitiator);
    QFETCH(int, minBail);
    QFETCH(qint64, shareFen);
    GroupBuyRules logic;
    // The defaults of a fresh calculator. The dialog doesn't keep this commission: after prepare()
    // it shows 2, as hundredYuan checks.
    QCOMPARE(logic.shares, 1);
    QCOMPARE(logic.commissionPercent, 4);
    int changes = 0;
    logic.onChanged = [&](GroupBuyRules& sender) {
        // A failed comparison leaves the lambda before the count goes up, so the check on the
        // count fails too.
        QCOMPARE(&sender, &logic);
        ++changes;
    };
    logic.money = money;
    logic.shares = shares;
    logic.commissionPercent = commission;
    logic.recalculate();
    // Setting the three fields reports nothing; the single notice comes from recalculate(), so
    // fields can be set together before the results are worked out.
    QCOMPARE(changes, 1);
    QCOMPARE(logic.minInitiatorPercent(), minPercent);
    QCOMPARE(logic.minInitiatorShares, minInitiator);
    QCOMPARE(logic.minBailShares, minBail);
    QCOMPARE(logic.shareMoneyFen(), shareFen);
}

void TestGroupBuyDialog::numberEdit()
{
    NumberEdit edit;
    edit.setText(QStringLiteral("abc"));
    // Text that isn't a number reads as 0 while no bounds are set, and as the lower bound once
    // there is one.
    QCOMPARE(edit.value(), 0);
    edit.minValue = 3;
    edit.maxValue = 9;
    QCOMPARE(edit.value(), 3);
    edit.setValue(20);
    // Unlike typed text, a value set from code is clamped at once: 20 becomes 9.
    QCOMPARE(edit.text(), QStringLiteral("9"));
    edit.setText(QStringLiteral("1"));
    QCOMPARE(edit.value(), 1); // reading does not clamp
    // The event is sent straight to the box, so the test needs no shown window and no real focus.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    QCOMPARE(edit.text(), QStringLiteral("3"));
    // Equal bounds mean none.
    edit.minValue = 0;
    edit.maxValue = 0;
    edit.setValue(-5);
    QCOMPARE(edit.value(), -5);
}

// The order matters: prepare() fills in the boxes and labels from the session and the scheme
// money, so both have to be set before it.
std::unique_ptr<GroupBuyDialog> TestGroupBuyDialog::prepared(int money)
{
    auto dialog = std::make_unique<GroupBuyDialog>();
    dialog->setSession(&m_user);
    dialog->setUserInteraction(&m_ui);
    dialog->m_schemeMoney = money;
    dialog->prepare();
    return dialog;
}

void TestGroupBuyDialog::hundredYuan()
{
    m_user.login.NickName = QStringLiteral("老王");
    // The frozen part can't be spent: 1000 − 12.5 gives the 987.5 shown as available.
    m_user.user.AmountFund = 1000;
    m_user.user.FrozenFund = 12.5;
    auto d = prepared(100);
    QCOMPARE(d->windowTitle(), QStringLiteral("发起合买"));
    QCOMPARE(d->m_titleLabel->text(), QStringLiteral("创建合买方案,让大家一起分享您的分析结果和中奖的喜悦!"));
    QCOMPARE(d->m_creator->text(), QStringLiteral("老王"));
    QCOMPARE(d->m_schemeMoneyEdit->text(), QStringLiteral("100元"));
    QCOMPARE(d->m_availableMoney->text(), QStringLiteral("987.5"));
    // The dialog starts with one share per yuan, so 100 yuan make 100 shares of 1.00, and with
    // commission 2 the initiator takes 2 percent of them, 2 shares.
    QCOMPARE(d->m_shares->value(), 100);
    QCOMPARE(d->m_shareMoneyEdit->text(), QStringLiteral("1.00 元"));
    QCOMPARE(d->m_commission->value(), 2);
    QCOMPARE(d->m_initiatorShares->value(), 2);
    QCOMPARE(d->m_initiatorMoneyLabel->text(), QStringLiteral("本单认购总金额 ￥ 2.00 元"));
    QVERIFY(d->m_bailButton->isEnabled());
    QVERIFY(!d->m_bailShares->isEnabled());
    QCOMPARE(d->m_bailMoneyLabel->text(), QStringLiteral("保底金额:0.00元"));

    d->m_bailButton->click();
    QVERIFY(d->m_bailShares->isEnabled());
    QCOMPARE(d->m_bailShares->value(), 2);
    QCOMPARE(d->m_bailMoneyLabel->text(), QStringLiteral("保底金额:2.00元"));
    // The initiator and bail shares together may not exceed the 100 shares, so with 2 taken by one
    // box the other may go up to 98.
    QCOMPARE(d->m_bailShares->maxValue, 98);
    QCOMPARE(d->m_initiatorShares->maxValue, 98);
    // The label adds the bail to the initiator's own shares, 2.00 + 2.00. The setting keeps them
    // apart: InitiatorMoney below is 200 fen without the bail.
    QCOMPARE(d->m_initiatorMoneyLabel->text(), QStringLiteral("本单认购总金额 ￥ 4.00 元"));

    // A share count above the scheme money comes back into range when the box is left.
    d->m_shares->setText(QStringLiteral("500"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d->m_shares, &out);
    QCOMPARE(d->m_shares->value(), 100);

    const GroupBuySettings& s = d->getSetting();
    QCOMPARE(s.Money, qint64(10000));
    QCOMPARE(s.shareMoney, qint64(100));
    QVERIFY(s.IsBail);
    QCOMPARE(s.BailShares, 2);
    QCOMPARE(s.BailMoney, qint64(200));
    QCOMPARE(s.InitiatorShares, 2);
    QCOMPARE(s.InitiatorMoney, qint64(200));
    QCOMPARE(s.CommisionPercent, qint64(2));
    // Nothing was typed, so this is the default description; it lets an untouched dialog pass the
    // check for an empty one.
    QCOMPARE(s.Description, QStringLiteral("跟单中大奖！"));
    QVERIFY(!s.IsAdvanced);
    QVERIFY(s.Title.isEmpty());
}

void TestGroupBuyDialog::commissionSix()
{
    auto d = prepared(100);
    // Commission 6 asks for 40 percent, 40 of the 100 shares. The initiator's box is raised to
    // that number, and its lower bound moves with it.
    d->m_commission->setText(QStringLiteral("6"));
    QCOMPARE(d->m_initiatorShares->value(), 40);
    QCOMPARE(d->m_initiatorShares->minValue, 40);
    QCOMPARE(d->m_initiatorMoneyLabel->text(), QStringLiteral("本单认购总金额 ￥ 40.00 元"));
    // A typed commission above 6 is brought back once the box is left.
    d->m_commission->setText(QStringLiteral("9"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d->m_commission, &out);
    QCOMPARE(d->m_commission->value(), 6);
}

void TestGroupBuyDialog::oneShare()
{
    auto d = prepared(2);
    // Bail is switched on first, to show that going down to one share takes it back. The initiator
    // must hold that share, so nothing is left to guarantee, and both choices are disabled with no
    // bail checked.
    d->m_bailButton->click();
    d->m_shares->setText(QStringLiteral("1"));
    QCOMPARE(d->m_initiatorShares->value(), 1);
    QVERIFY(!d->m_bailButton->isEnabled());
    QVERIFY(!d->m_noBailButton->isEnabled());
    QVERIFY(d->m_noBailButton->isChecked());
    QVERIFY(!d->m_bailShares->isEnabled());
    QCOMPARE(d->m_shareMoneyEdit->text(), QStringLiteral("2.00 元"));
}

void TestGroupBuyDialog::thirtyShares()
{
    auto d = prepared(100);
    d->m_shares->setText(QStringLiteral("30"));
    QCOMPARE(d->m_shareMoneyEdit->text(), QStringLiteral("3.34 元"));
    const GroupBuySettings& s = d->getSetting();
    // 10000 fen over 30 is rounded up to 334, and 2 percent of 30 shares, 0.6, to one share. Money
    // stays at 10000 although 30 × 334 is 10020.
    QCOMPARE(s.shareMoney, qint64(334));
    QCOMPARE(s.Money, qint64(10000));
    QCOMPARE(s.Shares, qint64(30));
    QCOMPARE(s.InitiatorShares, 1);
    QCOMPARE(s.InitiatorMoney, qint64(334));
}

void TestGroupBuyDialog::tooCheapShares()
{
    auto d = prepared(10);
    const QString before = d->m_shareMoneyEdit->text();
    // Twenty shares of ten yuan would cost 0.50 each: nothing is recomputed.
    d->m_shares->setText(QStringLiteral("20"));
    QCOMPARE(d->m_shareMoneyEdit->text(), before);
    // No shares at all would divide by zero.
    d->m_shares->setText(QStringLiteral("0"));
    QCOMPARE(d->m_shareMoneyEdit->text(), before);
}

void TestGroupBuyDialog::checks_data()
{
    // The setup is a code that checks() turns into one change to a valid dialog. An empty message
    // means that the dialog accepts; otherwise the focus column is the object name of the widget
    // the user is sent to.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("ok") << ""
                        << ""
                        << "";
    QTest::newRow("description") << "nodesc"
                                 << "方案和过滤描述不能为空并且不能含有空格"
                                 << "mmoDescription";
    // The bail box gets the focus, although the setup changes the initiator's box.
    QTest::newRow("sum over shares") << "sum"
                                     << "认购份数与保底份数之和不得大于方案份数!"
                                     << "spnedtBailShares";
    QTest::newRow("partners") << "fix"
                              << "请输入固定伙伴的用户名!"
                              << "mmoJoinUserName";
    QTest::newRow("password 5") << "pwd:12345:12345"
                                << "合买密码必须为6-10位数字或字母密码!"
                                << "edtpwd1";
    QTest::newRow("password 11") << "pwd:12345678901:12345678901"
                                 << "合买密码必须为6-10位数字或字母密码!"
                                 << "edtpwd1";
    QTest::newRow("password 6") << "pwd:a1b2c3:a1b2c3"
                                << ""
                                << "";
    // Ten characters, among them a space and punctuation: the length decides, not the kind of
    // character.
    QTest::newRow("password 10 any characters") << "pwd:#$%^&*() !:#$%^&*() !"
                                                << ""
                                                << "";
    // The two passwords differ in the case of the last letter alone, so the comparison must be
    // case-sensitive.
    QTest::newRow("password differs") << "pwd:abcdef:abcdeF"
                                      << "两次输入的密码不一致,重新输入!"
                                      << "edtpwd1";
    QTest::newRow("agreement") << "nolic"
                               << "请您选择《用户合买代购协议》"
                               << "chkLic";
}

void TestGroupBuyDialog::checks()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    QFETCH(QString, focus);
    // The rows share m_ui, so a message left by the row before would spoil the comparison.
    m_ui.clear();
    auto d = prepared(100);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    // Keyboard focus goes to the active window, and the last check depends on it.
    d->activateWindow();
    if (setup == QLatin1String("nodesc")) {
        d->m_description->clear();
    } else if (setup == QLatin1String("sum")) {
        d->m_bailButton->click();
        // Typed without the change handler, which would put both boxes back to their least values.
        const QSignalBlocker block(d->m_initiatorShares);
        // 99 initiator shares and the 2 bail shares set by the click make 101, one more than the
        // 100 shares. The blocker ends with this branch, before OK is clicked.
        d->m_initiatorShares->setText(QStringLiteral("99"));
    } else if (setup == QLatin1String("fix")) {
        d->m_fixedPartnersButton->click();
        QVERIFY(d->m_partnerNames->isEnabled());
    } else if (setup.startsWith(QLatin1String("pwd:"))) {
        // The colon separates the fields, so a password in the table can't contain one.
        const QStringList parts = setup.split(u':');
        d->m_passwordButton->click();
        QVERIFY(d->m_password->isEnabled() && d->m_passwordAgain->isEnabled());
        d->m_password->setText(parts.at(1));
        d->m_passwordAgain->setText(parts.at(2));
    } else if (setup == QLatin1String("nolic")) {
        d->m_agreementCheck->setChecked(false);
    }
    d->m_okButton->click();
    if (message.isEmpty()) {
        QVERIFY(m_ui.shown().isEmpty());
        QCOMPARE(d->result(), int(mrOk));
        return;
    }
    QCOMPARE(m_ui.texts(), QStringList {message});
    QCOMPARE(m_ui.shown().first().kind, QStringLiteral("info"));
    QVERIFY(d->isVisible());
    // The focus may arrive after the click has returned, so the check is repeated until it matches
    // or times out. With no focused widget the name counts as empty.
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
}

void TestGroupBuyDialog::partnerMemoKeptUnderAll()
{
    auto d = prepared(100);
    d->m_fixedPartnersButton->click();
    d->m_partnerNames->setPlainText(QStringLiteral("aaa,bbb"));
    d->m_passwordButton->click();
    d->m_password->setText(QStringLiteral("secret1"));
    d->m_everyoneButton->click();
    QVERIFY(!d->m_partnerNames->isEnabled());
    QVERIFY(!d->m_password->isEnabled());
    QCOMPARE(d->m_partnerNames->toPlainText(), QStringLiteral("aaa,bbb"));
    // Choosing everyone disables the boxes but clears nothing, and the settings still carry both
    // texts. A filled partner list or password therefore doesn't mean that the restriction was
    // chosen.
    const GroupBuySettings& s = d->getSetting();
    QCOMPARE(s.allowJoinUserLoginNickName, QStringLiteral("aaa,bbb"));
    QCOMPARE(s.JoinPassword, QStringLiteral("secret1"));
}

void TestGroupBuyDialog::sampleAndAgreement()
{
    auto d = prepared(100);
    QCOMPARE(d->m_sampleList->count(), 6);
    QListWidgetItem* item = d->m_sampleList->item(4);
    d->m_sampleList->show();
    // The signal is emitted directly instead of clicking with the mouse, so the position of the
    // item on screen doesn't matter.
    Q_EMIT d->m_sampleList->itemClicked(item);
    QCOMPARE(d->m_description->toPlainText(), QStringLiteral("快来分钱啊~~"));

    // A separate interaction object, so its list of opened documents holds just what this click
    // caused. The address is recorded there, and the test compares it with the configured one.
    ScriptedUserInteraction ui;
    AppUrlManager urls(ui, m_clock);
    urls.setClientConfig({QStringLiteral("TogetherLic=http://127.0.0.1:9/lic.html")});
    d->setUrlManager(&urls);
    d->m_agreementButton->click();
    QCOMPARE(ui.openedDocuments(), QStringList {QStringLiteral("http://127.0.0.1:9/lic.html")});
}

QTEST_MAIN(TestGroupBuyDialog)
#include "tst_groupbuydialog.moc"
