// Every dialog and window of the client on a 1024 x 768 screen (the offscreen platform given one screen of that
// size): each opens with its whole frame on the screen, its command buttons included, and scrolls inside where its
// content is taller. With KIVO_SCREENSHOT_DIR set each is saved as it shows.

#include "AboutDialog.h"
#include "BaseDialog.h"
#include "BetSlipPage.h"
#include "CertificateDialogs.h"
#include "CertificateManager.h"
#include "ChangeOptionDialog.h"
#include "Clock.h"
#include "Game.h"
#include "GroupBuyDialog.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "OpenSslCertEnvironment.h"
#include "PasswordChangeDialog.h"
#include "RegisterDialog.h"
#include "ScreenWorld.h"
#include "SoftKeyboard.h"
#include "SpChartWindow.h"
#include "SpHistoryStore.h"
#include "SpHistoryView.h"
#include "TicketUploadDialog.h"
#include "UserInfoDialog.h"
#include "WaitDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QSize ScreenSize(1024, 768);

// The screen the test runs on, as the offscreen platform reads it.
QByteArray screenConfig()
{
    return QByteArrayLiteral(R"({"screens": [{"name": "small", "x": 0, "y": 0, "width": 1024, "height": 768,
                              "logicalDpi": 96, "dpr": 1}]})");
}

} // namespace

class TestScreenFit final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void accountDialogs();
    void certificateDialogs();
    void uploadDialogs_data();
    void uploadDialogs();
    void groupBuyDialog();
    void optionPopUp_data();
    void optionPopUp();
    void softKeyboard();
    void waitDialog();
    void mainWindowAndSpCharts();

private:
    // Shows the window and checks that its frame and every visible button lie on the screen.
    void verifyOnScreen(QWidget* window, const QString& name);

    DevServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<ScreenWorld> m_world;
};

void TestScreenFit::initTestCase()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    if (screen->geometry().size() != ScreenSize)
        QSKIP("the screen is not 1024 x 768 (the offscreen platform is not in use)");
    QVERIFY2(m_service.start(), qPrintable(m_service.error()));
    const QString ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
    QVERIFY(m_service.writeIni(ini));
    m_world = std::make_unique<ScreenWorld>(ini);
    ClientFacade& service = m_world->service();
    QVERIFY(service.login(m_service.demoUser(), encryptValue(AppSecrets().cipherKey, m_service.demoPassword(), 1),
                          QString(), QString()));
    service.loadClientConfig();
    QVERIFY(service.refreshUserInfo());
}

void TestScreenFit::cleanupTestCase()
{
    m_world.reset();
    m_service.stop();
}

void TestScreenFit::verifyOnScreen(QWidget* window, const QString& name)
{
    window->show();
    QVERIFY2(QTest::qWaitForWindowExposed(window), qPrintable(name));
    QCoreApplication::processEvents();
    const QRect area = window->screen()->availableGeometry();
    QCOMPARE(area.size(), ScreenSize);
    const QRect frame = window->frameGeometry();
    QVERIFY2(area.contains(frame),
             qPrintable(QStringLiteral("%1: %2,%3 %4x%5")
                            .arg(name)
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(frame.width())
                            .arg(frame.height())));
    // Every command button that shows can be reached on the screen.
    const auto buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (!button->isVisibleTo(window) || qobject_cast<QScrollArea*>(button->parentWidget()))
            continue;
        // Buttons inside a scroll area are reached by scrolling; the others are on the screen.
        bool scrolled = false;
        for (QWidget* w = button->parentWidget(); w && w != window; w = w->parentWidget())
            scrolled = scrolled || qobject_cast<QScrollArea*>(w);
        if (scrolled)
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        QVERIFY2(area.contains(onScreen), qPrintable(name + QStringLiteral(": ") + button->text()));
    }
    const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        window->grab().save(QDir(folder).filePath(QStringLiteral("1024x768-%1.png").arg(name)));
}

void TestScreenFit::accountDialogs()
{
    ScreenServices& services = *m_world->services;
    {
        LoginDialog dialog(services);
        verifyOnScreen(&dialog, QStringLiteral("login"));
    }
    {
        RegisterDialog dialog(services);
        verifyOnScreen(&dialog, QStringLiteral("register"));
    }
    {
        PasswordChangeDialog dialog(services);
        verifyOnScreen(&dialog, QStringLiteral("password"));
    }
    {
        UserInfoDialog dialog(services);
        verifyOnScreen(&dialog, QStringLiteral("userinfo"));
    }
    {
        AboutDialog dialog;
        verifyOnScreen(&dialog, QStringLiteral("about"));
    }
}

void TestScreenFit::certificateDialogs()
{
    QTemporaryDir store;
    SystemClock clock;
    const QString folder = store.path();
    auto manager = CertificateManager::create(
        [folder] {
            return std::make_unique<OpenSslCertEnvironment>(OpenSslCertEnvironment::Options {folder, {}});
        },
        m_world->ui, clock);
    QVERIFY(manager);
    for (const int tag : {1, 2, 3, 4}) {
        auto dialog = createCertDialog(tag, *manager, m_world->ui, nullptr);
        QVERIFY(dialog);
        verifyOnScreen(dialog.get(), QStringLiteral("certificate-%1").arg(tag));
    }
}

void TestScreenFit::uploadDialogs_data()
{
    QTest::addColumn<int>("game");
    for (const int game : {44, 45, 46, 47, 48})
        QTest::newRow(qPrintable(QString::number(game))) << game;
}

void TestScreenFit::uploadDialogs()
{
    QFETCH(int, game);
    TicketUploadDialog dialog(UploadServices {m_world->service(), m_world->ui, m_world->wait});
    dialog.setLotto(gameById(game));
    verifyOnScreen(&dialog, QStringLiteral("upload-%1").arg(game));
    // The commands below the form show; the form scrolls to its last box where it is taller than the room.
    QVERIFY(dialog.m_betButton->isVisible());
    QVERIFY(dialog.m_groupBuyButton->isVisible());
    QScrollArea* scroll = dialog.m_formScroll;
    scroll->ensureWidgetVisible(dialog.m_betBox);
    QCoreApplication::processEvents();
    const QRect box(dialog.m_betBox->mapTo(scroll->viewport(), QPoint(0, 0)), dialog.m_betBox->size());
    QVERIFY(scroll->viewport()->rect().intersects(box));
    // Nothing is cut sideways.
    QVERIFY(!scroll->horizontalScrollBar()->isVisible());
}

void TestScreenFit::groupBuyDialog()
{
    GroupBuyDialog dialog;
    dialog.setSession(&m_world->service().userInfo());
    dialog.setUserInteraction(&m_world->ui);
    dialog.m_schemeMoney = 1000;
    dialog.prepare();
    verifyOnScreen(&dialog, QStringLiteral("groupbuy"));
}

void TestScreenFit::optionPopUp_data()
{
    QTest::addColumn<int>("game");
    for (const int game : {44, 45, 46, 47, 48})
        QTest::newRow(qPrintable(QString::number(game))) << game;
}

void TestScreenFit::optionPopUp()
{
    QFETCH(int, game);
    // Placed at the bet lines of a slip low on the right of the screen: it still shows whole.
    ChangeOptionDialog dialog;
    dialog.setLotto(gameById(game));
    dialog.placeAt(QRect(QPoint(ScreenSize.width() - 260, ScreenSize.height() - 120), QSize(250, 100)));
    verifyOnScreen(&dialog, QStringLiteral("options-%1").arg(game));
}

void TestScreenFit::softKeyboard()
{
    SoftKeyboard keyboard;
    keyboard.move(ScreenSize.width() - 50, ScreenSize.height() - 40);
    verifyOnScreen(&keyboard, QStringLiteral("softkeyboard"));
}

void TestScreenFit::waitDialog()
{
    WaitDialog dialog;
    dialog.label()->setText(ClientFacade::waitingText());
    verifyOnScreen(&dialog, QStringLiteral("wait"));
}

void TestScreenFit::mainWindowAndSpCharts()
{
    MainFrameFactories frames;
    auto window
        = std::make_unique<MainWindow>(*m_world->services, QStringLiteral(KIVO_RESOURCE_RCC), std::move(frames));
    verifyOnScreen(window.get(), QStringLiteral("mainwindow"));
    // The SP charts of a bet slip in the main window, after a refresh.
    SpHistoryStore store(SpHistoryStore::fileNameIn(m_dir.path()), &m_world->clock);
    for (const int game : {44, 47}) {
        BetSlipServices services {
            m_world->service(), m_world->ui, m_world->wait, &m_world->config(), m_world->urls.get(), {}, {}, &store};
        auto* slip = new BetSlipPage(gameById(game), services, window.get());
        window->setCentralWidget(slip);
        QVERIFY(slip->hasMatches());
        m_world->clock.advance(60000);
        slip->refreshSchedule();
        SpChartWindow* chart = slip->spHistoryView()->openChart(0);
        QVERIFY(chart);
        verifyOnScreen(chart, QStringLiteral("spchart-%1").arg(game));
        chart->close();
    }
}

int main(int argc, char** argv)
{
    // One screen of 1024 x 768 for the offscreen platform, unless the test runs on another platform.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screen.json"));
    QFile file(config);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(screenConfig());
        file.close();
    }
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (platform.isEmpty() || platform == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
    QApplication app(argc, argv);
    TestScreenFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
