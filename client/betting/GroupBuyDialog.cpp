/*
 * Derives the limits of a group buy from the scheme money, the share count and the commission, and
 * runs the form in which the initiator sets them. The opener calls the setters, then prepare,
 * which loads the money and hooks logicChanged to the rules. From then on a change of shares,
 * commission or bail choice goes through recalcLogic to the rules, whose callback writes bounds,
 * minimums and money texts back into the form. Those writes can fire valueChanged again at once;
 * the chain settles because an unchanged text emits nothing. OK closes the dialog only when
 * checkSettings passes, while getSetting collects the values without checking them.
 */
#include "GroupBuyDialog.h"

#include "AppUrlManager.h"
#include "ClientFacade.h"
#include "IUserInteraction.h"
#include "Money.h"
#include "SoftKeyboard.h"
#include "TogetherRules.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cmath>

int GroupBuyRules::minInitiatorPercent() const
{
    return kivo::minInitiatorPercent(commissionPercent);
}

qint64 GroupBuyRules::shareMoneyFen() const
{
    // No shares would divide by zero; a share of no money stops the dialog's recalculation instead.
    if (shares <= 0)
        return 0;
    const qint64 fen = static_cast<qint64>(money) * 100;
    // Adding shares - 1 before the division rounds up: 100 yuan in 3 shares is (10000 + 2) / 3 =
    // 3334 fen, so all shares together (10002 fen) can come to more than the scheme money. Integer
    // division cuts towards zero, which already is rounding up for a negative amount, hence the
    // second form.
    return fen > 0 ? (fen + shares - 1) / shares : -((-fen) / shares);
}

void GroupBuyRules::recalculate()
{
    // A single share belongs to the initiator even when the commission is outside the table and
    // the percentage is 0. Otherwise the percentage is rounded up to whole shares: commission 4
    // asks for 10 percent, so 55 shares give 550 / 100 = 5.5, that is 6.
    if (shares == 1)
        minInitiatorShares = 1;
    else
        minInitiatorShares = static_cast<int>(std::ceil(static_cast<double>(minInitiatorPercent() * shares) / 100.0));
    // ceil(shares × 0.02) in whole numbers, so that 100 shares give exactly 2.
    minBailShares = shares > 0 ? static_cast<int>((static_cast<qint64>(shares) * 2 + 99) / 100) : 0;
    // Called last, so the handler finds both minimums up to date. It runs inside this call and may
    // lead to a nested recalculate.
    if (onChanged)
        onChanged(*this);
}

// ---------------------------------------------------------------------------------------------------------

NumberEdit::NumberEdit(QWidget* parent)
    : QLineEdit(parent)
{
    setText(QStringLiteral("0"));
    connect(this, &QLineEdit::textChanged, this, [this] { Q_EMIT valueChanged(); });
}

NumberEdit::~NumberEdit() = default;

int NumberEdit::value() const
{
    bool ok = false;
    // The number is read as typed, without clamping: with an upper bound of 100 a typed 500 reads
    // as 500 until the box loses the focus. Text too large for an int counts as no integer and
    // gives minValue.
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : minValue;
}

int NumberEdit::clamp(int value) const
{
    // Equal bounds mean no bounds, which is also the state of a new box with 0 and 0.
    if (minValue == maxValue)
        return value;
    // std::clamp needs its lower bound not above the upper one. The bounds are plain fields
    // assigned one at a time from computed values, so they are put in order here.
    return std::clamp(value, std::min(minValue, maxValue), std::max(minValue, maxValue));
}

void NumberEdit::setValue(int value)
{
    // Emits valueChanged before returning, but only if the text really changes. Set the bounds
    // first, since clamping uses the ones in force at this moment.
    setText(QString::number(clamp(value)));
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // The base class handles the event first; then the text is replaced by the clamped number, so
    // an empty or non-numeric box turns into its minimum.
    setValue(value());
}

// ---------------------------------------------------------------------------------------------------------

QStringList GroupBuyDialog::sampleDescriptions()
{
    return {QStringLiteral("跟单中大奖！"),         QStringLiteral("小奖不断，细水长流。"),
            QStringLiteral("发发发，中中中！！！"), QStringLiteral("中！就那么简单。"),
            QStringLiteral("快来分钱啊~~"),         QStringLiteral("好单，深入分析，快跟！")};
}

GroupBuyDialog::GroupBuyDialog(QWidget* owner)
    : ProductDialog(owner)
    , m_logic(std::make_unique<GroupBuyRules>())
    , m_setting(std::make_unique<GroupBuySettings>())
{
    setObjectName(QStringLiteral("frmCreateTogether"));
    setWindowTitle(QStringLiteral("发起合买"));
    m_titleLabel->setText(QStringLiteral("创建合买方案,让大家一起分享您的分析结果和中奖的喜悦!"));
    m_titleLabel->setStyleSheet(QStringLiteral("color: red;"));
    buildForm();
    // OK closes only after the checks pass.
    setModalResult(m_okButton, mrNone);
    connect(m_okButton, &QPushButton::clicked, this, &GroupBuyDialog::onOkClicked);
}

// Defined here because the unique_ptr members need the complete GroupBuySettings to delete it, and
// the header only declares that class.
GroupBuyDialog::~GroupBuyDialog() = default;

void GroupBuyDialog::buildForm()
{
    auto* grid = new QGridLayout(clientArea());
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
    // Counts the grid rows: the last widget added to a row advances it with row++, so a new field
    // must be added before that widget or start a row of its own.
    int row = 0;
    auto label = [this](const QString& text) {
        auto* l = new QLabel(text, clientArea());
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto note = [this](const QString& text) {
        auto* l = new QLabel(text, clientArea());
        l->setWordWrap(true);
        l->setStyleSheet(QStringLiteral("color: #666666;"));
        return l;
    };
    auto readOnly = [this](const QString& name) {
        auto* e = new QLineEdit(clientArea());
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    auto numberEdit = [this](const QString& name) {
        auto* e = new NumberEdit(clientArea());
        e->setObjectName(name);
        e->setMaximumWidth(80);
        return e;
    };

    m_creator = readOnly(QStringLiteral("edtCreator"));
    grid->addWidget(label(QStringLiteral("方案发起人:")), row, 0);
    grid->addWidget(m_creator, row++, 1, 1, 3);

    m_description = new QPlainTextEdit(QStringLiteral("跟单中大奖！"), clientArea());
    m_description->setObjectName(QStringLiteral("mmoDescription"));
    m_description->setFixedHeight(48);
    m_sampleList = new QListWidget(clientArea());
    m_sampleList->setObjectName(QStringLiteral("lstSampleCon"));
    m_sampleList->addItems(sampleDescriptions());
    m_sampleList->setFixedHeight(48);
    // A click on a sample replaces the whole description, including text the user typed.
    connect(m_sampleList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_description->setPlainText(item->text()); });
    grid->addWidget(label(QStringLiteral("方案描述:")), row, 0);
    grid->addWidget(m_description, row, 1);
    grid->addWidget(m_sampleList, row++, 2, 1, 2);

    m_schemeMoneyEdit = readOnly(QStringLiteral("edtPrjMoney"));
    grid->addWidget(label(QStringLiteral("方案金额:")), row, 0);
    grid->addWidget(m_schemeMoneyEdit, row, 1);
    m_shares = numberEdit(QStringLiteral("SpnedtShares"));
    grid->addWidget(label(QStringLiteral("方案份数:")), row, 2);
    grid->addWidget(m_shares, row++, 3);

    m_shareMoneyEdit = readOnly(QStringLiteral("edtShareMoney"));
    grid->addWidget(label(QStringLiteral("每份金额 ￥:")), row, 0);
    grid->addWidget(m_shareMoneyEdit, row, 1);
    m_commission = numberEdit(QStringLiteral("spnEdtCommisionPercent"));
    auto* commission = new QHBoxLayout;
    commission->addWidget(m_commission);
    commission->addWidget(new QLabel(QStringLiteral("%"), clientArea()));
    commission->addStretch(1);
    grid->addWidget(label(QStringLiteral("发起人佣金比例:")), row, 2);
    grid->addLayout(commission, row++, 3);

    m_noBailButton = new QRadioButton(QStringLiteral("不保底"), clientArea());
    m_noBailButton->setObjectName(QStringLiteral("rdobtnNoBail"));
    m_noBailButton->setChecked(true);
    m_bailButton = new QRadioButton(QStringLiteral("保底"), clientArea());
    m_bailButton->setObjectName(QStringLiteral("rdobtnBail"));
    // All radio buttons of the form share one parent, and Qt makes ungrouped ones under a parent
    // exclusive together. Without the two groups, picking a partner option would uncheck the bail
    // choice.
    auto* bailGroup = new QButtonGroup(this);
    bailGroup->addButton(m_noBailButton);
    bailGroup->addButton(m_bailButton);
    auto* bail = new QHBoxLayout;
    bail->addWidget(m_noBailButton);
    bail->addWidget(m_bailButton);
    bail->addStretch(1);
    grid->addWidget(label(QStringLiteral("是否保底:")), row, 0);
    grid->addLayout(bail, row, 1);
    m_bailShares = numberEdit(QStringLiteral("spnedtBailShares"));
    m_bailShares->setEnabled(false);
    grid->addWidget(label(QStringLiteral("保底份数:")), row, 2);
    grid->addWidget(m_bailShares, row++, 3);
    m_bailMoneyLabel = new QLabel(QStringLiteral("保底金额:0元"), clientArea());
    m_bailMoneyLabel->setObjectName(QStringLiteral("lblBailMoney"));
    grid->addWidget(m_bailMoneyLabel, row++, 3);

    m_everyoneButton = new QRadioButton(QStringLiteral("所有人"), clientArea());
    m_everyoneButton->setObjectName(QStringLiteral("rdobtnall"));
    m_everyoneButton->setChecked(true);
    m_fixedPartnersButton = new QRadioButton(QStringLiteral("固定伙伴"), clientArea());
    m_fixedPartnersButton->setObjectName(QStringLiteral("rdoBtnFix"));
    m_passwordButton = new QRadioButton(QStringLiteral("设置参与密码"), clientArea());
    m_passwordButton->setObjectName(QStringLiteral("rdobtnPwd"));
    auto* partnerGroup = new QButtonGroup(this);
    partnerGroup->addButton(m_everyoneButton);
    partnerGroup->addButton(m_fixedPartnersButton);
    partnerGroup->addButton(m_passwordButton);
    auto* partners = new QHBoxLayout;
    partners->addWidget(m_everyoneButton);
    partners->addWidget(m_fixedPartnersButton);
    partners->addWidget(m_passwordButton);
    partners->addStretch(1);
    grid->addWidget(label(QStringLiteral("合买伙伴:")), row, 0);
    grid->addLayout(partners, row++, 1, 1, 3);

    m_partnerNames = new QPlainTextEdit(clientArea());
    m_partnerNames->setObjectName(QStringLiteral("mmoJoinUserName"));
    m_partnerNames->setFixedHeight(40);
    m_partnerNames->setEnabled(false);
    grid->addWidget(m_partnerNames, row++, 1, 1, 3);
    grid->addWidget(note(QStringLiteral("【注】请输入限定伙伴昵称,格式是:aaa,bbb,ccc ")), row++, 1, 1, 3);

    m_password = new QLineEdit(clientArea());
    m_password->setObjectName(QStringLiteral("edtpwd1"));
    m_passwordAgain = new QLineEdit(clientArea());
    m_passwordAgain->setObjectName(QStringLiteral("edtpwd2"));
    for (QLineEdit* pwd : {m_password, m_passwordAgain}) {
        pwd->setEchoMode(QLineEdit::Password);
        pwd->setEnabled(false);
    }
    grid->addWidget(m_password, row, 1);
    grid->addWidget(label(QStringLiteral("确认密码:")), row, 2);
    grid->addWidget(m_passwordAgain, row++, 3);
    grid->addWidget(note(QStringLiteral("【注】请输入6-10位数字或字母密码,用户必须输入此密码才能参与本方案")), row++, 1,
                    1, 3);

    m_availableMoney = readOnly(QStringLiteral("edtCanUseMoney"));
    grid->addWidget(label(QStringLiteral("您的当前活动资金:")), row, 0);
    grid->addWidget(m_availableMoney, row, 1);
    m_initiatorShares = numberEdit(QStringLiteral("speInitiatorShares"));
    grid->addWidget(label(QStringLiteral("您想认购的份数:")), row, 2);
    grid->addWidget(m_initiatorShares, row++, 3);
    m_initiatorMoneyLabel = new QLabel(QStringLiteral("本单认购总金额 ￥ 0 元 "), clientArea());
    m_initiatorMoneyLabel->setObjectName(QStringLiteral("lblInitiatorMoney"));
    grid->addWidget(m_initiatorMoneyLabel, row++, 1, 1, 3);

    m_agreementCheck = new QCheckBox(QStringLiteral("我遵守《用户合买代购协议》"), clientArea());
    m_agreementCheck->setObjectName(QStringLiteral("chkLic"));
    m_agreementCheck->setChecked(true);
    m_agreementButton = new QPushButton(QStringLiteral("阅读《用户合买代购协议》 "), clientArea());
    m_agreementButton->setObjectName(QStringLiteral("spbLic"));
    m_agreementButton->setFlat(true);
    m_agreementButton->setCursor(Qt::PointingHandCursor);
    m_agreementButton->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    grid->addWidget(m_agreementCheck, row, 1);
    grid->addWidget(m_agreementButton, row++, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    // row now is the first unused row; it takes the spare height, so the fields stay together at
    // the top.
    grid->setRowStretch(row, 1);

    // The radio buttons are connected by clicked, which setChecked does not emit, so logicChanged
    // can switch the bail choice without starting another recalculation.
    connect(m_shares, &NumberEdit::valueChanged, this, &GroupBuyDialog::recalcLogic);
    connect(m_commission, &NumberEdit::valueChanged, this, &GroupBuyDialog::recalcLogic);
    connect(m_noBailButton, &QRadioButton::clicked, this, &GroupBuyDialog::recalcLogic);
    connect(m_bailButton, &QRadioButton::clicked, this, &GroupBuyDialog::recalcLogic);
    // These two boxes refresh only the money texts. Sent through recalcLogic, each typed digit
    // would be overwritten, since logicChanged sets both boxes back to their minimum.
    connect(m_bailShares, &NumberEdit::valueChanged, this, &GroupBuyDialog::updateMoneyLabels);
    connect(m_initiatorShares, &NumberEdit::valueChanged, this, &GroupBuyDialog::updateMoneyLabels);
    for (QRadioButton* b : {m_everyoneButton, m_fixedPartnersButton, m_passwordButton})
        connect(b, &QRadioButton::clicked, this, &GroupBuyDialog::onPartnerClicked);
    // m_urls is looked up at the click, so it may be set after construction; without it the button
    // does nothing.
    connect(m_agreementButton, &QPushButton::clicked, this, [this] {
        if (m_urls)
            m_urls->openTogetherAgreement();
    });
    resize(560, 600);
}

void GroupBuyDialog::prepare()
{
    // Without a session user the creator and the available money stay as they are. The money shown
    // is the fund less its frozen part.
    if (m_user) {
        m_creator->setText(m_user->login.NickName);
        m_availableMoney->setText(
            kivo::shortFenText(kivo::yuanToFen(m_user->user.AmountFund) - kivo::yuanToFen(m_user->user.FrozenFund)));
    }
    m_schemeMoneyEdit->setText(QString::number(m_schemeMoney) + QStringLiteral("元"));
    m_commission->setValue(2);
    // The bounds precede the value because setValue clamps to them. The start value is one share
    // per yuan, so each share costs 100 fen, the least that logicChanged accepts.
    m_shares->maxValue = m_schemeMoney;
    m_shares->minValue = 1;
    m_shares->setValue(m_schemeMoney);
    m_logic->money = m_schemeMoney;
    m_logic->onChanged = [this](GroupBuyRules&) { logicChanged(); };
    // On the first call the setValue calls above ran the rules with no handler set and the money
    // still 0. This call, with both in place, is the one that fills the form.
    recalcLogic();
}

void GroupBuyDialog::recalcLogic()
{
    // Takes the numbers as typed, so the rules can see values out of bounds, such as 0 shares
    // while the box is being edited.
    m_logic->commissionPercent = m_commission->value();
    m_logic->shares = m_shares->value();
    m_logic->recalculate();
}

void GroupBuyDialog::logicChanged()
{
    const qint64 shareFen = m_logic->shareMoneyFen();
    // A share under 1 yuan leaves the form as it was: 100 yuan in 150 shares gives 67 fen, and no
    // shares give 0. This lets the user pass through such counts while typing.
    if (shareFen < 100)
        return;
    // A single share goes to the initiator, so nothing is left to bail and the choice falls back
    // to no bail.
    const bool bailChoice = m_logic->shares > 1;
    m_noBailButton->setEnabled(bailChoice);
    m_bailButton->setEnabled(bailChoice);
    if (!bailChoice)
        m_noBailButton->setChecked(true);

    const bool bail = bailChoice && m_bailButton->isChecked();
    m_bailShares->setEnabled(bail);
    // The bail may take what the initiator's minimum leaves. With 100 shares and commission 4 the
    // initiator needs 10, so the bail runs from 2 to 90. Every recalculation puts it back to the
    // minimum, dropping a larger number the user entered.
    if (bail) {
        m_bailShares->minValue = m_logic->minBailShares;
        m_bailShares->maxValue = m_logic->shares - m_logic->minInitiatorShares;
        m_bailShares->setValue(m_logic->minBailShares);
    } else {
        // Equal bounds switch clamping off in NumberEdit, so the 0 comes from the value set here
        // and not from the bounds.
        m_bailShares->minValue = 0;
        m_bailShares->maxValue = 0;
        m_bailShares->setValue(0);
    }

    m_commission->minValue = 0;
    m_commission->maxValue = 6;
    // While the user types in this box it is not rewritten; leaving it clamps the number. When it
    // is rewritten here to a different text, for example 9 to 6, recalcLogic runs nested, and the
    // lines below then read the newer minimums from m_logic.
    if (!m_commission->hasFocus())
        m_commission->setValue(m_logic->commissionPercent);

    // Must follow the bail block, because the upper bound uses the bail shares just set: 100
    // shares with a bail of 2 allow the initiator 98.
    m_initiatorShares->maxValue = m_shares->value() - m_bailShares->value();
    m_initiatorShares->minValue = m_logic->minInitiatorShares;
    m_initiatorShares->setValue(m_logic->minInitiatorShares);

    m_shareMoneyEdit->setText(QStringLiteral("%1 元").arg(kivo::groupedFenText(shareFen)));
    // Needed although the boxes refresh the labels themselves: if both numbers stay the same while
    // the price per share changes, no signal is sent.
    updateMoneyLabels();
}

void GroupBuyDialog::updateMoneyLabels()
{
    const qint64 shareFen = m_logic->shareMoneyFen();
    const qint64 bailShares = m_bailShares->value();
    const qint64 initiatorShares = m_initiatorShares->value();
    // The share counts are held as qint64, so the products are computed in 64 bits.
    m_bailMoneyLabel->setText(QStringLiteral("保底金额:%1元").arg(kivo::groupedFenText(bailShares * shareFen)));
    // The total covers the bail as well: at 10 yuan per share, 10 own shares and 2 bail shares
    // show 120 yuan.
    m_initiatorMoneyLabel->setText(QStringLiteral("本单认购总金额 ￥ %1 元")
                                       .arg(kivo::groupedFenText(initiatorShares * shareFen + bailShares * shareFen)));
    // The upper bounds are not adjusted while these boxes are edited, so the sum is tested here.
    // With 100 shares and commission 4, a bail of 50 and 60 own shares fall back to 2 and 10. Each
    // setValue that changes a text calls this method again, which corrects the labels.
    if (bailShares + initiatorShares > m_shares->value()) {
        m_bailShares->setValue(m_bailShares->minValue);
        m_initiatorShares->setValue(m_initiatorShares->minValue);
    }
}

void GroupBuyDialog::onPartnerClicked()
{
    // Only the fields of the checked option can be edited; text in the others is kept, not
    // cleared.
    m_partnerNames->setEnabled(m_fixedPartnersButton->isChecked());
    m_password->setEnabled(m_passwordButton->isChecked());
    m_passwordAgain->setEnabled(m_passwordButton->isChecked());
}

GroupBuySettings& GroupBuyDialog::getSetting()
{
    // The record belongs to the dialog: the returned reference ends with it, and a further call
    // overwrites the same record.
    GroupBuySettings& s = *m_setting;
    s.Description = m_description->toPlainText();
    s.Money = static_cast<qint64>(m_schemeMoney) * 100;
    s.Shares = m_shares->value();
    s.shareMoney = m_logic->shareMoneyFen();
    s.IsBail = m_bailButton->isChecked();
    s.BailShares = m_bailShares->value();
    // Uses the price per share rounded up to the fen, as the labels do, so the amounts match what
    // the user saw.
    s.BailMoney = s.BailShares * s.shareMoney;
    s.CommisionPercent = m_commission->value();
    s.InitiatorShares = m_initiatorShares->value();
    s.InitiatorMoney = s.InitiatorShares * s.shareMoney;
    s.allowJoinUserLoginNickName = m_partnerNames->toPlainText();
    s.JoinPassword = m_password->text();
    s.IsAdvanced = false;
    return s;
}

void GroupBuyDialog::failCheck(QWidget* field, const QString& message)
{
    // Focus and beep point out the field even when no user interaction was set and the message is
    // not shown.
    field->setFocus();
    QApplication::beep();
    if (m_ui)
        showInfo(*m_ui, message);
}

// Returns at the first failing check, so a form with several faults reports one for each click on
// OK. It changes no values itself.
bool GroupBuyDialog::checkSettings()
{
    const int shares = m_shares->value();
    const int bailShares = m_bailShares->value();
    const int initiatorShares = m_initiatorShares->value();
    if (m_description->toPlainText().isEmpty()) {
        failCheck(m_description, QStringLiteral("方案和过滤描述不能为空并且不能含有空格"));
        return false;
    }
    if (bailShares < 0) {
        failCheck(m_bailShares, QStringLiteral("认购份数不能小于零"));
        return false;
    }
    if (initiatorShares + bailShares > shares) {
        failCheck(m_bailShares, QStringLiteral("认购份数与保底份数之和不得大于方案份数!"));
        return false;
    }
    if (initiatorShares > shares) {
        failCheck(m_initiatorShares, QStringLiteral("认购份数不得大于方案份数!"));
        return false;
    }
    if (bailShares > shares) {
        failCheck(m_bailShares, QStringLiteral("保底份数不得大于方案份数!"));
        return false;
    }
    if (m_fixedPartnersButton->isChecked() && m_partnerNames->toPlainText().isEmpty()) {
        failCheck(m_partnerNames, QStringLiteral("请输入固定伙伴的用户名!"));
        return false;
    }
    if (m_passwordButton->isChecked()) {
        const qsizetype length = m_password->text().size();
        // Both limits are included: 6 and 10 characters pass.
        if (length < 6 || length > 10) {
            failCheck(m_password, QStringLiteral("合买密码必须为6-10位数字或字母密码!"));
            return false;
        }
        if (m_password->text() != m_passwordAgain->text()) {
            failCheck(m_password, QStringLiteral("两次输入的密码不一致,重新输入!"));
            return false;
        }
    }
    if (!m_agreementCheck->isChecked()) {
        failCheck(m_agreementCheck, QStringLiteral("请您选择《用户合买代购协议》"));
        return false;
    }
    return true;
}

void GroupBuyDialog::onOkClicked()
{
    if (checkSettings())
        done(mrOk);
}
