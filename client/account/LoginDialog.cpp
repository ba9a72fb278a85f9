#include "LoginDialog.h"

#include "AppConfig.h"
#include "AppSecrets.h"
#include "AppUrlManager.h"
#include "ClientFacade.h"
#include "DeviceWatcher.h"
#include "IUserInteraction.h"
#include "LoginCertificates.h"
#include "ScreenServices.h"
#include "SoftKeyboard.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"
#include "ui_LoginDialog.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

namespace {

// Key-size selector of the login password's cipher (192 bits).
constexpr quint8 LoginCipherSelector = 1;

enum Page
{
    PageNormal = 0,
    PageCert = 1
};

// The label is a plain QLabel; a click on it opens the download page.
class ClickFilter final : public QObject
{
public:
    ClickFilter(QObject* parent, std::function<void()> onClick)
        : QObject(parent)
        , m_onClick(std::move(onClick))
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_onClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onClick;
};

} // namespace

LoginDialog::LoginDialog(ScreenServices& services, QWidget* owner)
    : ProductDialog(owner)
    , m_services(services)
    , m_ui(std::make_unique<Ui::LoginDialog>())
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("用户登录"));
    lblTitle->setText(QStringLiteral("    欢迎使用Kivo网单场投注客户端,给您不一样的投注体验!"));
    m_ui->setupUi(clientArea());

    ActRegister = new QAction(QStringLiteral("注册新用户(&R)"), this);
    ActRegister->setObjectName(QStringLiteral("ActRegister"));
    ActGuest = new QAction(QStringLiteral("游客登录"), this);
    ActGuest->setObjectName(QStringLiteral("ActGuest"));
    Button1 = new QPushButton(ActRegister->text(), pnlBottom);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(ActGuest->text(), pnlBottom);
    Button2->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* button : {Button1, Button2}) {
        button->setAutoDefault(false);
        button->setFixedHeight(25);
    }
    connect(Button1, &QPushButton::clicked, ActRegister, &QAction::trigger);
    connect(Button2, &QPushButton::clicked, ActGuest, &QAction::trigger);
    connect(ActRegister, &QAction::triggered, this, &LoginDialog::openRegister);
    connect(ActGuest, &QAction::triggered, this, &LoginDialog::guest);
    // Left of OK and Cancel in the bottom panel's button row.
    if (auto* row = qobject_cast<QBoxLayout*>(pnlBottom->layout()->itemAt(1)->layout())) {
        row->insertWidget(0, Button1, 0, Qt::AlignTop);
        row->insertWidget(1, Button2, 0, Qt::AlignTop);
    }
    // The registration dialog comes with its own screen; until it is plugged in there is nothing to open.
    const bool canRegister = static_cast<bool>(m_services.showRegister);
    ActRegister->setEnabled(canRegister);
    Button1->setVisible(canRegister);

    // Login checks first and closes itself only on success.
    setModalResult(BtnOk, mrNone);
    connect(BtnOk, &QPushButton::clicked, this, &LoginDialog::login);

    connect(m_ui->sbtnKey1, &QToolButton::clicked, this,
            [this] { softKeyboardForEdit(popupPosition(m_ui->sbtnKey1), m_ui->edtPassword); });
    connect(m_ui->sp2, &QToolButton::clicked, this,
            [this] { softKeyboardForEdit(popupPosition(m_ui->sp2), m_ui->edtCertPwd); });
    connect(m_ui->SpeedButton3, &QToolButton::clicked, this, &LoginDialog::importCert);
    m_ui->lblDownCertComponent->installEventFilter(
        new ClickFilter(this, [this] { m_services.urls.openCertComponentPage(); }));
    connect(m_ui->cmbCertName, &QComboBox::currentIndexChanged, this, &LoginDialog::applyCertColor);

    // Remembered users.
    const IAppConfig& config = m_services.config;
    m_ui->chkSave->setChecked(kivo::configBool(config, kivo::ini::Common, kivo::ini::SaveUser, false));
    if (m_ui->chkSave->isChecked()) {
        m_ui->cmbUserName->addItems(
            kivo::userNameListFromText(kivo::configString(config, kivo::ini::Common, kivo::ini::UserNameList)));
        m_ui->cmbUserName->setEditText(kivo::configString(config, kivo::ini::Common, kivo::ini::UserIndex));
    }

    fillCertList();
    m_ui->pgLogin->setCurrentIndex(PageNormal);
    m_lastPage = PageNormal;
    connect(m_ui->pgLogin, &QTabWidget::currentChanged, this, &LoginDialog::pageChanged);
    m_ui->SpeedButton3->setEnabled(m_services.certificates.installed());

    if (m_services.devices)
        connect(m_services.devices, &DeviceWatcher::devicesChanged, this, &LoginDialog::devicesChanged);

    resize(367, 299);
    m_ui->cmbUserName->setFocus();
}

LoginDialog::~LoginDialog()
{
    // The dialog's destruction writes the remembered user, whatever the result.
    try {
        saveUser();
    } catch (...) {
        // A configuration that cannot be written must not take the program down on the way out.
    }
}

void LoginDialog::saveUser()
{
    IAppConfig& config = m_services.config;
    const bool save = m_ui->chkSave->isChecked();
    config.writeValue(kivo::ini::Common, kivo::ini::SaveUser, save);
    if (save) {
        QStringList names;
        for (int i = 0; i < m_ui->cmbUserName->count(); ++i)
            names << m_ui->cmbUserName->itemText(i);
        config.writeValue(kivo::ini::Common, kivo::ini::UserNameList, kivo::userNameListToText(names));
        config.writeValue(kivo::ini::Common, kivo::ini::UserIndex, m_ui->cmbUserName->currentText());
    }
    config.updateFile();
}

void LoginDialog::login()
{
    const bool certPage = m_ui->pgLogin->currentIndex() == PageCert;
    QWidget* nameField = certPage ? static_cast<QWidget*>(m_ui->cmbCertName) : m_ui->cmbUserName;
    QLineEdit* passwordField = certPage ? m_ui->edtCertPwd : m_ui->edtPassword;
    const QString name = certPage ? m_ui->cmbCertName->currentText() : m_ui->cmbUserName->currentText();
    if (name.isEmpty()) {
        showInfo(m_services.ui, QStringLiteral("请输入用户名,用户名不能为空!"));
        nameField->setFocus();
        return;
    }
    if (passwordField->text().isEmpty()) {
        showInfo(m_services.ui, QStringLiteral("请输入登录密码,用户名不能为空!"));
        passwordField->setFocus();
        return;
    }
    if (m_failCount == MaxFailCount) {
        showInfo(m_services.ui, QStringLiteral("连续3次登录失败,系统退出!"));
        endApplication();
        return;
    }

    bool loggedIn = false;
    bool refreshed = false;
    {
        WaitingScope waiting(m_services.wait, ClientFacade::waitingText());
        loggedIn = certPage ? loginWithCertificate() : loginWithPassword();
        if (!loggedIn)
            ++m_failCount;
        else
            refreshed = m_services.service.refreshUserInfo();
    }
    if (!loggedIn)
        return;
    if (!refreshed) {
        showInfo(m_services.ui, QStringLiteral("网络忙,请稍候再试......"));
        return;
    }
    // Kept as a salted digest only, for the password change's check.
    if (!certPage)
        m_services.service.userInfo().setPassword(m_ui->edtPassword->text());
    done(mrYes);
}

bool LoginDialog::loginWithPassword()
{
    ClientFacade& service = m_services.service;
    const QString enciphered = encryptValue(appSecrets().cipherKey, m_ui->edtPassword->text(), LoginCipherSelector);
    const bool ok = service.login(m_ui->cmbUserName->currentText(), enciphered, QString(), QString());
    service.setIsCALogin(false);
    return ok;
}

bool LoginDialog::loginWithCertificate()
{
    ILoginCertificates& certificates = m_services.certificates;
    const QString name = m_ui->cmbCertName->currentText();
    if (!certificates.certLogin(name, m_ui->edtCertPwd->text()))
        return false;
    ClientFacade& service = m_services.service;
    const QString enciphered
        = encryptValue(appSecrets().cipherKey, appSecrets().certLoginPassword, LoginCipherSelector);
    // The signed proof lets the service check that this client holds the certificate's key.
    const bool ok = service.login(name, enciphered, certificates.certIdent(name), certificates.loginCertData(name));
    service.setIsCALogin(true);
    return ok;
}

void LoginDialog::guest()
{
    done(mrYes);
}

void LoginDialog::openRegister()
{
    if (m_services.showRegister)
        m_services.showRegister(this);
}

void LoginDialog::importCert()
{
    if (m_services.showImportCert)
        m_services.showImportCert(this);
    fillCertList();
}

void LoginDialog::fillCertList()
{
    const QStringList names = m_services.certificates.getCertNames();
    QSignalBlocker block(m_ui->cmbCertName);
    m_ui->cmbCertName->clear();
    m_ui->cmbCertName->addItems(names);
    if (!names.isEmpty()) {
        m_ui->cmbCertName->setCurrentIndex(0);
        applyCertColor();
        m_ui->pgLogin->setCurrentIndex(PageCert);
    }
}

void LoginDialog::applyCertColor()
{
    const QColor color = m_services.certificates.certColor(m_ui->cmbCertName->currentText());
    QPalette palette = m_ui->cmbCertName->palette();
    if (color.isValid()) {
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Button, color);
    } else {
        palette = QPalette();
    }
    m_ui->cmbCertName->setPalette(palette);
}

void LoginDialog::pageChanged(int index)
{
    const int previous = m_lastPage;
    m_lastPage = index;
    if (previous == PageNormal && index == PageCert && !m_services.certificates.installed()) {
        if (askYesNo(m_services.ui, QStringLiteral("本机没有安装证书环境,无法使用证书,是否马上下载?")))
            m_services.urls.openCertComponentPage();
    }
}

void LoginDialog::devicesChanged()
{
    const QList<HidDeviceInfo> devices = m_services.devices->enumerate();
    for (const HidDeviceInfo& device : devices)
        deviceEnumerated(device);
}

void LoginDialog::deviceEnumerated(const HidDeviceInfo& device)
{
    if (device.vendorProductText() != usbKeyId())
        return;
    m_services.certificates.refreshFromKey();
    fillCertList();
}

void LoginDialog::endApplication()
{
    m_exitRequested = true;
    done(mrAbort);
}
