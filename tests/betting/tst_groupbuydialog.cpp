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
    std::unique_ptr<GroupBuyDialog> prepared(int money);

    ScriptedUserInteraction m_ui;
    UserInfo m_user;
    ManualClock m_clock;
};

void TestGroupBuyDialog::logicRules_data()
{
    QTest::addColumn<int>("money");
    QTest::addColumn<int>("shares");
    QTest::addColumn<int>("commission");
    QTest::addColumn<int>("minPercent");
    QTest::addColumn<int>("minInitiator");
    QTest::addColumn<int>("minBail");
    QTest::addColumn<float>("shareMoney");
    QTest::newRow("commission 0") << 100 << 100 << 0 << 2 << 2 << 2 << 1.0f;
    QTest::newRow("commission 2") << 100 << 100 << 2 << 2 << 2 << 2 << 1.0f;
    QTest::newRow("commission 3") << 100 << 100 << 3 << 5 << 5 << 2 << 1.0f;
    QTest::newRow("commission 4") << 100 << 100 << 4 << 10 << 10 << 2 << 1.0f;
    QTest::newRow("commission 5") << 100 << 100 << 5 << 30 << 30 << 2 << 1.0f;
    QTest::newRow("commission 6") << 100 << 100 << 6 << 40 << 40 << 2 << 1.0f;
    QTest::newRow("commission 7") << 100 << 100 << 7 << 0 << 0 << 2 << 1.0f;
    QTest::newRow("one share") << 2 << 1 << 6 << 40 << 1 << 1 << 2.0f;
    QTest::newRow("30 shares") << 100 << 30 << 2 << 2 << 1 << 1 << 3.34f;
    QTest::newRow("51 shares rounds up") << 102 << 51 << 3 << 5 << 3 << 2 << 2.0f;
    QTest::newRow("150 shares") << 300 << 150 << 4 << 10 << 15 << 3 << 2.0f;
    QTest::newRow("no shares") << 100 << 0 << 2 << 2 << 0 << 0 << 0.0f;
}

void TestGroupBuyDialog::logicRules()
{
    QFETCH(int, money);
    QFETCH(int, shares);
    QFETCH(int, commission);
    QFETCH(int, minPercent);
    QFETCH(int, minInitiator);
    QFETCH(int, minBail);
    QFETCH(float, shareMoney);
    GroupBuyRules logic;
    QCOMPARE(logic.Shares, 1);
    QCOMPARE(logic.CommisionPercent, 4);
    int changes = 0;
    logic.onChanged = [&](GroupBuyRules& sender) {
        QCOMPARE(&sender, &logic);
        ++changes;
    };
    logic.Money = money;
    logic.Shares = shares;
    logic.CommisionPercent = commission;
    logic.recalculate();
    QCOMPARE(changes, 1);
    QCOMPARE(logic.minInitiatorPercent(), minPercent);
    QCOMPARE(logic.MinInitiatorShares, minInitiator);
    QCOMPARE(logic.MinBailShares, minBail);
    QCOMPARE(logic.shareMoney(), shareMoney);
}

void TestGroupBuyDialog::numberEdit()
{
    NumberEdit edit;
    edit.setText(QStringLiteral("abc"));
    QCOMPARE(edit.value(), 0);
    edit.MinValue = 3;
    edit.MaxValue = 9;
    QCOMPARE(edit.value(), 3);
    edit.setValue(20);
    QCOMPARE(edit.text(), QStringLiteral("9"));
    edit.setText(QStringLiteral("1"));
    QCOMPARE(edit.value(), 1); // reading does not clamp
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&edit, &out);
    QCOMPARE(edit.text(), QStringLiteral("3"));
    // Equal bounds mean none.
    edit.MinValue = 0;
    edit.MaxValue = 0;
    edit.setValue(-5);
    QCOMPARE(edit.value(), -5);
}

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
    m_user.user.AmountFund = 1000;
    m_user.user.FrozenFund = 12.5;
    auto d = prepared(100);
    QCOMPARE(d->windowTitle(), QStringLiteral("发起合买"));
    QCOMPARE(d->lblTitle->text(), QStringLiteral("创建合买方案,让大家一起分享您的分析结果和中奖的喜悦!"));
    QCOMPARE(d->edtCreator->text(), QStringLiteral("老王"));
    QCOMPARE(d->edtPrjMoney->text(), QStringLiteral("100元"));
    QCOMPARE(d->edtCanUseMoney->text(), QStringLiteral("987.5"));
    QCOMPARE(d->SpnedtShares->value(), 100);
    QCOMPARE(d->edtShareMoney->text(), QStringLiteral("1.00 元"));
    QCOMPARE(d->spnEdtCommisionPercent->value(), 2);
    QCOMPARE(d->speInitiatorShares->value(), 2);
    QCOMPARE(d->lblInitiatorMoney->text(), QStringLiteral("本单认购总金额 ￥ 2.00 元"));
    QVERIFY(d->rdobtnBail->isEnabled());
    QVERIFY(!d->spnedtBailShares->isEnabled());
    QCOMPARE(d->lblBailMoney->text(), QStringLiteral("保底金额:0.00元"));

    d->rdobtnBail->click();
    QVERIFY(d->spnedtBailShares->isEnabled());
    QCOMPARE(d->spnedtBailShares->value(), 2);
    QCOMPARE(d->lblBailMoney->text(), QStringLiteral("保底金额:2.00元"));
    QCOMPARE(d->spnedtBailShares->MaxValue, 98);
    QCOMPARE(d->speInitiatorShares->MaxValue, 98);
    QCOMPARE(d->lblInitiatorMoney->text(), QStringLiteral("本单认购总金额 ￥ 4.00 元"));

    // A share count above the scheme money comes back into range when the box is left.
    d->SpnedtShares->setText(QStringLiteral("500"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d->SpnedtShares, &out);
    QCOMPARE(d->SpnedtShares->value(), 100);

    const GroupBuySettings& s = d->getSetting();
    QCOMPARE(s.Money, qint64(10000));
    QCOMPARE(s.shareMoney, qint64(100));
    QVERIFY(s.IsBail);
    QCOMPARE(s.BailShares, 2);
    QCOMPARE(s.BailMoney, qint64(200));
    QCOMPARE(s.InitiatorShares, 2);
    QCOMPARE(s.InitiatorMoney, qint64(200));
    QCOMPARE(s.CommisionPercent, qint64(2));
    QCOMPARE(s.Description, QStringLiteral("跟单中大奖！"));
    QVERIFY(!s.IsAdvanced);
    QVERIFY(s.Title.isEmpty());
}

void TestGroupBuyDialog::commissionSix()
{
    auto d = prepared(100);
    d->spnEdtCommisionPercent->setText(QStringLiteral("6"));
    QCOMPARE(d->speInitiatorShares->value(), 40);
    QCOMPARE(d->speInitiatorShares->MinValue, 40);
    QCOMPARE(d->lblInitiatorMoney->text(), QStringLiteral("本单认购总金额 ￥ 40.00 元"));
    // A typed commission above 6 is brought back once the box is left.
    d->spnEdtCommisionPercent->setText(QStringLiteral("9"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(d->spnEdtCommisionPercent, &out);
    QCOMPARE(d->spnEdtCommisionPercent->value(), 6);
}

void TestGroupBuyDialog::oneShare()
{
    auto d = prepared(2);
    d->rdobtnBail->click();
    d->SpnedtShares->setText(QStringLiteral("1"));
    QCOMPARE(d->speInitiatorShares->value(), 1);
    QVERIFY(!d->rdobtnBail->isEnabled());
    QVERIFY(!d->rdobtnNoBail->isEnabled());
    QVERIFY(d->rdobtnNoBail->isChecked());
    QVERIFY(!d->spnedtBailShares->isEnabled());
    QCOMPARE(d->edtShareMoney->text(), QStringLiteral("2.00 元"));
}

void TestGroupBuyDialog::thirtyShares()
{
    auto d = prepared(100);
    d->SpnedtShares->setText(QStringLiteral("30"));
    QCOMPARE(d->edtShareMoney->text(), QStringLiteral("3.34 元"));
    const GroupBuySettings& s = d->getSetting();
    QCOMPARE(s.shareMoney, qint64(334));
    QCOMPARE(s.Money, qint64(10000));
    QCOMPARE(s.Shares, qint64(30));
    QCOMPARE(s.InitiatorShares, 1);
    QCOMPARE(s.InitiatorMoney, qint64(334));
}

void TestGroupBuyDialog::tooCheapShares()
{
    auto d = prepared(10);
    const QString before = d->edtShareMoney->text();
    // Twenty shares of ten yuan would cost 0.50 each: nothing is recomputed.
    d->SpnedtShares->setText(QStringLiteral("20"));
    QCOMPARE(d->edtShareMoney->text(), before);
    // No shares at all would divide by zero.
    d->SpnedtShares->setText(QStringLiteral("0"));
    QCOMPARE(d->edtShareMoney->text(), before);
}

void TestGroupBuyDialog::checks_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");
    QTest::newRow("ok") << ""
                        << ""
                        << "";
    QTest::newRow("description") << "nodesc"
                                 << "方案和过滤描述不能为空并且不能含有空格"
                                 << "mmoDescription";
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
    QTest::newRow("password 10 any characters") << "pwd:#$%^&*() !:#$%^&*() !"
                                                << ""
                                                << "";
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
    m_ui.clear();
    auto d = prepared(100);
    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    d->activateWindow();
    if (setup == QLatin1String("nodesc")) {
        d->mmoDescription->clear();
    } else if (setup == QLatin1String("sum")) {
        d->rdobtnBail->click();
        // Typed without the change handler, which would put both boxes back to their least values.
        const QSignalBlocker block(d->speInitiatorShares);
        d->speInitiatorShares->setText(QStringLiteral("99"));
    } else if (setup == QLatin1String("fix")) {
        d->rdoBtnFix->click();
        QVERIFY(d->mmoJoinUserName->isEnabled());
    } else if (setup.startsWith(QLatin1String("pwd:"))) {
        const QStringList parts = setup.split(u':');
        d->rdobtnPwd->click();
        QVERIFY(d->edtpwd1->isEnabled() && d->edtpwd2->isEnabled());
        d->edtpwd1->setText(parts.at(1));
        d->edtpwd2->setText(parts.at(2));
    } else if (setup == QLatin1String("nolic")) {
        d->chkLic->setChecked(false);
    }
    d->BtnOk->click();
    if (message.isEmpty()) {
        QVERIFY(m_ui.shown().isEmpty());
        QCOMPARE(d->result(), int(mrOk));
        return;
    }
    QCOMPARE(m_ui.texts(), QStringList {message});
    QCOMPARE(m_ui.shown().first().kind, QStringLiteral("info"));
    QVERIFY(d->isVisible());
    QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), focus);
}

void TestGroupBuyDialog::partnerMemoKeptUnderAll()
{
    auto d = prepared(100);
    d->rdoBtnFix->click();
    d->mmoJoinUserName->setPlainText(QStringLiteral("aaa,bbb"));
    d->rdobtnPwd->click();
    d->edtpwd1->setText(QStringLiteral("secret1"));
    d->rdobtnall->click();
    QVERIFY(!d->mmoJoinUserName->isEnabled());
    QVERIFY(!d->edtpwd1->isEnabled());
    QCOMPARE(d->mmoJoinUserName->toPlainText(), QStringLiteral("aaa,bbb"));
    const GroupBuySettings& s = d->getSetting();
    QCOMPARE(s.allowJoinUserLoginNickName, QStringLiteral("aaa,bbb"));
    QCOMPARE(s.JoinPassword, QStringLiteral("secret1"));
}

void TestGroupBuyDialog::sampleAndAgreement()
{
    auto d = prepared(100);
    QCOMPARE(d->lstSampleCon->count(), 6);
    QListWidgetItem* item = d->lstSampleCon->item(4);
    d->lstSampleCon->show();
    Q_EMIT d->lstSampleCon->itemClicked(item);
    QCOMPARE(d->mmoDescription->toPlainText(), QStringLiteral("快来分钱啊~~"));

    ScriptedUserInteraction ui;
    AppUrlManager urls(ui, m_clock);
    urls.setClientConfig({QStringLiteral("TogetherLic=http://127.0.0.1:9/lic.html")});
    d->setUrlManager(&urls);
    d->spbLic->click();
    QCOMPARE(ui.openedDocuments(), QStringList {QStringLiteral("http://127.0.0.1:9/lic.html")});
}

QTEST_MAIN(TestGroupBuyDialog)
#include "tst_groupbuydialog.moc"
