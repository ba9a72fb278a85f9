#include "GroupBuyDialog.h"

#include "AppUrlManager.h"
#include "ClientFacade.h"
#include "IUserInteraction.h"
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
    return kivo::minInitiatorPercent(CommisionPercent);
}

float GroupBuyRules::shareMoney() const
{
    // No shares would divide by zero; a share of no money stops the dialog's recalculation instead.
    if (Shares <= 0)
        return 0.0f;
    const qint64 fen = static_cast<qint64>(Money) * 100;
    const qint64 perShare = fen > 0 ? (fen + Shares - 1) / Shares : -((-fen) / Shares);
    return static_cast<float>(perShare) / 100.0f;
}

void GroupBuyRules::recalculate()
{
    if (Shares == 1)
        MinInitiatorShares = 1;
    else
        MinInitiatorShares = static_cast<int>(std::ceil(static_cast<double>(minInitiatorPercent() * Shares) / 100.0));
    // ceil(Shares × 0.02) in whole numbers, so that 100 shares give exactly 2.
    MinBailShares = Shares > 0 ? static_cast<int>((static_cast<qint64>(Shares) * 2 + 99) / 100) : 0;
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
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : MinValue;
}

int NumberEdit::clamp(int value) const
{
    if (MinValue == MaxValue)
        return value;
    return std::clamp(value, std::min(MinValue, MaxValue), std::max(MinValue, MaxValue));
}

void NumberEdit::setValue(int value)
{
    setText(QString::number(clamp(value)));
}

void NumberEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    setValue(value());
}

// ---------------------------------------------------------------------------------------------------------

QString kivo::formatThousands(double value)
{
    const bool negative = value < 0;
    const QString fixed = QString::number(std::fabs(value), 'f', 2);
    const qsizetype point = fixed.indexOf(u'.');
    QString whole = fixed.left(point);
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, u',');
    return (negative ? QStringLiteral("-") : QString()) + whole + fixed.mid(point);
}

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
    lblTitle->setText(QStringLiteral("创建合买方案,让大家一起分享您的分析结果和中奖的喜悦!"));
    lblTitle->setStyleSheet(QStringLiteral("color: red;"));
    buildForm();
    // OK closes only after the checks pass.
    setModalResult(BtnOk, mrNone);
    connect(BtnOk, &QPushButton::clicked, this, &GroupBuyDialog::okClicked);
}

GroupBuyDialog::~GroupBuyDialog() = default;

void GroupBuyDialog::buildForm()
{
    auto* grid = new QGridLayout(clientArea());
    grid->setContentsMargins(10, 8, 10, 8);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(5);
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

    edtCreator = readOnly(QStringLiteral("edtCreator"));
    grid->addWidget(label(QStringLiteral("方案发起人:")), row, 0);
    grid->addWidget(edtCreator, row++, 1, 1, 3);

    mmoDescription = new QPlainTextEdit(QStringLiteral("跟单中大奖！"), clientArea());
    mmoDescription->setObjectName(QStringLiteral("mmoDescription"));
    mmoDescription->setFixedHeight(48);
    lstSampleCon = new QListWidget(clientArea());
    lstSampleCon->setObjectName(QStringLiteral("lstSampleCon"));
    lstSampleCon->addItems(sampleDescriptions());
    lstSampleCon->setFixedHeight(48);
    connect(lstSampleCon, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { mmoDescription->setPlainText(item->text()); });
    grid->addWidget(label(QStringLiteral("方案描述:")), row, 0);
    grid->addWidget(mmoDescription, row, 1);
    grid->addWidget(lstSampleCon, row++, 2, 1, 2);

    edtPrjMoney = readOnly(QStringLiteral("edtPrjMoney"));
    grid->addWidget(label(QStringLiteral("方案金额:")), row, 0);
    grid->addWidget(edtPrjMoney, row, 1);
    SpnedtShares = numberEdit(QStringLiteral("SpnedtShares"));
    grid->addWidget(label(QStringLiteral("方案份数:")), row, 2);
    grid->addWidget(SpnedtShares, row++, 3);

    edtShareMoney = readOnly(QStringLiteral("edtShareMoney"));
    grid->addWidget(label(QStringLiteral("每份金额 ￥:")), row, 0);
    grid->addWidget(edtShareMoney, row, 1);
    spnEdtCommisionPercent = numberEdit(QStringLiteral("spnEdtCommisionPercent"));
    auto* commission = new QHBoxLayout;
    commission->addWidget(spnEdtCommisionPercent);
    commission->addWidget(new QLabel(QStringLiteral("%"), clientArea()));
    commission->addStretch(1);
    grid->addWidget(label(QStringLiteral("发起人佣金比例:")), row, 2);
    grid->addLayout(commission, row++, 3);

    rdobtnNoBail = new QRadioButton(QStringLiteral("不保底"), clientArea());
    rdobtnNoBail->setObjectName(QStringLiteral("rdobtnNoBail"));
    rdobtnNoBail->setChecked(true);
    rdobtnBail = new QRadioButton(QStringLiteral("保底"), clientArea());
    rdobtnBail->setObjectName(QStringLiteral("rdobtnBail"));
    auto* bailGroup = new QButtonGroup(this);
    bailGroup->addButton(rdobtnNoBail);
    bailGroup->addButton(rdobtnBail);
    auto* bail = new QHBoxLayout;
    bail->addWidget(rdobtnNoBail);
    bail->addWidget(rdobtnBail);
    bail->addStretch(1);
    grid->addWidget(label(QStringLiteral("是否保底:")), row, 0);
    grid->addLayout(bail, row, 1);
    spnedtBailShares = numberEdit(QStringLiteral("spnedtBailShares"));
    spnedtBailShares->setEnabled(false);
    grid->addWidget(label(QStringLiteral("保底份数:")), row, 2);
    grid->addWidget(spnedtBailShares, row++, 3);
    lblBailMoney = new QLabel(QStringLiteral("保底金额:0元"), clientArea());
    lblBailMoney->setObjectName(QStringLiteral("lblBailMoney"));
    grid->addWidget(lblBailMoney, row++, 3);

    rdobtnall = new QRadioButton(QStringLiteral("所有人"), clientArea());
    rdobtnall->setObjectName(QStringLiteral("rdobtnall"));
    rdobtnall->setChecked(true);
    rdoBtnFix = new QRadioButton(QStringLiteral("固定伙伴"), clientArea());
    rdoBtnFix->setObjectName(QStringLiteral("rdoBtnFix"));
    rdobtnPwd = new QRadioButton(QStringLiteral("设置参与密码"), clientArea());
    rdobtnPwd->setObjectName(QStringLiteral("rdobtnPwd"));
    auto* partnerGroup = new QButtonGroup(this);
    partnerGroup->addButton(rdobtnall);
    partnerGroup->addButton(rdoBtnFix);
    partnerGroup->addButton(rdobtnPwd);
    auto* partners = new QHBoxLayout;
    partners->addWidget(rdobtnall);
    partners->addWidget(rdoBtnFix);
    partners->addWidget(rdobtnPwd);
    partners->addStretch(1);
    grid->addWidget(label(QStringLiteral("合买伙伴:")), row, 0);
    grid->addLayout(partners, row++, 1, 1, 3);

    mmoJoinUserName = new QPlainTextEdit(clientArea());
    mmoJoinUserName->setObjectName(QStringLiteral("mmoJoinUserName"));
    mmoJoinUserName->setFixedHeight(40);
    mmoJoinUserName->setEnabled(false);
    grid->addWidget(mmoJoinUserName, row++, 1, 1, 3);
    grid->addWidget(note(QStringLiteral("【注】请输入限定伙伴昵称,格式是:aaa,bbb,ccc ")), row++, 1, 1, 3);

    edtpwd1 = new QLineEdit(clientArea());
    edtpwd1->setObjectName(QStringLiteral("edtpwd1"));
    edtpwd2 = new QLineEdit(clientArea());
    edtpwd2->setObjectName(QStringLiteral("edtpwd2"));
    for (QLineEdit* pwd : {edtpwd1, edtpwd2}) {
        pwd->setEchoMode(QLineEdit::Password);
        pwd->setEnabled(false);
    }
    grid->addWidget(edtpwd1, row, 1);
    grid->addWidget(label(QStringLiteral("确认密码:")), row, 2);
    grid->addWidget(edtpwd2, row++, 3);
    grid->addWidget(note(QStringLiteral("【注】请输入6-10位数字或字母密码,用户必须输入此密码才能参与本方案")), row++, 1,
                    1, 3);

    edtCanUseMoney = readOnly(QStringLiteral("edtCanUseMoney"));
    grid->addWidget(label(QStringLiteral("您的当前活动资金:")), row, 0);
    grid->addWidget(edtCanUseMoney, row, 1);
    speInitiatorShares = numberEdit(QStringLiteral("speInitiatorShares"));
    grid->addWidget(label(QStringLiteral("您想认购的份数:")), row, 2);
    grid->addWidget(speInitiatorShares, row++, 3);
    lblInitiatorMoney = new QLabel(QStringLiteral("本单认购总金额 ￥ 0 元 "), clientArea());
    lblInitiatorMoney->setObjectName(QStringLiteral("lblInitiatorMoney"));
    grid->addWidget(lblInitiatorMoney, row++, 1, 1, 3);

    chkLic = new QCheckBox(QStringLiteral("我遵守《用户合买代购协议》"), clientArea());
    chkLic->setObjectName(QStringLiteral("chkLic"));
    chkLic->setChecked(true);
    spbLic = new QPushButton(QStringLiteral("阅读《用户合买代购协议》 "), clientArea());
    spbLic->setObjectName(QStringLiteral("spbLic"));
    spbLic->setFlat(true);
    spbLic->setCursor(Qt::PointingHandCursor);
    spbLic->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
    grid->addWidget(chkLic, row, 1);
    grid->addWidget(spbLic, row++, 2, 1, 2);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(row, 1);

    connect(SpnedtShares, &NumberEdit::valueChanged, this, &GroupBuyDialog::recalcLogic);
    connect(spnEdtCommisionPercent, &NumberEdit::valueChanged, this, &GroupBuyDialog::recalcLogic);
    connect(rdobtnNoBail, &QRadioButton::clicked, this, &GroupBuyDialog::recalcLogic);
    connect(rdobtnBail, &QRadioButton::clicked, this, &GroupBuyDialog::recalcLogic);
    connect(spnedtBailShares, &NumberEdit::valueChanged, this, &GroupBuyDialog::updateMoneyLabels);
    connect(speInitiatorShares, &NumberEdit::valueChanged, this, &GroupBuyDialog::updateMoneyLabels);
    for (QRadioButton* b : {rdobtnall, rdoBtnFix, rdobtnPwd})
        connect(b, &QRadioButton::clicked, this, &GroupBuyDialog::partnerClicked);
    connect(spbLic, &QPushButton::clicked, this, [this] {
        if (m_urls)
            m_urls->openTogetherAgreement();
    });
    resize(560, 600);
}

void GroupBuyDialog::prepare()
{
    if (m_user) {
        edtCreator->setText(m_user->login.NickName);
        edtCanUseMoney->setText(QString::number(m_user->user.AmountFund - m_user->user.FrozenFund, 'g', 15));
    }
    edtPrjMoney->setText(QString::number(m_schemeMoney) + QStringLiteral("元"));
    spnEdtCommisionPercent->setValue(2);
    SpnedtShares->MaxValue = m_schemeMoney;
    SpnedtShares->MinValue = 1;
    SpnedtShares->setValue(m_schemeMoney);
    m_logic->Money = m_schemeMoney;
    m_logic->onChanged = [this](GroupBuyRules&) { logicChanged(); };
    recalcLogic();
}

void GroupBuyDialog::recalcLogic()
{
    m_logic->CommisionPercent = spnEdtCommisionPercent->value();
    m_logic->Shares = SpnedtShares->value();
    m_logic->recalculate();
}

void GroupBuyDialog::logicChanged()
{
    const float shareMoney = m_logic->shareMoney();
    if (shareMoney < 1.0f)
        return;
    const bool bailChoice = m_logic->Shares > 1;
    rdobtnNoBail->setEnabled(bailChoice);
    rdobtnBail->setEnabled(bailChoice);
    if (!bailChoice)
        rdobtnNoBail->setChecked(true);

    const bool bail = bailChoice && rdobtnBail->isChecked();
    spnedtBailShares->setEnabled(bail);
    if (bail) {
        spnedtBailShares->MinValue = m_logic->MinBailShares;
        spnedtBailShares->MaxValue = m_logic->Shares - m_logic->MinInitiatorShares;
        spnedtBailShares->setValue(m_logic->MinBailShares);
    } else {
        spnedtBailShares->MinValue = 0;
        spnedtBailShares->MaxValue = 0;
        spnedtBailShares->setValue(0);
    }

    spnEdtCommisionPercent->MinValue = 0;
    spnEdtCommisionPercent->MaxValue = 6;
    if (!spnEdtCommisionPercent->hasFocus())
        spnEdtCommisionPercent->setValue(m_logic->CommisionPercent);

    speInitiatorShares->MaxValue = SpnedtShares->value() - spnedtBailShares->value();
    speInitiatorShares->MinValue = m_logic->MinInitiatorShares;
    speInitiatorShares->setValue(m_logic->MinInitiatorShares);

    edtShareMoney->setText(QStringLiteral("%1 元").arg(kivo::formatThousands(static_cast<double>(shareMoney))));
    updateMoneyLabels();
}

void GroupBuyDialog::updateMoneyLabels()
{
    const double shareMoney = static_cast<double>(m_logic->shareMoney());
    const int bailShares = spnedtBailShares->value();
    const int initiatorShares = speInitiatorShares->value();
    lblBailMoney->setText(QStringLiteral("保底金额:%1元").arg(kivo::formatThousands(bailShares * shareMoney)));
    lblInitiatorMoney->setText(QStringLiteral("本单认购总金额 ￥ %1 元")
                                   .arg(kivo::formatThousands(initiatorShares * shareMoney + bailShares * shareMoney)));
    if (bailShares + initiatorShares > SpnedtShares->value()) {
        spnedtBailShares->setValue(spnedtBailShares->MinValue);
        speInitiatorShares->setValue(speInitiatorShares->MinValue);
    }
}

void GroupBuyDialog::partnerClicked()
{
    mmoJoinUserName->setEnabled(rdoBtnFix->isChecked());
    edtpwd1->setEnabled(rdobtnPwd->isChecked());
    edtpwd2->setEnabled(rdobtnPwd->isChecked());
}

GroupBuySettings& GroupBuyDialog::getSetting()
{
    GroupBuySettings& s = *m_setting;
    s.Description = mmoDescription->toPlainText();
    s.Money = static_cast<qint64>(m_schemeMoney) * 100;
    s.Shares = SpnedtShares->value();
    s.shareMoney = std::llround(static_cast<double>(m_logic->shareMoney()) * 100.0);
    s.IsBail = rdobtnBail->isChecked();
    s.BailShares = spnedtBailShares->value();
    s.BailMoney = s.BailShares * s.shareMoney;
    s.CommisionPercent = spnEdtCommisionPercent->value();
    s.InitiatorShares = speInitiatorShares->value();
    s.InitiatorMoney = s.InitiatorShares * s.shareMoney;
    s.allowJoinUserLoginNickName = mmoJoinUserName->toPlainText();
    s.JoinPassword = edtpwd1->text();
    s.IsAdvanced = false;
    return s;
}

void GroupBuyDialog::failCheck(QWidget* field, const QString& message)
{
    field->setFocus();
    QApplication::beep();
    if (m_ui)
        showInfo(*m_ui, message);
}

bool GroupBuyDialog::checkSettings()
{
    const int shares = SpnedtShares->value();
    const int bailShares = spnedtBailShares->value();
    const int initiatorShares = speInitiatorShares->value();
    if (mmoDescription->toPlainText().isEmpty()) {
        failCheck(mmoDescription, QStringLiteral("方案和过滤描述不能为空并且不能含有空格"));
        return false;
    }
    if (bailShares < 0) {
        failCheck(spnedtBailShares, QStringLiteral("认购份数不能小于零"));
        return false;
    }
    if (initiatorShares + bailShares > shares) {
        failCheck(spnedtBailShares, QStringLiteral("认购份数与保底份数之和不得大于方案份数!"));
        return false;
    }
    if (initiatorShares > shares) {
        failCheck(speInitiatorShares, QStringLiteral("认购份数不得大于方案份数!"));
        return false;
    }
    if (bailShares > shares) {
        failCheck(spnedtBailShares, QStringLiteral("保底份数不得大于方案份数!"));
        return false;
    }
    if (rdoBtnFix->isChecked() && mmoJoinUserName->toPlainText().isEmpty()) {
        failCheck(mmoJoinUserName, QStringLiteral("请输入固定伙伴的用户名!"));
        return false;
    }
    if (rdobtnPwd->isChecked()) {
        const qsizetype length = edtpwd1->text().size();
        if (length < 6 || length > 10) {
            failCheck(edtpwd1, QStringLiteral("合买密码必须为6-10位数字或字母密码!"));
            return false;
        }
        if (edtpwd1->text() != edtpwd2->text()) {
            failCheck(edtpwd1, QStringLiteral("两次输入的密码不一致,重新输入!"));
            return false;
        }
    }
    if (!chkLic->isChecked()) {
        failCheck(chkLic, QStringLiteral("请您选择《用户合买代购协议》"));
        return false;
    }
    return true;
}

void GroupBuyDialog::okClicked()
{
    if (checkSettings())
        done(mrOk);
}
