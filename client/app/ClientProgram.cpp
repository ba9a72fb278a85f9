#include "ClientProgram.h"

#include "AccountScreens.h"
#include "AppContext.h"
#include "AppUrlManager.h"
#include "BaseDialog.h"
#include "BrowserHost.h"
#include "CertificateWiring.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "DeviceWatcher.h"
#include "InputHold.h"
#include "InstallJournal.h"
#include "KivoException.h"
#include "LoginCertificates.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "ProcessLauncher.h"
#include "QtUserInteraction.h"
#include "ScreenServices.h"
#include "SingleInstanceGuard.h"
#include "Startup.h"
#include "StartupWaitIndicator.h"
#include "WaitDialog.h"
#include "WindowActivation.h"

#ifdef KIVO_HAVE_BETTING
#include "AppConfig.h"
#include "BetSlipPage.h"
#include "SpHistoryStore.h"
#endif

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

// The objects of the program that are not the application context's, in the order they are made.
struct ClientProgram::Objects
{
    ProcessLauncher launcher;
    std::unique_ptr<QtUserInteraction> ui;
    WaitingDialogIndicator wait;
    // What the facade and the screens are given: the wait dialog, held back for quick calls until the login
    // dialog is on screen.
    std::unique_ptr<StartupWaitIndicator> startupWait;
    SystemClock clock;
    NoCertificateEnvironment noCertificates;
    std::unique_ptr<ManagerLoginCertificates> certificates;
    std::unique_ptr<BrowserHost> browser;
    std::unique_ptr<AppUrlManager> urls;
    std::unique_ptr<DeviceWatcher> devices;
#ifdef KIVO_HAVE_BETTING
    std::unique_ptr<SpHistoryStore> spHistory;
#endif
};

ClientProgram::ClientProgram(Options options)
    : m_objects(std::make_unique<Objects>())
    , m_folder(options.programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : options.programFolder)
{
    Objects& objects = *m_objects;
    m_launcher = options.launcher ? options.launcher : &objects.launcher;
    if (!options.ui) {
        objects.ui = std::make_unique<QtUserInteraction>(*m_launcher, kivo::applicationTitle());
        m_ui = objects.ui.get();
    } else {
        m_ui = options.ui;
    }

    objects.startupWait = std::make_unique<StartupWaitIndicator>(objects.wait);
    KivoAppContext::Options contextOptions;
    contextOptions.prompter = m_ui;
    contextOptions.waitIndicator = objects.startupWait.get();
    contextOptions.clock = &objects.clock;
    const kivo::CertificatePlaces certificatePlaces {options.certificateStore, options.pkcs11Module};
    contextOptions.makeCertManager
        = [certificatePlaces, &wait = objects.wait](IAppConfig& config, IPrompter& prompter, IClock& clock) {
              return kivo::makeCertManager(certificatePlaces, config, prompter, clock, wait);
          };
    m_context = std::make_unique<KivoAppContext>(std::move(contextOptions));

    ClientFacade& service = m_context->clientFacade();
    objects.browser = std::make_unique<BrowserHost>(*m_ui);
    objects.urls = std::make_unique<AppUrlManager>(*m_ui, objects.clock, objects.browser.get());
    objects.urls->setClientConfigSource([&service] { return service.clientConfig(); });
    objects.browser->setHomeHandler([this] { m_objects->urls->openHomePage(); });
    objects.browser->setForumHandler([this] { m_objects->urls->openForum(); });
    objects.devices = createDeviceWatcher();
    CertificateManager* certManager = kivo::certManagerOf(m_context->certManager());
    if (certManager)
        objects.certificates = std::make_unique<ManagerLoginCertificates>(*certManager);

    m_services.reset(new ScreenServices {service,
                                         m_context->appConfig(),
                                         *m_ui,
                                         *objects.startupWait,
                                         *objects.urls,
                                         objects.certificates ? static_cast<ILoginCertificates&>(*objects.certificates)
                                                              : objects.noCertificates,
                                         objects.devices.get(),
                                         {},
                                         {}});
    if (certManager)
        m_services->showImportCert = kivo::importCertCommand(*certManager, *m_ui);

    plugAccountScreens(*m_services);

    // Last of the set-up: the single-instance guard.
    m_guard = std::make_unique<SingleInstanceGuard>();
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: set-up done";
}

ClientProgram::~ClientProgram()
{
    // Windows first, then the objects they use, in reverse order of making.
    m_main.reset();
    m_guard.reset();
    m_services.reset();
    m_objects->devices.reset();
    m_objects->certificates.reset();
    m_objects->urls.reset();
    m_objects->browser.reset();
    m_context.reset();
}

void ClientProgram::bringToFront()
{
    qCInfo(lcStartup) << "another start asked this instance to come forward";
    QWidget* window = applicationMainForm();
    if (!window)
        window = QApplication::activeModalWidget();
    bringApplicationToFront(window);
}

int ClientProgram::run()
{
    // The login dialog closing must not end the program before the main window opens.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!m_guard->claim()) {
        qCInfo(lcStartup) << "another instance runs; it was asked to come forward";
        return 0;
    }
    QObject::connect(m_guard.get(), &SingleInstanceGuard::activateRequested, m_guard.get(), [this] { bringToFront(); });
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: first instance";

    // An update that a crash interrupted is finished before anything of the program folder is used.
    kivoupdate::finishInterruptedInstall(m_folder);
    if (kivo::completePendingUpdaterReplacement(m_folder))
        qCInfo(lcStartup) << "the updater was replaced by its pending copy";

    bool exitRequested = false;
    bool updateStarted = false;
    // A start-up failure inside the dialog's event loop (an update address that cannot be deciphered): it ends
    // the program, shown once the dialog is gone; an exception left to the event loop would vanish there.
    QString startupError;
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: showing the login dialog";
    // Runs first thing in the dialog's own event loop, i.e. once it is shown: the cold-start benchmark's mark.
    // The version check follows here rather than before the dialog: the dialog needs nothing from it, and the
    // network, the cipher library and the text converters it starts are then loaded while the user sees the
    // dialog. Until it has answered no login can begin: the dialog's input is held back.
    const auto checkOnceShown = [this, &updateStarted, &startupError](LoginDialog& login) {
        QTimer::singleShot(0, &login, [this, &updateStarted, &startupError, &login] {
            qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: login dialog on screen";
            QPointer<LoginDialog> alive(&login);
            try {
                InputHold hold({&login});
                updateStarted = kivo::runVersionCheck(*m_context, *m_launcher, m_folder);
                if (hold.heldEvents() > 0)
                    qCInfo(lcStartup) << hold.heldEvents() << "input events to the login dialog held back";
            } catch (const KivoException& e) {
                startupError = e.message();
            }
            m_objects->startupWait->passThrough();
            if (!startupError.isEmpty()) {
                qCWarning(lcStartup) << "the start-up failed:" << startupError;
                if (alive)
                    login.reject();
                return;
            }
            if (updateStarted) {
                qCInfo(lcStartup) << "an update was started: the login dialog closes";
                if (alive)
                    login.reject();
                return;
            }
            qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: login dialog ready";
        });
    };
    auto dialog = std::make_unique<LoginDialog>(*m_services, defaultDialogOwner());
    qCInfo(lcStartup) << kivo::startupElapsedMs() << "ms: login dialog made";
    const int result
        = showCreatedDialog<LoginDialog>(std::move(dialog), checkOnceShown, [&exitRequested](LoginDialog& login) {
              exitRequested = login.exitRequested();
          });
    qCInfo(lcStartup) << "login dialog ended with" << result;
    if (!startupError.isEmpty()) {
        m_ui->showError(startupError);
        return 1;
    }
    if (result != mrYes || exitRequested || updateStarted)
        return 0;

    MainFrameFactories frames;
    plugAccountFrames(*m_services, frames);
#ifdef KIVO_HAVE_BETTING
    // Opened once logged in: the login dialog does not wait for it.
    m_objects->spHistory = std::make_unique<SpHistoryStore>(
        SpHistoryStore::fileNameIn(kivo::ConfigLocation::forCurrentProcess().folder), &m_objects->clock);
    frames.createBetSlip = makeBetSlipFactory(BetSlipServices {m_services->service,
                                                               m_services->ui,
                                                               m_services->wait,
                                                               &m_services->config,
                                                               &m_services->urls,
                                                               {},
                                                               {},
                                                               m_objects->spHistory.get()});
    frames.applyBetSlipPrivilege = applyBetSlipPrivilege;
#endif
    if (CertificateManager* certManager = kivo::certManagerOf(m_context->certManager()))
        frames.showCertDialog = kivo::certDialogCommands(*certManager, *m_ui);
    m_main = std::make_unique<MainWindow>(*m_services, QDir(m_folder).filePath(QStringLiteral("Resource.rcc")),
                                          std::move(frames));
    setApplicationMainForm(m_main.get());
    // Closing the main window ends the program: a browser window left open must not keep it running (and
    // holding the single-instance lock).
    QObject::connect(
        m_main.get(), &MainWindow::closed, qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    m_main->show();
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    if (QWidget* browser = m_objects->browser->window() ? m_objects->browser->window()->widget() : nullptr)
        browser->hide();
    return code;
}
