/*
 * Runs the login dialog, the main window and the certificate dialogs on top of a devservice
 * process and the OpenSSL environment. A World wires one certificate manager into both sides: the
 * application context signs with it, and the screens list, import and change its certificates. The
 * service and its database are started once and shared, while each test has its own ini file and
 * store folder. Within a test the steps build on each other, so a certificate is issued before the
 * import, imported before the login, and logged in before a bet can be signed.
 */
#include "AppConfig.h"
#include "AppContext.h"
#include "AppSecrets.h"
#include "AppUrlManager.h"
#include "BetScheme.h"
#include "CertTestKit.h"
#include "CertificateDialogs.h"
#include "CertificateManager.h"
#include "CertificateWiring.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "DevServiceProcess.h"
#include "ErrorMessages.h"
#include "FakeDeviceWatcher.h"
#include "Game.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "MatchList.h"
#include "OpenSslCertEnvironment.h"
#include "RecordingWaitIndicator.h"
#include "ScreenServices.h"
#include "ScriptedUserInteraction.h"
#include "UserInfoDialog.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"
#include "ui_LoginDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kivo::cert;

namespace {

// The manager's signer with a switch that spoils its signatures, to see the service refuse them.
class TamperingSigner final : public ICertSigner
{
public:
    // Takes over the inner signer, which in turn owns the manager, so the whole chain lives as
    // long as this object.
    explicit TamperingSigner(std::unique_ptr<CertificateManagerSigner> inner)
        : m_inner(std::move(inner))
    { }
    std::optional<CertificateSignEntry> findCert(const QString& name) const override { return m_inner->findCert(name); }
    // Flips one bit in the fifth byte from the end of the decoded signature, for example 0x41 to
    // 0x61, and encodes it again. The result is still well-formed base64 of the same length, so
    // the refusal has to come from checking the signature. An empty signature means nothing was
    // signed and is passed on as it is.
    QString signData(const QString& data) override
    {
        QString signature = m_inner->signData(data);
        if (tamper && !signature.isEmpty()) {
            QByteArray der = QByteArray::fromBase64(signature.toLatin1());
            der[der.size() - 5] = static_cast<char>(der[der.size() - 5] ^ 0x20);
            signature = QString::fromLatin1(der.toBase64());
        }
        return signature;
    }
    CertificateManager& manager() const { return m_inner->manager(); }
    // Read at each signing, so a test can switch it between two bets.
    bool tamper = false;

private:
    std::unique_ptr<CertificateManagerSigner> m_inner;
};

// Runs fn on the modal dialog of type T once it is up.
template<class T>
void whenModal(const std::function<void(T&)>& fn)
{
    // Call this before the click that opens the dialog, because that click does not return until
    // the dialog closes. The timer ticks inside the dialog's own event loop, and it lives on the
    // heap because this function returns long before.
    auto* timer = new QTimer;
    timer->setInterval(20);
    // fn is copied into the slot, since the caller's temporary is gone by the first tick.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn] {
        // With no modal widget up, or one of another type, the cast gives null and the next tick
        // tries again.
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            // Stopped before fn runs, because fn may start an event loop of its own and a further
            // tick would call it a second time.
            timer->stop();
            // The timer is still emitting its signal here, so it cannot be deleted directly.
            timer->deleteLater();
            fn(*dialog);
        }
    });
    timer->start();
}

} // namespace

// The certificate road end to end: devservice (a process) issues, the screens import, log in, bet, change the
// password, back up and delete; the key road logs in from a SoftHSM2 token after a key arrival.
class TestCertificateFlow : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests; a certificate issued by one test is still in the database for the next.
    DevServiceProcess m_service;
    // Also shared, which is why the tests use different names for their ini files and stores.
    QTemporaryDir m_dir;

    // One running client without real message boxes. Members that others point to are declared
    // first, so that they are destroyed last; services, which refers to most of them, goes first.
    struct World
    {
        // An empty module leaves out the key side; the token test alone passes one.
        explicit World(const QString& ini, const QString& store, const QString& module)
            : config(ini)
        {
            OpenSslCertEnvironment::Options env {store, module};
            // The manager, the context and the screens share one wait indicator, so a message
            // raised deep inside a login can be checked against the state of the same panel.
            auto manager = CertificateManager::create([env] { return std::make_unique<OpenSslCertEnvironment>(env); },
                                                      ui, SystemClock::instance(), &wait);
            auto signerOwned
                = std::make_unique<TamperingSigner>(std::make_unique<CertificateManagerSigner>(std::move(manager)));
            // The plain pointer has to be taken before the ownership moves into the options below.
            signer = signerOwned.get();
            KivoAppContext::Options options;
            // The options only point to members of this World, so these must outlive the context.
            options.config = &config.config();
            options.prompter = &ui;
            options.waitIndicator = &wait;
            options.clock = &SystemClock::instance();
            options.certManager = std::move(signerOwned);
            context = std::make_unique<KivoAppContext>(std::move(options));
            urls = std::make_unique<AppUrlManager>(ui, SystemClock::instance());
            login = std::make_unique<ManagerLoginCertificates>(signer->manager());
            // Filled by position, so the order here must follow the order of the fields in
            // ScreenServices.
            services
                = std::make_unique<ScreenServices>(ScreenServices {context->clientFacade(),
                                                                   config.config(),
                                                                   ui,
                                                                   wait,
                                                                   *urls,
                                                                   *login,
                                                                   &devices,
                                                                   {},
                                                                   kivo::importCertCommand(signer->manager(), ui)});
        }
        ClientFacade& facade() const { return context->clientFacade(); }
        CertificateManager& manager() const { return signer->manager(); }

        kivo::ScopedAppConfig config;
        ScriptedUserInteraction ui;
        RecordingWaitIndicator wait;
        FakeDeviceWatcher devices;
        // Not owned: the signer was handed over with the options, and this pointer is kept for the
        // tamper switch and the manager.
        TamperingSigner* signer = nullptr;
        std::unique_ptr<KivoAppContext> context;
        std::unique_ptr<AppUrlManager> urls;
        std::unique_ptr<ManagerLoginCertificates> login;
        std::unique_ptr<ScreenServices> services;
    };

    // Runs the devservice program as a one-off command on the database of the running service, so
    // that the service knows the new certificate. Returns what follows the first equals sign on
    // the first output line, so a line name=1A gives 1A, and an empty string if the command fails.
    QString issueCert(const QStringList& extra)
    {
        QByteArray out;
        QStringList args {QStringLiteral("issue-cert"), QStringLiteral("--db"), m_service.dbPath(),
                          QStringLiteral("--user"), m_service.demoUser()};
        if (!certkit::run(QStringLiteral(KIVO_DEVSERVICE), args + extra, &out))
            return {};
        return QString::fromUtf8(out.split('\n').first()).section(QLatin1Char('='), 1);
    }

    // Asks the service for game 44, the game that placeBet uses, and gives an empty issue if the
    // request fails.
    QString currentIssue(World& w)
    {
        QByteArray stream;
        if (!w.facade().getCurrentMatch(44, stream))
            return {};
        MatchList list;
        loadMatchList(stream, &list, kivo::classRef<MatchRow>());
        return list.m_issue;
    }

    // Builds a one-line slip the way the bet screen's classes do and sends it. True means that the
    // service accepted the bet, including its signature.
    bool placeBet(World& w)
    {
        const Game& lotto = *gameById(44);
        // Declared before the scheme, which keeps working with its address until the end of the
        // function.
        SlipLines orders;
        auto* item = new SlipLine;
        item->setID(1);
        item->setOrderMemo(lotto.titles(0));
        orders.add(item);
        BetScheme scheme(lotto, w.ui);
        scheme.setOrders(&orders);
        scheme.setCheckedModes({QStringLiteral("单关")});
        scheme.setMultiple(1);
        // Comes after the lines, the mode and the multiple are set and before the bet text and the
        // money are read.
        scheme.recount();
        return w.facade().personalBet(lotto, currentIssue(w), scheme.buildBetText(), 1,
                                      static_cast<int>(scheme.orderMoney()), 9);
    }

    // Tab 1 is the certificate login. The user name is not set here, because it is the certificate
    // selected in the box. The click returns once the login is over, so callers can check the
    // result directly.
    static void logIn(World& w, LoginDialog& dialog, const QString& password)
    {
        dialog.ui().loginTabs->setCurrentIndex(1);
        dialog.ui().certPasswordEdit->setText(password);
        QTest::mouseClick(dialog.m_okButton, Qt::LeftButton);
        Q_UNUSED(w);
    }

private slots:
    // Without the service no test can run; a failure here skips them all and prints the reason.
    void initTestCase() { QVERIFY2(m_service.start(), qPrintable(m_service.error())); }

    void storeCertificateEndToEnd()
    {
        const QString cbi = m_dir.filePath(QStringLiteral("demo.cbi"));
        // Kept for the whole test: after the login it must be the identifier of the installed
        // certificate.
        const QString serial
            = issueCert({QStringLiteral("--password"), QStringLiteral("cert-pw1"), QStringLiteral("--out"), cbi});
        QVERIFY(!serial.isEmpty());
        const QString ini = m_dir.filePath(QStringLiteral("store.ini"));
        QVERIFY(m_service.writeIni(ini));
        World w(ini, m_dir.filePath(QStringLiteral("store")), QString());

        // Import from the login dialog's "导入证书".
        auto dialog = std::make_unique<LoginDialog>(*w.services);
        dialog->show();
        QVERIFY(dialog->ui().importCertButton->isEnabled());
        // Answers the import's confirmation question, and is queued before the dialog that asks it
        // exists.
        w.ui.queueAnswer(true);
        // Set up before the mouse click below, which blocks until the import dialog has closed.
        whenModal<ImportCertificateDialog>([&cbi](ImportCertificateDialog& import) {
            import.m_filePath->setText(cbi);
            import.m_password->setText(QStringLiteral("cert-pw1"));
            import.m_okButton->click();
        });
        QTest::mouseClick(dialog->ui().importCertButton, Qt::LeftButton);
        QCOMPARE(w.ui.lastText(), QStringLiteral("指定证书已成功导入!"));
        // The open login dialog has read the list again after the import and selected the new
        // name.
        QCOMPARE(dialog->ui().certNameBox->currentText(), m_service.demoUser());
        // Orange is the colour of a store certificate from an ordinary authority.
        QCOMPARE(dialog->ui().certNameBox->palette().color(QPalette::Base), QColor(255, 128, 64));
        w.ui.clear();

        // A wrong password first, then the right one. The login runs inside the wait dialog, which is hidden
        // before the certificate's message shows.
        QList<bool> waitUp;
        // Notes at the moment of each message whether the wait panel was up; asking afterwards
        // would only show the final state.
        w.ui.setOnShown([&w, &waitUp](const ScriptedUserInteraction::Shown&) { waitUp << w.wait.isShown(); });
        logIn(w, *dialog, QStringLiteral("wrong"));
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("证书密码错误请重新输入")});
        // The list has one entry, so there was one message, and false means that the panel was
        // hidden when it came.
        QCOMPARE(waitUp, QList<bool> {false});
        QVERIFY(w.wait.events().contains(QStringLiteral("show:") + ClientFacade::waitingText()));
        QCOMPARE(w.wait.waitingDepth(), 0);
        // The callback refers to the local waitUp, so it is removed once the check is done.
        w.ui.setOnShown({});
        QCOMPARE(dialog->result(), int(mrNone));
        w.ui.clear();
        // The same dialog is tried again, which shows that a failed login leaves it usable.
        logIn(w, *dialog, QStringLiteral("cert-pw1"));
        QCOMPARE(dialog->result(), int(mrYes));
        // A successful login says nothing; any message is printed to explain the failure.
        QVERIFY2(w.ui.shown().isEmpty(), qPrintable(w.ui.texts().join(u'|')));
        QVERIFY(w.facade().isCALogin());
        QCOMPARE(w.manager().findCert(m_service.demoUser())->certIdent, serial);
        // The service knows the user holds a certificate: the profile says so with -1.
        QVERIFY(w.facade().userInfo().user.IsCAUsered);
        QVERIFY2(UserInfoDialog::userLines(w.facade().userInfo()).contains(QStringLiteral("是否证书用户:=-1")),
                 qPrintable(UserInfoDialog::userLines(w.facade().userInfo()).join(u'|')));
        // The dialog goes, but the login lives on in the facade, which the bets below depend on.
        dialog.reset();

        // The bet carries a signature the service checks; a spoiled one is refused.
        QVERIFY2(placeBet(w), qPrintable(w.ui.texts().join(u'|')));
        QVERIFY(w.ui.shown().isEmpty());
        w.signer->tamper = true;
        QVERIFY(!placeBet(w));
        // The service's code reaches the user as its message text, and as the only message.
        QCOMPARE(w.ui.texts(), QStringList {errorMessage(QStringLiteral("Bet501"))});
        w.signer->tamper = false;
        w.ui.clear();

        // Right identifier, built-in password, no proof: refused.
        const QString enciphered = encryptValue(AppSecrets().cipherKey, AppSecrets().certLoginPassword, 1);
        // The empty last argument is the proof. The identifier and the password are those of a
        // valid certificate login, so only the lack of a proof is left to cause the refusal.
        QVERIFY(!w.facade().login(m_service.demoUser(), enciphered, serial, QString()));
        QCOMPARE(w.ui.lastText(), errorMessage(QStringLiteral("User0007")));
        w.ui.clear();

        // Password change, backup and delete through the main window's dialogs.
        auto change = createCertDialog(2, w.manager(), w.ui, nullptr);
        // The cast relies on tag 2 creating the password dialog; the fields for the new password
        // are not in the base class that createCertDialog returns.
        auto& changeDialog = static_cast<CertificatePasswordDialog&>(*change);
        changeDialog.m_password->setText(QStringLiteral("cert-pw1"));
        changeDialog.m_newPassword->setText(QStringLiteral("cert-pw2"));
        changeDialog.m_repeatPassword->setText(QStringLiteral("cert-pw2"));
        changeDialog.m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("修改密码成功!")});
        w.ui.clear();

        const QString backup = m_dir.filePath(QStringLiteral("backup.cbi"));
        auto exportDialog = createCertDialog(4, w.manager(), w.ui, nullptr);
        // The new password is used from here on, so backup and delete also prove that the change
        // reached the store.
        exportDialog->m_password->setText(QStringLiteral("cert-pw2"));
        exportDialog->m_filePath->setText(backup);
        exportDialog->m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("指定证书已成功备份!")});
        // Opens the backup in a separate environment with its own store folder. An empty result
        // means that the password fits, so the backup needs nothing from the store it came from.
        QCOMPARE(OpenSslCertEnvironment({m_dir.filePath(QStringLiteral("check")), {}})
                     .testFilePassword(backup, QStringLiteral("cert-pw2")),
                 QString());
        w.ui.clear();

        auto deleteDialog = createCertDialog(3, w.manager(), w.ui, nullptr);
        deleteDialog->m_password->setText(QStringLiteral("cert-pw2"));
        deleteDialog->m_okButton->click();
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("指定证书已成功删除!")});
        QCOMPARE(w.manager().count(), 0);
    }

    void mainWindowCommandsOpenTheDialogs()
    {
        const QString ini = m_dir.filePath(QStringLiteral("main.ini"));
        QVERIFY(m_service.writeIni(ini));
        World w(ini, m_dir.filePath(QStringLiteral("mainstore")), QString());
        MainFrameFactories frames;
        // Ties the window's four certificate commands to dialogs over this World's manager.
        frames.showCertDialog = kivo::certDialogCommands(w.manager(), w.ui);
        MainWindow window(*w.services, QStringLiteral(KIVO_RESOURCE_RCC), std::move(frames));
        const QList<QPair<QAction*, QString>> commands {
            {window.m_importCertAction, QStringLiteral("导入数字证书")},
            {window.m_changeCertPasswordAction, QStringLiteral("修改数字证书密码")},
            {window.m_deleteCertAction, QStringLiteral("删除数字证书")},
            {window.m_exportCertAction, QStringLiteral("导出数字证书")},
        };
        for (const auto& [action, caption] : commands) {
            QVERIFY(action->isVisible());
            QString seen;
            // Waits for the common base class, so that a wrong dialog is caught too and shows up
            // as a wrong title.
            whenModal<CertificateDialogBase>([&seen](CertificateDialogBase& dialog) {
                seen = dialog.windowTitle();
                // Cancelling ends the modal loop, without which trigger() below would not return.
                dialog.m_cancelButton->click();
            });
            action->trigger();
            QCOMPARE(seen, caption);
        }
    }

    // The token plays the part of a hardware key: the certificate is issued straight onto it, and
    // the login dialog takes notice when the fake watcher reports a device.
    void keyCertificateAfterArrival()
    {
        if (!QFileInfo::exists(certkit::SoftToken::module()))
            QSKIP("SoftHSM2 is not installed");
        const QString tokenDir = m_dir.filePath(QStringLiteral("token"));
        QVERIFY(certkit::SoftToken::init(tokenDir, QStringLiteral("kivokey"), QStringLiteral("2468")));
        // There is no --out here. The module, token and PIN arguments direct the command to the
        // token, so no backup file has to be imported.
        QVERIFY(!issueCert({QStringLiteral("--password"), QStringLiteral("unused-pw"),
                            QStringLiteral("--pkcs11-module"), certkit::SoftToken::module(), QStringLiteral("--token"),
                            QStringLiteral("kivokey"), QStringLiteral("--pin"), QStringLiteral("2468")})
                     .isEmpty());
        const QString ini = m_dir.filePath(QStringLiteral("key.ini"));
        QVERIFY(m_service.writeIni(ini));
        World w(ini, m_dir.filePath(QStringLiteral("keystore")), certkit::SoftToken::module());

        auto dialog = std::make_unique<LoginDialog>(*w.services);
        dialog->show();
        // The token already carries the certificate, but the list stays empty until a key arrival
        // is reported.
        QCOMPARE(dialog->ui().certNameBox->count(), 0);
        HidDeviceInfo key;
        key.vendorId = 0x096e;
        key.productId = 0x0801;
        key.path = QStringLiteral("/dev/hidraw7");
        // Only the announcement is simulated; the certificate is then read from the token through
        // the PKCS#11 module.
        w.devices.plug(key);
        // The dialog moves to the certificate tab by itself when the key arrives.
        QCOMPARE(dialog->ui().loginTabs->currentIndex(), 1);
        QCOMPARE(dialog->ui().certNameBox->currentText(), m_service.demoUser());
        // Yellow marks a certificate that lives on a key.
        QCOMPARE(dialog->ui().certNameBox->palette().color(QPalette::Base), QColor(255, 255, 0));

        logIn(w, *dialog, QStringLiteral("1111"));
        // Unlike a store certificate, a key reports how many tries are left, and the message
        // passes that on.
        QCOMPARE(w.ui.texts(), QStringList {QStringLiteral("证书密码错误请重新输入 重试还剩下 2 次")});
        w.ui.clear();
        logIn(w, *dialog, QStringLiteral("2468"));
        QCOMPARE(dialog->result(), int(mrYes));
        QVERIFY2(w.ui.shown().isEmpty(), qPrintable(w.ui.texts().join(u'|')));
        dialog.reset();
        // This signature is made with the key on the token and has to satisfy the service just as
        // a store signature does.
        QVERIFY2(placeBet(w), qPrintable(w.ui.texts().join(u'|')));
    }
};

// Gives the screens the QApplication they need.
QTEST_MAIN(TestCertificateFlow)
#include "tst_certificateflow.moc"
