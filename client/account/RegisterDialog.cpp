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

qint32 creatorIdOf(qint64 merchantId)
{
    const quint64 magnitude
        = merchantId < 0 ? quint64(0) - static_cast<quint64>(merchantId) : static_cast<quint64>(merchantId);
    return static_cast<qint32>(static_cast<quint32>(magnitude & 0xFFFFFFFFu));
}

} // namespace kivo

namespace {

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
    lblTitle->setText(QStringLiteral("    欢迎加入Kivo网!"));

    qint64 id = -1;
    try {
        id = merchantId ? merchantId() : MerchantFile().getMerchantId();
    } catch (const KivoException&) {
        // An unreadable identity file counts as none; registration itself must stay possible.
        id = -1;
    }
    m_merchantId = kivo::creatorIdOf(id);

    auto* required = new QGroupBox(QStringLiteral("用户帐户信息(必填项目)"), clientArea());
    QFont bold = required->font();
    bold.setBold(true);
    required->setFont(bold);
    auto* requiredForm = new QFormLayout(required);
    auto* requiredBody = new QWidget(required);
    requiredBody->setFont(kivo::dialogFont());
    auto* form = new QFormLayout(requiredBody);
    form->setContentsMargins(0, 0, 0, 0);
    requiredForm->addRow(requiredBody);
    edtname = addEdit(form, requiredBody, QStringLiteral("用户名:"), QStringLiteral("edtname"),
                      QStringLiteral("用户名长度在3－128之间的字母\r\n或数字！ 注册后不可修改。\r\n"));
    edtNickName = addEdit(form, requiredBody, QStringLiteral("昵  称:"), QStringLiteral("edtNickName"),
                          QStringLiteral("昵称长度在3－128之间的字母、数\r\n字或汉字（一个汉字长度为2）！\r\n\r\n"));
    edtpwd = addEdit(form, requiredBody, QStringLiteral("密  码:"), QStringLiteral("edtpwd"),
                     QStringLiteral("6-128位，区分大小写请输入确认密码！\r\n"), true);
    edtpwd2 = addEdit(form, requiredBody, QStringLiteral("密码确认:"), QStringLiteral("edtpwd2"),
                      QStringLiteral("重复输入密码"), true);
    edtemail = addEdit(form, requiredBody, QStringLiteral("电子邮件:"), QStringLiteral("edtemail"),
                       QStringLiteral("请输入您的常用邮箱！"));

    auto* optional = new QGroupBox(QStringLiteral("用户其他信息(选填项目)"), clientArea());
    auto* grid = new QGridLayout(optional);
    const auto addOptional = [&](int row, int col, const QString& label, QWidget* field) {
        grid->addWidget(new QLabel(label, optional), row, col * 2);
        grid->addWidget(field, row, col * 2 + 1);
    };
    edttruename = new QLineEdit(optional);
    edttruename->setObjectName(QStringLiteral("edttruename"));
    cmbPaperType = new QComboBox(optional);
    cmbPaperType->setObjectName(QStringLiteral("cmbPaperType"));
    cmbPaperType->addItems({QStringLiteral("身份证"), QStringLiteral("军官证"), QStringLiteral("护照")});
    edtid = new QLineEdit(optional);
    edtid->setObjectName(QStringLiteral("edtid"));
    cmbSex = new QComboBox(optional);
    cmbSex->setObjectName(QStringLiteral("cmbSex"));
    cmbSex->addItems({QStringLiteral("男"), QStringLiteral("女")});
    edtMobile = new QLineEdit(optional);
    edtMobile->setObjectName(QStringLiteral("edtMobile"));
    edtphone = new QLineEdit(optional);
    edtphone->setObjectName(QStringLiteral("edtphone"));
    addOptional(0, 0, QStringLiteral("真实姓名:"), edttruename);
    addOptional(0, 1, QStringLiteral("证件类型:"), cmbPaperType);
    addOptional(1, 0, QStringLiteral("证件号码:"), edtid);
    addOptional(1, 1, QStringLiteral("性别:"), cmbSex);
    addOptional(2, 0, QStringLiteral("手机号码:"), edtMobile);
    addOptional(2, 1, QStringLiteral("联系电话:"), edtphone);

    auto* body = new QVBoxLayout(clientArea());
    body->setContentsMargins(8, 6, 8, 6);
    body->addWidget(required);
    body->addWidget(optional);
    body->addStretch(1);

    chkLic = new QCheckBox(QStringLiteral("我同意并遵守《用户协议》"), pnlBottom);
    chkLic->setObjectName(QStringLiteral("chkLic"));
    chkLic->setChecked(true);
    lblClick = new QLabel(QStringLiteral("<a href=\"#\">[点击查看协议]</a>"), pnlBottom);
    lblClick->setObjectName(QStringLiteral("lblClick"));
    lblClick->setCursor(Qt::PointingHandCursor);
    connect(lblClick, &QLabel::linkActivated, this, &RegisterDialog::lblClickClick);
    // The bottom bar's button row (below its bevel) takes the agreement on its left.
    QLayoutItem* row = pnlBottom->layout() ? pnlBottom->layout()->itemAt(1) : nullptr;
    if (auto* buttons = row ? qobject_cast<QBoxLayout*>(row->layout()) : nullptr) {
        buttons->insertWidget(0, chkLic, 0, Qt::AlignVCenter);
        buttons->insertWidget(1, lblClick, 0, Qt::AlignVCenter);
    }

    setModalResult(BtnOk, mrNone);
    connect(BtnOk, &QPushButton::clicked, this, &RegisterDialog::onOkClicked);
    resize(600, 520);
    edtname->setFocus();
}

RegisterDialog::~RegisterDialog() = default;

bool RegisterDialog::fail(const QString& message, QWidget* field)
{
    return kivo::account::refuseInput(m_services.ui, message, field);
}

bool RegisterDialog::checkInput()
{
    const QString name = edtname->text();
    if (name.trimmed().isEmpty())
        return fail(QStringLiteral("用户名不得为空！"), edtname);
    if (name.size() < 3 || name.size() > 128)
        return fail(QStringLiteral("用户名应为长度在3－128之间的字母或数字！"), edtname);
    if (!kivo::isPlainText(name))
        return fail(QStringLiteral("用户名中包含特殊字符,空格或汉字！"), edtname);
    if (name.left(2).toLower() == QStringLiteral("zc"))
        return fail(QStringLiteral("此用户名已被保留，不能注册！"), edtname);
    const qsizetype nickBytes = kivo::toGbk(edtNickName->text()).size();
    if (nickBytes < 3 || nickBytes > 128)
        return fail(QStringLiteral("昵称应为长度在3－128之间的字母、数字或汉字（一个汉字长度为2）！"), edtNickName);
    if (!kivo::isPlainText(edtNickName->text()))
        return fail(QStringLiteral("昵称中包含特殊字符或空格！"), edtNickName);
    const QString password = edtpwd->text();
    if (password.trimmed().isEmpty())
        return fail(QStringLiteral("密码不能为空！"), edtpwd);
    if (password.size() < 6 || password.size() > 128)
        return fail(QStringLiteral("密码应为长度在6-128字符！"), edtpwd);
    if (password != edtpwd2->text())
        return fail(QStringLiteral("两次输入的密码不一致！"), edtpwd);
    if (edtemail->text().trimmed().isEmpty())
        return fail(QStringLiteral("邮件地址不得为空！"), edtemail);
    if (!kivo::isEmail(edtemail->text()))
        return fail(QStringLiteral("邮件地址输入错误！"), edtemail);
    if (!chkLic->isChecked())
        return fail(QStringLiteral("需要同意并遵守《用户协议》，方可继续注册！"), chkLic);
    return true;
}

void RegisterDialog::fillRegisterVO(MainContract::RegisterVO& vo) const
{
    vo.USER_NAME = edtname->text();
    vo.PASSWORD = edtpwd->text();
    vo.NICKNAME = edtNickName->text();
    vo.EMAIL = edtemail->text();
    vo.REAL_NAME = edttruename->text();
    vo.PAPER_NAME = cmbPaperType->currentText();
    vo.PAPER_NUMBER = edtid->text();
    vo.SEX = cmbSex->currentIndex();
    vo.MOBILE = edtMobile->text();
    vo.BUSINESS_PHONE = edtphone->text();
    vo.CREATOR_ID = m_merchantId;
}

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

QString RegisterDialog::agreementPath()
{
    const QString name = QString::fromUtf16(kivo::AgreementFileName);
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    return QDir::current().absoluteFilePath(name);
}

void RegisterDialog::lblClickClick()
{
    m_services.ui.openDocument(agreementPath());
}
