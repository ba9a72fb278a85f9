/*
 * Exercises client start-up in two ways: some tests call the kivo start-up functions directly on
 * temporary folders with a fake launcher, others run whole client processes. The process tests
 * start the service, write an ini file into a fresh home folder, launch the client with its
 * environment pointing there, and follow its progress through the log on standard error. The order
 * of texts in that log stands for the order of events, so the logged wording is part of what is
 * tested.
 */
#include "AboutDialog.h"
#include "FakeProcessLauncher.h"
#include "ScreenWorld.h"
#include "SingleInstanceGuard.h"
#include "Startup.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartup final : public QObject
{
    Q_OBJECT

private:
    // True only when the whole content was taken. Empty content succeeds too (0 == 0) and leaves a
    // file of no bytes, which the lock file check at the end relies on.
    static bool writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
    }

    // A file that cannot be opened reads the same as an empty one, so a caller checking that
    // something is absent must first check that something expected is present.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A KivoClient with its own settings folder and instance lock folder, logging its start-up steps.
    static void startClient(QProcess& process, const QString& home)
    {
        // Starts from the test's own environment so that the client keeps the search paths it
        // needs; only the entries below differ. Clients given the same home share one instance
        // lock, those given different homes do not.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("APPDATA"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // waitForLog looks for messages of this category, so the process tests depend on them
        // being switched on.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kivo.startup.info=true"));
        process.setProcessEnvironment(env);
        // Keeps standard error as a channel of its own, the only one waitForLog reads.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KIVO_CLIENT), {});
        QVERIFY2(process.waitForStarted(15000), qPrintable(process.errorString()));
    }

    // Waits until the process's log holds the text; the log read so far is kept in log.
    static bool waitForLog(QProcess& process, QString& log, const QString& text)
    {
        // Until the text comes or the process ends; the limit only bounds a client that hangs.
        QElapsedTimer waited;
        waited.start();
        // The log grows over successive calls, so a text that came with an earlier read is found
        // at once. Pass the same string for the whole life of one process.
        while (!log.contains(text) && waited.elapsed() < 180000) {
            // No event loop runs here, so this call is what moves the process's output along. It
            // reports on standard output, the default read channel, so the short slice bounds how
            // long error text waits to be read.
            process.waitForReadyRead(100);
            log += QString::fromUtf8(process.readAllStandardError());
            if (process.state() == QProcess::NotRunning) {
                // Picks up what the client wrote between the read above and its end; a client that
                // logs its last step and exits at once would otherwise seem not to have logged it.
                log += QString::fromUtf8(process.readAllStandardError());
                break;
            }
        }
        return log.contains(text);
    }

    // The back end running and a settings folder whose ini file points at it.
    static void prepareHome(DevServiceProcess& service, QTemporaryDir& home, const QStringList& serviceArguments = {})
    {
        // A failed QVERIFY returns from this helper only, not from the test, which is why callers
        // ask currentTestFailed() before they go on.
        QVERIFY2(service.start(serviceArguments), qPrintable(service.error()));
        QVERIFY(home.isValid());
        // startClient passes the home folder as APPDATA, and the ini file lies in a KivoClient
        // folder below it.
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral("KivoClient")));
        QVERIFY(service.writeIni(home.filePath(QStringLiteral("KivoClient/KivoClient.ini"))));
    }

    // Kills rather than closes, so the client gets no chance to clean up; the instance test uses
    // this as its crash. Waiting makes sure the process is gone before another one starts.
    static void stop(QProcess& process)
    {
        process.kill();
        process.waitForFinished();
    }

private slots:
    void updaterArguments()
    {
        QCOMPARE(kivo::updaterArguments(QStringLiteral("http://u/")),
                 (QStringList {QStringLiteral("http://u/"), QStringLiteral("Kivo网-单场投注客户端"),
                               QStringLiteral("1.90"), QStringLiteral("0")}));
        // A missing address still travels as the first argument.
        QCOMPARE(kivo::updaterArguments(QString()).size(), 4);
    }

    void pendingUpdaterReplacesTheActiveOne()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString active = dir.filePath(kivo::updaterFileName());
        const QString pending = dir.filePath(QStringLiteral("KivoUpdate.tmp"));
        QVERIFY(writeFile(active, "old"));
        QVERIFY(writeFile(pending, "new updater"));
        QVERIFY(kivo::completePendingUpdaterReplacement(dir.path()));
        QCOMPARE(readFile(active), QByteArray("new updater"));
        QVERIFY(!QFile::exists(pending));
        // writeFile gives no execute permission, so on Unix the replacement itself must have added
        // it.
        QVERIFY(QFileInfo(active).isExecutable());
        // Nothing pending: nothing happens.
        QVERIFY(!kivo::completePendingUpdaterReplacement(dir.path()));
        QCOMPARE(readFile(active), QByteArray("new updater"));
    }

    void failedReplacementKeepsBoth()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString pending = dir.filePath(QStringLiteral("KivoUpdate.tmp"));
        QVERIFY(writeFile(pending, "new updater"));
        // The active updater's place is taken by a folder that cannot be replaced by a file.
        QVERIFY(QDir(dir.path()).mkdir(kivo::updaterFileName()));
        // A file inside keeps the folder from being removed as an empty one, which would clear the
        // way for the replacement.
        QVERIFY(writeFile(dir.filePath(kivo::updaterFileName() + QStringLiteral("/keep")), "x"));
        QVERIFY(!kivo::completePendingUpdaterReplacement(dir.path()));
        QCOMPARE(readFile(pending), QByteArray("new updater"));
        QVERIFY(QFileInfo(dir.filePath(kivo::updaterFileName())).isDir());
    }

    // An update needs a server version above the client's 1.90: 1.91 and 2 are, 1.9 is not, and
    // text that is no number, or is empty, counts as no update.
    void versionCheck_data()
    {
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("update");
        QTest::newRow("1.91") << QStringLiteral("1.91") << true;
        QTest::newRow("2") << QStringLiteral("2") << true;
        QTest::newRow("1.90") << QStringLiteral("1.90") << false;
        QTest::newRow("1.9") << QStringLiteral("1.9") << false;
        QTest::newRow("abc") << QStringLiteral("abc") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void versionCheck()
    {
        QFETCH(QString, serverVersion);
        QFETCH(bool, update);
        DevServiceProcess service;
        QVERIFY2(service.start({QStringLiteral("--setting"), QStringLiteral("ClientVersion=") + serverVersion}),
                 qPrintable(service.error()));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("KivoClient.ini"));
        const QString updateUrl = QStringLiteral("http://127.0.0.1:9/kivo/update/");
        QVERIFY(service.writeIni(ini, updateUrl));
        ScreenWorld world(ini);
        FakeProcessLauncher launcher;

        QCOMPARE(kivo::runVersionCheck(*world.context, launcher, dir.path()), update);
        // No row may bring up a message, not even the unreadable versions.
        QVERIFY2(world.ui.shown().isEmpty(), qPrintable(world.ui.texts().join(u'|')));
        // The client configuration came along.
        QVERIFY(!world.service().clientConfig().isEmpty());
        if (!update) {
            QVERIFY(launcher.calls().isEmpty());
            return;
        }
        // Must come before constFirst(), which needs a list that is not empty.
        QCOMPARE(launcher.calls().size(), 1);
        const FakeProcessLauncher::Call& call = launcher.calls().constFirst();
        QCOMPARE(call.program, QDir(dir.path()).filePath(kivo::updaterFileName()));
        QCOMPARE(call.arguments,
                 (QStringList {updateUrl, QStringLiteral("Kivo网-单场投注客户端"), QStringLiteral("1.90"),
                               QStringLiteral("0")}));
    }

    void unreachableServiceMeansNoUpdate()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString ini = dir.filePath(QStringLiteral("KivoClient.ini"));
        const QString key = AppSecrets().cipherKey;
        const QString dead = encryptValue(key, QStringLiteral("http://127.0.0.1:9/bin"), 0);
        // The single arg() fills both %1 places, so both service addresses are dead.
        QVERIFY(writeFile(
            ini, QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%1\n").arg(dead).toUtf8()));
        ScreenWorld world(ini);
        FakeProcessLauncher launcher;
        QVERIFY(!kivo::runVersionCheck(*world.context, launcher, dir.path()));
        QVERIFY(launcher.calls().isEmpty());
        // The result is false just as for an equal version; the message is what tells the user
        // that the service was not reached.
        QVERIFY(world.ui.texts().contains(QStringLiteral("对不起，不能连接投注服务器!")));
    }

#ifdef Q_OS_LINUX
    // The embedded browser is a module loaded with the first page: up to the login dialog the web engine is not
    // in the process.
    void loginDialogWithoutTheWebEngine()
    {
        DevServiceProcess service;
        QTemporaryDir home;
        prepareHome(service, home);
        if (QTest::currentTestFailed())
            return;
        QProcess client;
        startClient(client, home.path());
        QString log;
        QVERIFY2(waitForLog(client, log, QStringLiteral("login dialog on screen")), qPrintable(log));
        const QByteArray maps = readFile(QStringLiteral("/proc/%1/maps").arg(client.processId()));
        // Shows that the maps were really read: an empty result would pass the next check without
        // proving anything.
        QVERIFY(maps.contains("libQt6Widgets"));
        QVERIFY2(!maps.contains("WebEngine"), "the web engine was loaded before the login dialog");
        stop(client);
    }
#endif

    void versionCheckFollowsTheShownDialog_data()
    {
        QTest::addColumn<QString>("serverVersion");
        QTest::addColumn<bool>("update");
        QTest::newRow("same version") << QStringLiteral("1.90") << false;
        QTest::newRow("newer version") << QStringLiteral("2") << true;
    }

    // The login dialog is on screen before the service is asked for its version. With no newer client it then
    // takes input; with one, it closes again and the program ends, having started the updater.
    void versionCheckFollowsTheShownDialog()
    {
        QFETCH(QString, serverVersion);
        QFETCH(bool, update);
        DevServiceProcess service;
        QTemporaryDir home;
        prepareHome(service, home, {QStringLiteral("--setting"), QStringLiteral("ClientVersion=") + serverVersion});
        if (QTest::currentTestFailed())
            return;
        QProcess client;
        startClient(client, home.path());
        QString log;
        // Holds the version and the decision in one text: for the second row, server "2" update
        // true.
        const QString checked = QStringLiteral("version check: server \"%1\" update %2")
                                    .arg(serverVersion, update ? QStringLiteral("true") : QStringLiteral("false"));
        QVERIFY2(waitForLog(client, log, checked), qPrintable(log));
        const qsizetype shown = log.indexOf(QStringLiteral("login dialog on screen"));
        // indexOf gives -1 for a missing text, which would count as earlier than anything, hence
        // the first condition.
        QVERIFY2(shown >= 0 && shown < log.indexOf(checked), qPrintable(log));
        if (!update) {
            QVERIFY2(waitForLog(client, log, QStringLiteral("login dialog ready")), qPrintable(log));
            QCOMPARE(client.state(), QProcess::Running);
            stop(client);
            return;
        }
        // waitForLog may already have seen the client end, and waitForFinished returns false for a
        // process that no longer runs, so the state is asked first.
        QVERIFY(client.state() == QProcess::NotRunning || client.waitForFinished(30000));
        log += QString::fromUtf8(client.readAllStandardError());
        QCOMPARE(client.exitStatus(), QProcess::NormalExit);
        QCOMPARE(client.exitCode(), 0);
        QVERIFY2(log.contains(QStringLiteral("an update was started: the login dialog closes")), qPrintable(log));
        // Means something only now that the process has ended and its log is complete.
        QVERIFY2(!log.contains(QStringLiteral("login dialog ready")), qPrintable(log));
    }

    void secondStartHandsOverToTheFirst()
    {
        DevServiceProcess service;
        QTemporaryDir home;
        prepareHome(service, home);
        if (QTest::currentTestFailed())
            return;

        QProcess first;
        startClient(first, home.path());
        QString firstLog;
        // The second client starts only once the first has come this far; started together, either
        // might become the first instance.
        QVERIFY2(waitForLog(first, firstLog, QStringLiteral("showing the login dialog")), qPrintable(firstLog));

        QProcess second;
        startClient(second, home.path());
        QVERIFY(second.waitForFinished(30000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        const QString secondLog = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(secondLog.contains(QStringLiteral("another instance runs")), qPrintable(secondLog));
        // It ended before asking the service anything.
        QVERIFY2(!secondLog.contains(QStringLiteral("version check")), qPrintable(secondLog));

        QVERIFY2(waitForLog(first, firstLog, QStringLiteral("asked this instance to come forward")),
                 qPrintable(firstLog));
        QCOMPARE(first.state(), QProcess::Running);

        // An instance that crashed does not keep the next start out.
        stop(first);
        QProcess third;
        startClient(third, home.path());
        QString thirdLog;
        QVERIFY2(waitForLog(third, thirdLog, QStringLiteral("showing the login dialog")), qPrintable(thirdLog));
        stop(third);

        // Nor does the lock file such a crash leaves empty (killed between making it and writing it, or a power
        // cut before its bytes reached the disk).
        const QString lockPath = SingleInstanceGuard(kivo::singleInstanceKey(), nullptr, home.path()).lockFilePath();
        // Also proves that this path is the one the clients use; emptying some other file would
        // test nothing.
        QVERIFY2(QFileInfo::exists(lockPath), qPrintable(lockPath));
        QVERIFY(writeFile(lockPath, QByteArray()));
        QProcess fourth;
        startClient(fourth, home.path());
        QString fourthLog;
        QVERIFY2(waitForLog(fourth, fourthLog, QStringLiteral("showing the login dialog")), qPrintable(fourthLog));
        stop(fourth);
    }
};

// Runs the private slots in the order they are declared; a slot ending in _data supplies the rows
// for the slot of the same name without it.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
