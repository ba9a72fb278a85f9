/*
 * Collects the data of a new user, checks it and sends it to the service as one registration
 * record. The constructor fixes the creator id, builds a required and an optional group of fields
 * and puts the agreement controls into the bottom bar. OK then goes through checkInput(),
 * fillRegisterVO() and the service call, and the dialog closes only when the service accepts. The
 * optional fields are sent without a check of their own.
 */
#include "RegisterDialog.h"

#include "AccountQuery.h"
#include "ClientFacade.h"
#include "IUserInteraction.h"
#include "KivoException.h"
#include "MainContract.h"
#include "MerchantFile.h"
#include "ScreenServices.h"
#include "SoftKeyboard.h"
#include "TextCodec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivo {

// Compares code units with the ASCII ranges, because QChar's own letter test would also accept
// Chinese characters. An empty string passes, so callers test for that separately.
bool isPlainText(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool isEmail(const QString& s)
{
    return !s.isEmpty() && s.indexOf(u'.') >= 1 && s.indexOf(u'@') >= 1 && !s.contains(QStringLiteral("@."));
}

// Keeps the low 32 bits of the absolute value: -1 becomes 1, and 4294967301 (2^32 + 5) becomes 5.
// The negation is done on the unsigned type because the smallest qint64 has no positive
// counterpart and negating it directly would overflow.
qint32 creatorIdOf(qint64 merchantId)
{
    const quint64 magnitude
        = merchantId < 0 ? quint64(0) - static_cast<quint64>(merchantId) : static_cast<quint64>(merchantId);
    return static_cast<qint32>(static_cast<quint32>(magnitude & 0xFFFFFFFFu));
}

} // namespace kivo

namespace {

// Adds one labelled row and returns the edit box for the caller to keep. Box and hint sit in a
// small widget of their own, so the form layout treats them as a single field.
QLineEdit* addEdit(QFormLayout* form, QWidget* parent, const QString& label, const QString& name,
                   const QString& hint = {}, bool masked = false)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    // No length limit on the box: a password cut to the box's limit would register a password other than the one
    // typed; the length check tells the user instead.
    if (masked)
        edit->setEchoMode(QLineEdit::Password);
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(edit, 1);
    if (!hint.isEmpty()) {
        // The hints are written for a narrow label; read as one paragraph beside the box.
        auto* hintLabel = new QLabel(QString(hint).replace(QStringLiteral("\r\n"), QString()).trimmed(), row);
        hintLabel->setWordWrap(true);
        hintLabel->setStyleSheet(QStringLiteral("color: #666666;"));
        hintLabel->setFixedWidth(230);
        h->addWidget(hintLabel);
        // The tool tip keeps the line breaks inside the hint that the label beside the box drops.
        edit->setToolTip(hint.trimmed());
    }
    form->addRow(label, row);
    return edit;
}

} // namespace

RegisterDialog::RegisterDialog(ScreenServices& services, QWidget* owner, const std::function<qint64()>& merchantId)
    : ProductDialog(owner)
    , m_services(services)
{
    setObjectName(QStringLiteral("frmRegister"));
    setWindowTitle(QStringLiteral("注册新用户"));
    m_titleLabel->setText(QStringLiteral("    欢迎加入Kivo网!"));

    // A caller can supply the id through the function; otherwise it is read from the merchant
    // file. The fallback of -1 passes through creatorIdOf() like any other id and ends up as 1.
    qint64 id = -1;
    try {
        id = merchantId ? merchantId() : MerchantFile().getMerchantId();
    } catch (const KivoException&) {
        // An unreadable identity file counts as none; registration itself must stay possible.
        id = -1;
    }
    m_merchantId = kivo::creatorIdOf(id);

    auto* required = new QGroupBox(QStringLiteral("用户帐户信息(必填项目)"), clientArea());
    // Child widgets inherit the group box's font, so the bold title would make the fields bold
    // too. The inner body widget sets the dialog font again to prevent that.
    QFont bold = required->font();
    bold.setBold(true);
    required->setFont(bold);
    auto* requiredForm = new QFormLayout(required);
    auto* requiredBody = new QWidget(required);
    requiredBody->setFont(kivo::dialogFont());
    auto* form = new QFormLayout(requiredBody);
    form->setContentsMargins(0, 0, 0, 0);
    requiredForm->addRow(requiredBody);
    m_userName = addEdit(form, requiredBody, QStringLiteral("用户名:"), QStringLiteral("edtname"),
                         QStringLiteral("用户名长度在3－128之间的字母\r\n或数字！ 注册后不可修改。\r\n"));
    m_nickName = addEdit(form, requiredBody, QStringLiteral("昵  称:"), QStringLiteral("edtNickName"),
                         QStringLiteral("昵称长度在3－128之间的字母、数\r\n字或汉字（一个汉字长度为2）！\r\n\r\n"));
    m_password = addEdit(form, requiredBody, QStringLiteral("密  码:"), QStringLiteral("edtpwd"),
                         QStringLiteral("6-128位，区分大小写请输入确认密码！\r\n"), true);
    m_confirmPassword = addEdit(form, requiredBody, QStringLiteral("密码确认:"), QStringLiteral("edtpwd2"),
                                QStringLiteral("重复输入密码"), true);
    m_email = addEdit(form, requiredBody, QStringLiteral("电子邮件:"), QStringLiteral("edtemail"),
                      QStringLiteral("请输入您的常用邮箱！"));

    auto* optional = new QGroupBox(QStringLiteral("用户其他信息(选填项目)"), clientArea());
    auto* grid = new QGridLayout(optional);
    // Each logical column takes two grid columns, label then field: column 1 uses grid columns 2
    // and 3.
    const auto addOptional = [&](int row, int col, const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, optional), row, col * 2);
        grid->addWidget(field, row, col * 2 + 1);
    };
    m_realName = new QLineEdit(optional);
    m_realName->setObjectName(QStringLiteral("edttruename"));
    m_idType = new QComboBox(optional);
    m_idType->setObjectName(QStringLiteral("cmbPaperType"));
    // The chosen text itself is sent, so rewording an entry changes what the service receives.
    m_idType->addItems({QStringLiteral("身份证"), QStringLiteral("军官证"), QStringLiteral("护照")});
    m_idNumber = new QLineEdit(optional);
    m_idNumber->setObjectName(QStringLiteral("edtid"));
    m_sex = new QComboBox(optional);
    m_sex->setObjectName(QStringLiteral("cmbSex"));
    // The index is sent, 0 for the first entry and 1 for the second, so the order of the entries
    // is part of the data.
    m_sex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    m_mobile = new QLineEdit(optional);
    m_mobile->setObjectName(QStringLiteral("edtMobile"));
    m_phone = new QLineEdit(optional);
    m_phone->setObjectName(QStringLiteral("edtphone"));
    addOptional(0, 0, QStringLiteral("真实姓名:"), m_realName);
    addOptional(0, 1, QStringLiteral("证件类型:"), m_idType);
    addOptional(1, 0, QStringLiteral("证件号码:"), m_idNumber);
    addOptional(1, 1, QStringLiteral("性别:"), m_sex);
    addOptional(2, 0, QStringLiteral("手机号码:"), m_mobile);
    addOptional(2, 1, QStringLiteral("联系电话:"), m_phone);

    auto* body = new QVBoxLayout(clientArea());
    body->setContentsMargins(8, 6, 8, 6);
    body->addWidget(required);
    body->addWidget(optional);
    body->addStretch(1);

    m_agreementCheck = new QCheckBox(QStringLiteral("我同意并遵守《用户协议》"), m_bottomPanel);
    m_agreementCheck->setObjectName(QStringLiteral("chkLic"));
    m_agreementCheck->setChecked(true);
    m_agreementLink = new QLabel(QStringLiteral("<a href=\"#\">[点击查看协议]</a>"), m_bottomPanel);
    m_agreementLink->setObjectName(QStringLiteral("lblClick"));
    m_agreementLink->setCursor(Qt::PointingHandCursor);
    connect(m_agreementLink, &QLabel::linkActivated, this, &RegisterDialog::onAgreementLinkClicked);
    // The bottom bar's button row (below its bevel) takes the agreement on its left.
    QLayoutItem* row = m_bottomPanel->layout() ? m_bottomPanel->layout()->itemAt(1) : nullptr;
    // Goes in only if the panel's second layout item really is a box layout. Otherwise both
    // widgets remain children of the panel but are not placed by its layout.
    if (auto* buttons = row ? qobject_cast<QBoxLayout*>(row->layout()) : nullptr) {
        buttons->insertWidget(0, m_agreementCheck, 0, Qt::AlignVCenter);
        buttons->insertWidget(1, m_agreementLink, 0, Qt::AlignVCenter);
    }

    // Takes the automatic closing away from OK, so that refused input or a failed registration
    // keeps the dialog open.
    setModalResult(m_okButton, mrNone);
    connect(m_okButton, &QPushButton::clicked, this, &RegisterDialog::onOkClicked);
    resize(600, 520);
    m_userName->setFocus();
}

RegisterDialog::~RegisterDialog() = default;

// The result is passed straight on as the result of checkInput(), which lets each check report and
// return in one statement.
bool RegisterDialog::fail(const QString& message, QWidget* field)
{
    return kivo::account::refuseInput(m_services.ui, message, field);
}

// Follows the fields from top to bottom and stops at the first problem, so the user sees one
// message at a time. Later checks rely on earlier ones, such as the plain-text test on a name
// already known not to be empty.
bool RegisterDialog::checkInput()
{
    const QString name = m_userName->text();
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("用户名不得为空！"), m_userName);
    if (name.size() < 3 || name.size() > 128)
        return fail(QStringLiteral("用户名应为长度在3－128之间的字母或数字！"), m_userName);
    if (!kivo::isPlainText(name))
        return fail(QStringLiteral("用户名中包含特殊字符,空格或汉字！"), m_userName);
    // The reserved prefix is compared in lower case, so "ZC01" and "Zc01" are refused as well as
    // "zc01".
    if (name.left(2).toLower() == QStringLiteral("zc"))
        return fail(QStringLiteral("此用户名已被保留，不能注册！"), m_userName);
    // Length is counted in GBK bytes, not in QChars, to match the hint, which counts a Chinese
    // character as 2.
    const qsizetype nickBytes = kivo::toGbk(m_nickName->text()).size();
    if (nickBytes < 3 || nickBytes > 128)
        return fail(QStringLiteral("昵称应为长度在3－128之间的字母、数字或汉字（一个汉字长度为2）！"), m_nickName);
    if (!kivo::isPlainText(m_nickName->text()))
        return fail(QStringLiteral("昵称中包含特殊字符或空格！"), m_nickName);
    const QString password = m_password->text();
    // A password of blanks only is reported as empty here, before the check for blanks at the ends
    // could give its message.
    if (password.trimmed().isEmpty())
        return fail(QStringLiteral("密码不能为空！"), m_password);
    // The service refuses a blank at either end, which the login could never match.
    if (const QString blank = kivo::account::passwordBlankEdgeMessage(password); !blank.isEmpty())
        return fail(blank, m_password);
    // Both limits are inclusive, counted in QChars: 6 and 128 pass, 5 and 129 are refused.
    if (password.size() < 6 || password.size() > 128)
        return fail(QStringLiteral("密码应为长度在6-128字符！"), m_password);
    if (password != m_confirmPassword->text())
        return fail(QStringLiteral("两次输入的密码不一致！"), m_password);
    if (m_email->text().trimmed().isEmpty())
        return fail(QStringLiteral("邮件地址不得为空！"), m_email);
    if (!kivo::isEmail(m_email->text()))
        return fail(QStringLiteral("邮件地址输入错误！"), m_email);
    if (!m_agreementCheck->isChecked())
        return fail(QStringLiteral("需要同意并遵守《用户协议》，方可继续注册！"), m_agreementCheck);
    return true;
}

// Copies the fields exactly as typed, without trimming, so the password sent is the one that was
// checked. It checks nothing itself and has to run after checkInput(). Optional fields left blank
// go out as empty strings.
void RegisterDialog::fillRegisterVO(MainContract::RegisterVO& vo) const
{
    vo.USER_NAME = m_userName->text();
    vo.PASSWORD = m_password->text();
    vo.NICKNAME = m_nickName->text();
    vo.EMAIL = m_email->text();
    vo.REAL_NAME = m_realName->text();
    vo.PAPER_NAME = m_idType->currentText();
    vo.PAPER_NUMBER = m_idNumber->text();
    vo.SEX = m_sex->currentIndex();
    vo.MOBILE = m_mobile->text();
    vo.BUSINESS_PHONE = m_phone->text();
    vo.CREATOR_ID = m_merchantId;
}

// When the service refuses, the dialog stays open with all entries, so the user can correct them
// and press OK again.
void RegisterDialog::onOkClicked()
{
    if (!checkInput())
        return;
    MainContract::RegisterVO vo;
    fillRegisterVO(vo);
    if (!m_services.service.userRegister(vo))
        return;
    showInfo(m_services.ui, QStringLiteral("注册成功,感谢您的注册!请以注册的用户名和密码登录."));
    done(mrOk);
}

// Prefers the copy beside the program. The fallback in the current directory is returned without a
// check that it exists, so the caller may receive the path of a file that is not there.
QString RegisterDialog::agreementPath()
{
    const QString name = QString::fromUtf16(kivo::AgreementFileName);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::current().absoluteFilePath(name);
}

// The path is worked out anew on each click, so a change of the current directory is taken into
// account.
void RegisterDialog::onAgreementLinkClicked()
{
    m_services.ui.openDocument(agreementPath());
}
