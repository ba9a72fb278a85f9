// The main window with its real frames (the bet slip of each game, the statement, the order history) against the
// reference back end: every command in turn, and after each exactly one frame on show, nothing of another frame
// visible behind it. With KIVO_SCREENSHOT_DIR set, the whole window is saved after each command at 1024×768 and
// 1280×1024.

#include "AccountScreens.h"
#include "ClientFacade.h"
#include "MainWindow.h"
#include "ScreenWorld.h"
#ifdef KIVO_HAVE_BETTING
#include "BetSlipPage.h"
#endif

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

class TestMainPages final : public QObject
{
    Q_OBJECT

private:
    DevServiceProcess m_service;
    QTemporaryDir m_dir;
    std::unique_ptr<ScreenWorld> m_world;

    MainFrameFactories frames()
    {
        MainFrameFactories f;
        plugAccountFrames(*m_world->services, f);
#ifdef KIVO_HAVE_BETTING
        f.createBetSlip = makeBetSlipFactory(BetSlipServices {
            m_world->service(), m_world->ui, m_world->wait, &m_world->config(), m_world->urls.get(), {}, {}});
        f.applyBetSlipPrivilege = applyBetSlipPrivilege;
#endif
        return f;
    }

    // Every command of the window: the menu items in menu order, then the tool bar's own buttons.
    static QList<std::pair<QString, std::function<void()>>> commands(MainWindow& window)
    {
        QList<std::pair<QString, std::function<void()>>> all;
        const auto menus = window.menuBar()->actions();
        for (QAction* menu : menus) {
            if (!menu->menu())
                continue;
            const auto items = menu->menu()->actions();
            for (QAction* item : items) {
                if (item->isSeparator() || !item->isVisible() || !item->isEnabled())
                    continue;
                all.push_back({item->objectName(), [item] { item->trigger(); }});
            }
        }
        const auto buttons = window.m_toolBar->findChildren<QToolButton*>();
        for (QToolButton* button : buttons) {
            if (button->objectName().isEmpty() || !button->isVisible() || !button->isEnabled())
                continue;
            all.push_back({button->objectName(), [button] { button->click(); }});
        }
        return all;
    }

    static QStringList visibleWidgetsOf(QWidget* frame)
    {
        QStringList visible;
        if (!frame)
            return visible;
        if (frame->isVisible())
            visible << frame->objectName();
        const auto children = frame->findChildren<QWidget*>();
        for (QWidget* w : children) {
            if (w->isVisible())
                visible << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                      : w->objectName());
        }
        return visible;
    }

    // Exactly one of the bet slip, the work frame and the banner is on show, and it covers the client area.
    static void verifyOneFrame(MainWindow& window, const QString& command)
    {
        QWidget* front = window.frontFrame();
        QWidget* shown = front ? front : window.m_banner;
        QVERIFY2(shown->isVisible(), qPrintable(command));
        QVERIFY2(shown->autoFillBackground(), qPrintable(command));
        QCOMPARE(shown->geometry(), shown->parentWidget()->rect());
        for (QWidget* other : {window.betSlip(), window.workFrame()}) {
            if (other == front)
                continue;
            const QStringList visible = visibleWidgetsOf(other);
            QVERIFY2(visible.isEmpty(),
                     qPrintable(command + QStringLiteral(": visible behind: ") + visible.join(u',')));
        }
        if (front)
            QVERIFY2(!window.m_banner->isVisible(), qPrintable(command));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY(m_dir.isValid());
        const QString ini = m_dir.filePath(QStringLiteral("KivoClient.ini"));
        QVERIFY(m_service.writeIni(ini));
        m_world = std::make_unique<ScreenWorld>(ini);
        ClientFacade& service = m_world->service();
        service.loadClientConfig();
        const QString enciphered = encryptValue(AppSecrets().cipherKey, m_service.demoPassword(), 1);
        QVERIFY(service.login(m_service.demoUser(), enciphered, QString(), QString()));
        service.userInfo().setPassword(m_service.demoPassword());
        QVERIFY(service.refreshUserInfo());
    }

    void cleanupTestCase()
    {
        m_world.reset();
        m_service.stop();
    }

    void everyCommandShowsOneFrame_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024x768") << QSize(1024, 768);
        QTest::newRow("1280x1024") << QSize(1280, 1024);
    }

    void everyCommandShowsOneFrame()
    {
        QFETCH(QSize, size);
        auto window = std::make_unique<MainWindow>(*m_world->services, QStringLiteral(KIVO_RESOURCE_RCC), frames());
        window->resize(size);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString shots = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (!shots.isEmpty())
            QDir().mkpath(shots);

        // Dialogs and pop-up menus a command opens are closed again as soon as they show; questions are
        // answered no, so the session and the window stay.
        QTimer closer;
        closer.setInterval(20);
        connect(&closer, &QTimer::timeout, &closer, [] {
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start();

        int step = 0;
        QStringList seen;
        // The statement and history after a game, and a game after them, are the cases that matter; the whole
        // list runs twice so that every command follows both kinds of frame.
        for (int round = 0; round < 2; ++round) {
            for (const auto& [name, run] : commands(*window)) {
                run();
                QTest::qWait(30);
                QVERIFY(window->isVisible());
                verifyOneFrame(*window, name);
                if (QTest::currentTestFailed())
                    return;
                seen << name;
                if (!shots.isEmpty() && round == 0)
                    window->grab().save(QDir(shots).filePath(QStringLiteral("main-%1x%2-%3-%4.png")
                                                                 .arg(size.width())
                                                                 .arg(size.height())
                                                                 .arg(step++, 2, 10, QLatin1Char('0'))
                                                                 .arg(name)));
            }
        }
        closer.stop();
        for (const char* name : {"Act44", "Act47", "ActStatement", "ActHistoryOrders", "ActAccountInfo", "ActModifyPwd",
                                 "ActAbout", "btnAccountDetail", "btnHistoryOrder", "btndcPlay"})
            QVERIFY2(seen.contains(QLatin1String(name)), name);
#ifdef KIVO_HAVE_BETTING
        // A game after the history: the slip in front, the history hidden but kept.
        window->m_orderHistoryAction->trigger();
        QVERIFY(window->workFrame());
        window->m_totalGoalsAction->trigger();
        QVERIFY(window->betSlip());
        QCOMPARE(window->frontFrame(), window->betSlip());
        QVERIFY(window->workFrame());
        verifyOneFrame(*window, QStringLiteral("Act45 after the history"));
#endif
        m_world->ui.queueAnswer(true);
        window->close();
    }
};

QTEST_MAIN(TestMainPages)
#include "tst_mainpages.moc"
