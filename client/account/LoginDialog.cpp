/*
 * Collects a user name and password, or a certificate and its password, and turns them into a
 * login call on the shared ClientFacade. The constructor fills both tabs from the configuration
 * and the certificate source and then wires the widgets. OK leads to login(), which checks the
 * fields, counts failures and hands over to loginWithPassword() or loginWithCertificate(). The
 * dialog ends with mrYes once a login and the refresh of the user's data have both succeeded, and
 * also for a guest, for whom no service call is made here. Certificate import and USB key changes
 * both end in fillCertList(), which can also switch the tab.
 */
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

// The values are tab indexes of loginTabs and are compared with currentIndex(), so they must
// follow the order of the tabs in the form.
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
        // The release of whichever mouse button counts as a click. The event then goes on to the
        // base class, so the label still receives it.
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
    m_titleLabel->setText(QStringLiteral("    欢迎使用Kivo网单场投注客户端,给您不一样的投注体验!"));
    m_ui->setupUi(clientArea());

    m_registerAction = new QAction(QStringLiteral("注册新用户(&R)"), this);
    m_registerAction->setObjectName(QStringLiteral("ActRegister"));
    m_guestAction = new QAction(QStringLiteral("游客登录"), this);
    m_guestAction->setObjectName(QStringLiteral("ActGuest"));
    m_registerButton = new QPushButton(m_registerAction->text(), m_bottomPanel);
    m_registerButton->setObjectName(QStringLiteral("Button1"));
    m_guestButton = new QPushButton(m_guestAction->text(), m_bottomPanel);
    m_guestButton->setObjectName(QStringLiteral("Button2"));
    // The form is 367 pixels wide: both buttons as wide as their texts, so that the row of four fits.
    for (QPushButton* button : {m_registerButton, m_guestButton}) {
        button->setAutoDefault(false);
        // The ampersand marks the shortcut letter and is not drawn, so it is removed before
        // measuring; a text 80 pixels wide gives a button of 92.
        button->setFixedSize(button->fontMetrics().horizontalAdvance(QString(button->text()).remove(u'&')) + 12, 25);
    }
    connect(m_registerButton, &QPushButton::clicked, m_registerAction, &QAction::trigger);
    connect(m_guestButton, &QPushButton::clicked, m_guestAction, &QAction::trigger);
    connect(m_registerAction, &QAction::triggered, this, &LoginDialog::openRegister);
    connect(m_guestAction, &QAction::triggered, this, &LoginDialog::loginAsGuest);
    // Left of OK and Cancel in the bottom panel's button row.
    if (auto* row = qobject_cast<QBoxLayout*>(m_bottomPanel->layout()->itemAt(1)->layout())) {
        // Positions 0 and 1 push the buttons already in the row to the right, so registration
        // comes first and guest second.
        row->insertWidget(0, m_registerButton, 0, Qt::AlignTop);
        row->insertWidget(1, m_guestButton, 0, Qt::AlignTop);
    }
    // The registration dialog comes with its own screen; until it is plugged in there is nothing to open.
    const bool canRegister = static_cast<bool>(m_services.showRegister);
    m_registerAction->setEnabled(canRegister);
    m_registerButton->setVisible(canRegister);

    // Login checks first and closes itself only on success.
    setModalResult(m_okButton, mrNone);
    connect(m_okButton, &QPushButton::clicked, this, &LoginDialog::login);

    connect(m_ui->passwordKeyboardButton, &QToolButton::clicked, this,
            [this] { softKeyboardForEdit(popupPosition(m_ui->passwordKeyboardButton), m_ui->passwordEdit); });
    connect(m_ui->certKeyboardButton, &QToolButton::clicked, this,
            [this] { softKeyboardForEdit(popupPosition(m_ui->certKeyboardButton), m_ui->certPasswordEdit); });
    connect(m_ui->importCertButton, &QToolButton::clicked, this, &LoginDialog::importCert);
    // Installing a filter does not pass on its ownership; the dialog given as parent is what
    // deletes it.
    m_ui->downloadCertEnvLabel->installEventFilter(
        new ClickFilter(this, [this] { m_services.urls.openCertComponentPage(); }));
    connect(m_ui->certNameBox, &QComboBox::currentIndexChanged, this, &LoginDialog::applyCertColor);

    // Remembered users.
    const IAppConfig& config = m_services.config;
    // The names are read back only when the saved flag is set, and a missing flag counts as false.
    m_ui->saveUserCheck->setChecked(kivo::configBool(config, kivo::ini::Common, kivo::ini::SaveUser, false));
    if (m_ui->saveUserCheck->isChecked()) {
        m_ui->userNameBox->addItems(
            kivo::userNameListFromText(kivo::configString(config, kivo::ini::Common, kivo::ini::UserNameList)));
        // Set after the items are added, because filling an empty combo box selects its first
        // entry and would overwrite the remembered name.
        m_ui->userNameBox->setEditText(kivo::configString(config, kivo::ini::Common, kivo::ini::UserIndex));
    }

    // This may bring the certificate tab to the front, so the next line puts the password tab
    // back. The page handler is connected after both, which keeps the download question from
    // appearing while the dialog is being built.
    fillCertList();
    m_ui->loginTabs->setCurrentIndex(PageNormal);
    m_lastPage = PageNormal;
    connect(m_ui->loginTabs, &QTabWidget::currentChanged, this, &LoginDialog::onPageChanged);
    m_ui->importCertButton->setEnabled(m_services.certificates.installed());

    if (m_services.devices)
        connect(m_services.devices, &DeviceWatcher::devicesChanged, this, &LoginDialog::onDevicesChanged);

    // The welcome text wraps beside the logo, within the form's width.
    m_titleLabel->setFixedSize(367 - m_icon->width() - 30, 52);
    resize(367, 299);
    m_ui->userNameBox->setFocus();
}

LoginDialog::~LoginDialog()
{
    // The dialog's destruction writes the remembered user, whatever the result.
    try {
        // Called in the destructor's body because the form and its child widgets still exist at
        // this point; an exception leaving a destructor would terminate the program.
        saveUser();
    } catch (...) {
        // A configuration that cannot be written must not take the program down on the way out.
    }
}

void LoginDialog::saveUser()
{
    IAppConfig& config = m_services.config;
    const bool save = m_ui->saveUserCheck->isChecked();
    config.writeValue(kivo::ini::Common, kivo::ini::SaveUser, save);
    // With the box unchecked only the flag is written. Names stored earlier stay in the
    // configuration, but the constructor does not read them while the flag is off.
    if (save) {
        QStringList names;
        for (int i = 0; i < m_ui->userNameBox->count(); ++i)
            names << m_ui->userNameBox->itemText(i);
        config.writeValue(kivo::ini::Common, kivo::ini::UserNameList, kivo::userNameListToText(names));
        // The current text is stored apart from the list, so a typed name that is not among the
        // items still comes back in the edit field.
        config.writeValue(kivo::ini::Common, kivo::ini::UserIndex, m_ui->userNameBox->currentText());
    }
    config.updateFile();
}

void LoginDialog::login()
{
    const bool certPage = m_ui->loginTabs->currentIndex() == PageCert;
    QWidget* nameField = certPage ? static_cast<QWidget*>(m_ui->certNameBox) : m_ui->userNameBox;
    QLineEdit* passwordField = certPage ? m_ui->certPasswordEdit : m_ui->passwordEdit;
    const QString name = certPage ? m_ui->certNameBox->currentText() : m_ui->userNameBox->currentText();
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
    // The count is tested before an attempt, not after: the third failure only raises it to 3, and
    // the next click with both fields filled ends here without reaching the service.
    if (m_failCount == MaxFailCount) {
        showInfo(m_services.ui, QStringLiteral("连续3次登录失败,系统退出!"));
        endApplication();
        return;
    }

    bool loggedIn = false;
    bool refreshed = false;
    {
        // The inner block ends the waiting scope before a message box can open below.
        WaitingScope waiting(m_services.wait, ClientFacade::waitingText());
        loggedIn = certPage ? loginWithCertificate() : loginWithPassword();
        // A certificate refused by certLogin() counts just like a login refused by the service;
        // empty fields have returned earlier and do not count.
        if (!loggedIn)
            ++m_failCount;
        else
            refreshed = m_services.service.refreshUserInfo();
    }
    if (!loggedIn)
        return;
    // The login itself has succeeded here, so the failure count is unchanged and the dialog stays
    // open for another try.
    if (!refreshed) {
        showInfo(m_services.ui, QStringLiteral("网络忙,请稍候再试......"));
        return;
    }
    // Kept as a salted digest only, for the password change's check.
    if (!certPage)
        m_services.service.userInfo().setPassword(m_ui->passwordEdit->text());
    done(mrYes);
}

bool LoginDialog::loginWithPassword()
{
    ClientFacade& service = m_services.service;
    const QString enciphered = encryptValue(appSecrets().cipherKey, m_ui->passwordEdit->text(), LoginCipherSelector);
    const bool ok = service.login(m_ui->userNameBox->currentText(), enciphered, QString(), QString());
    // Set whatever the result, so that a flag left by an earlier certificate login does not
    // outlast a password attempt.
    service.setIsCALogin(false);
    return ok;
}

bool LoginDialog::loginWithCertificate()
{
    ILoginCertificates& certificates = m_services.certificates;
    const QString name = m_ui->certNameBox->currentText();
    // The typed password goes to certLogin() alone. When that fails the service is not called, and
    // its certificate flag keeps its former value.
    if (!certificates.certLogin(name, m_ui->certPasswordEdit->text()))
        return false;
    ClientFacade& service = m_services.service;
    // The service receives the configured certLoginPassword in the password's place, enciphered
    // with the same key and selector as a typed one.
    const QString enciphered
        = encryptValue(appSecrets().cipherKey, appSecrets().certLoginPassword, LoginCipherSelector);
    // The signed proof lets the service check that this client holds the certificate's key.
    const bool ok = service.login(name, enciphered, certificates.certIdent(name), certificates.loginCertData(name));
    service.setIsCALogin(true);
    return ok;
}

void LoginDialog::loginAsGuest()
{
    // Gives the same result as a completed login and leaves the service's user information
    // untouched, so the caller must look there to tell a guest from a user.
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
    // The list is read again even when nothing was imported, which also resets the selection to
    // the first certificate.
    fillCertList();
}

void LoginDialog::fillCertList()
{
    const QStringList names = m_services.certificates.getCertNames();
    // Clearing and refilling would otherwise call applyCertColor() for the passing index changes;
    // with signals blocked it is called once, explicitly, below.
    QSignalBlocker block(m_ui->certNameBox);
    m_ui->certNameBox->clear();
    m_ui->certNameBox->addItems(names);
    if (!names.isEmpty()) {
        m_ui->certNameBox->setCurrentIndex(0);
        applyCertColor();
        m_ui->loginTabs->setCurrentIndex(PageCert);
    }
}

void LoginDialog::applyCertColor()
{
    const QColor color = m_services.certificates.certColor(m_ui->certNameBox->currentText());
    QPalette palette = m_ui->certNameBox->palette();
    if (color.isValid()) {
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Button, color);
    } else {
        // A default palette drops the colour of the previously selected certificate and lets the
        // box inherit its look again.
        palette = QPalette();
    }
    m_ui->certNameBox->setPalette(palette);
}

void LoginDialog::onPageChanged(int index)
{
    // The signal carries the new index only, so the page being left has to be remembered here. The
    // question is asked on each move from the password tab to the certificate tab while the
    // certificate component is not installed.
    const int previous = m_lastPage;
    m_lastPage = index;
    if (previous == PageNormal && index == PageCert && !m_services.certificates.installed()) {
        if (askYesNo(m_services.ui, QStringLiteral("本机没有安装证书环境,无法使用证书,是否马上下载?")))
            m_services.urls.openCertComponentPage();
    }
}

void LoginDialog::onDevicesChanged()
{
    // The pointer needs no test, as this slot is connected only when a watcher exists.
    const QList<HidDeviceInfo> devices = m_services.devices->enumerate();
    for (const HidDeviceInfo& device : devices)
        deviceEnumerated(device);
}

void LoginDialog::deviceEnumerated(const HidDeviceInfo& device)
{
    // The comparison is exact, so the text must have the form of usbKeyId(), with its upper-case
    // hexadecimal digits. Other devices leave the list and the current tab alone.
    if (device.vendorProductText() != usbKeyId())
        return;
    m_services.certificates.refreshFromKey();
    fillCertList();
}

void LoginDialog::endApplication()
{
    // Set before done(), so whoever handles the closing of the dialog already sees the request.
    m_exitRequested = true;
    done(mrAbort);
}
