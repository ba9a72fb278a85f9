// KivoClient's program object from the login dialog to the end of its main window, against the reference back
// end, in this process.

#include "AppConfig.h"
#include "ClientProgram.h"
#include "DevServiceProcess.h"
#include "FakeProcessLauncher.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "ScriptedUserInteraction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TestClientProgram final : public QObject
{
    Q_OBJECT

private:
    DevServiceProcess m_service;
    QTemporaryDir m_home;

    QString iniPath() const
    {
        const QString iniName = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".ini");
        return m_home.filePath(QStringLiteral("KivoClient/") + iniName);
    }

    // The program's files are beside the resource file; questions go to ui, programs it starts to launcher.
    static ClientProgram::Options programOptions(ScriptedUserInteraction& ui, FakeProcessLauncher& launcher)
    {
        ClientProgram::Options options;
        options.programFolder = QFileInfo(QStringLiteral(KIVO_RESOURCE_RCC)).absolutePath();
        options.ui = &ui;
        options.launcher = &launcher;
        return options;
    }

    template<class Widget>
    static Widget* topLevel()
    {
        const auto windows = QApplication::topLevelWidgets();
        for (QWidget* w : windows) {
            if (auto* found = qobject_cast<Widget*>(w); found && found->isVisible())
                return found;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_service.start(), qPrintable(m_service.error()));
        QVERIFY(m_home.isValid());
        qputenv("APPDATA", m_home.path().toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", m_home.path().toLocal8Bit());
        QVERIFY(QDir(m_home.path()).mkpath(QStringLiteral("KivoClient")));
        QVERIFY(m_service.writeIni(iniPath()));
    }

    // A window of the program left open (the browser's) does not keep it running once the main window closed.
    void closingTheMainWindowEndsTheProgram()
    {
        ScriptedUserInteraction ui;
        FakeProcessLauncher launcher;
        ClientProgram program(programOptions(ui, launcher));

        QWidget leftOpen;
        leftOpen.setWindowTitle(QStringLiteral("Kivo浏览器"));
        bool mainClosed = false;
        bool hung = false;
        QTimer step;
        step.setInterval(50);
        connect(&step, &QTimer::timeout, &step, [&] {
            if (auto* login = topLevel<LoginDialog>()) {
                login->m_guestAction->trigger();
                return;
            }
            MainWindow* main = program.mainWindow();
            if (!main || !main->isVisible() || mainClosed)
                return;
            leftOpen.show();
            ui.queueAnswer(true);
            mainClosed = main->close();
        });
        step.start();
        // Should the program hang on, the open window is closed so the test ends and reports it.
        QTimer::singleShot(60000, &leftOpen, [&] {
            hung = true;
            leftOpen.close();
        });
        const int code = program.run();
        step.stop();
        QVERIFY(mainClosed);
        QVERIFY2(!hung, "the program ran on after its main window closed");
        QCOMPARE(code, 0);
        QVERIFY(ui.texts().contains(QStringLiteral("是否退出Kivo客户端?")));
    }

    // An update address in the settings that does not decipher ends the program with the cipher's message,
    // whether the service has a newer client or not; neither the updater nor a login follows.
    void anUpdateAddressThatDoesNotDecipherEndsTheProgram_data()
    {
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("message");
        const QString base64 = QStringLiteral("Base64: Incorrect string format");
        QTest::newRow("update due, not Base64") << QStringLiteral("2") << QStringLiteral("abc") << base64;
        QTest::newRow("no update, not Base64") << QStringLiteral("1.90") << QStringLiteral("abc") << base64;
        QTest::newRow("update due, partial block")
            << QStringLiteral("2") << QStringLiteral("abcd") << QStringLiteral("Invalid buffer size for decryption");
    }

    void anUpdateAddressThatDoesNotDecipherEndsTheProgram()
    {
        QFETCH(QString, serverVersion);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        DevServiceProcess service;
        QVERIFY2(service.start({QStringLiteral("--setting"), QStringLiteral("ClientVersion=") + serverVersion}),
                 qPrintable(service.error()));
        QString ini = service.iniText();
        const qsizetype at = ini.indexOf(QStringLiteral("UpdateUrl="));
        QVERIFY(at > 0);
        ini.replace(at, ini.indexOf(u'\n', at) - at, QStringLiteral("UpdateUrl=") + stored);
        const QString iniFile = m_home.filePath(QStringLiteral("undecipherable.ini"));
        QFile file(iniFile);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(ini.toUtf8());
        file.close();
        // The program's settings are this file for this test only.
        kivo::ScopedAppConfig settings(iniFile);

        ScriptedUserInteraction ui;
        FakeProcessLauncher launcher;
        ClientProgram program(programOptions(ui, launcher));
        // Should the dialog stay, usable as if nothing had happened, it is closed so the test ends and reports it.
        bool stayed = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, &watchdog, [&] {
            if (auto* login = topLevel<LoginDialog>()) {
                stayed = true;
                login->reject();
            }
        });
        watchdog.start(60000);
        const int code = program.run();
        watchdog.stop();
        QVERIFY2(!stayed, "the login dialog stayed after the update address failed to decipher");
        QCOMPARE(code, 1);
        QCOMPARE(ui.shown().size(), 1);
        QCOMPARE(ui.shown().first().kind, QStringLiteral("error"));
        QCOMPARE(ui.shown().first().caption, QStringLiteral("Kivo网-单场投注"));
        QCOMPARE(ui.shown().first().text, message);
        QVERIFY(launcher.calls().isEmpty());
        QVERIFY(!program.mainWindow());
        QVERIFY(!topLevel<LoginDialog>());
    }
};

QTEST_MAIN(TestClientProgram)
#include "tst_clientprogram.moc"
