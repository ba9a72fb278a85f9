// KivoClient's program object from the login dialog to the end of its main window, against the reference back
// end, in this process.

#include "ClientProgram.h"
#include "DevServiceProcess.h"
#include "FakeProcessLauncher.h"
#include "LoginDialog.h"
#include "MainWindow.h"
#include "ScriptedUserInteraction.h"

#include <QApplication>
#include <QDir>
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
        const QString iniName = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + QStringLiteral(".ini");
        QVERIFY(m_service.writeIni(m_home.filePath(QStringLiteral("KivoClient/") + iniName)));
    }

    // A window of the program left open (the browser's) does not keep it running once the main window closed.
    void closingTheMainWindowEndsTheProgram()
    {
        ScriptedUserInteraction ui;
        FakeProcessLauncher launcher;
        ClientProgram::Options options;
        options.programFolder = QFileInfo(QStringLiteral(KIVO_RESOURCE_RCC)).absolutePath();
        options.ui = &ui;
        options.launcher = &launcher;
        ClientProgram program(options);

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
};

QTEST_MAIN(TestClientProgram)
#include "tst_clientprogram.moc"
