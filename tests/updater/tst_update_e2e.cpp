/*
 * Runs client, updater and service as separate processes inside one temporary folder and judges
 * them by what they leave there: the installed files, the update log and the client's output.
 * Before each test a fresh installation, an empty release service and a second running client copy
 * are set up. An update test publishes a release, runs the client through runUpdate and compares
 * the program folder with the old or new contents. Publishing has to come first, since the client
 * asks for the version as it starts. The interrupted install is instead produced inside the test
 * process and then left for the client to finish.
 */
#include "../account/DevServiceProcess.h"
#include "FileMd5.h"
#include "IProcessControl.h"
#include "InstallJournal.h"
#include "ProgramNames.h"
#include "StoppingInstallOps.h"
#include "UpdateTestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using updatetest::readFile;
using updatetest::writeFile;
#include <QThread>

#include <stdexcept>

// From the client's version check to the restarted client: devservice holds a release newer than the client,
// KivoClient (offscreen) hands over to KivoUpdate, which downloads, verifies, ends the clients, installs and
// starts the new client. Only programs under the test's own folder are ended.
class TestUpdateEndToEnd final : public QObject
{
    Q_OBJECT

private:
    // Holds all files of one test, the service's database included, so it is released after
    // everything that uses it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<DevServiceProcess> m_service;
    // Created in init and deleted in cleanup for each test; the parent given to it is only a
    // fallback.
    QProcess* m_otherClient = nullptr;

    QString root(const QString& name) const { return m_root->filePath(name); }
    QString prog(const QString& name) const { return m_root->filePath(QStringLiteral("prog/") + name); }
    // The cut goes by length alone, so matchUrl has to end in "/match". Usable only after init has
    // started the service.
    QString baseUrl() const
    {
        QString url = m_service->matchUrl();
        url.chop(QStringLiteral("/match").size());
        return url;
    }

    static bool copyExecutable(const QString& from, const QString& to)
    {
        QDir().mkpath(QFileInfo(to).path());
        // QFile::copy refuses to overwrite an existing file, so an earlier copy is removed first.
        // A failure here is harmless, as there is usually nothing to remove.
        QFile::remove(to);
        // The copy keeps the source's permissions and gains read and execute for its owner, so
        // that it can be started.
        return QFile::copy(from, to)
            && QFile::setPermissions(to, QFile::permissions(from) | QFile::ExeOwner | QFile::ReadOwner);
    }

    // Blocks for up to 60 s. The result is -1 both when the program cannot be started and when it
    // does not finish in time; in the second case the QProcess destructor kills it.
    static int run(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(60000))
            return -1;
        // Standard error follows standard output whatever the order of writing, so a caller that
        // uses the output as data needs a program that keeps standard error empty.
        if (output)
            *output = process.readAllStandardOutput() + process.readAllStandardError();
        return process.exitCode();
    }

    // The new client: a script that notes that it started, and where.
    static QByteArray newClient() { return "#!/bin/sh\necho \"started $PWD\" > \"$(dirname \"$0\")/started.txt\"\n"; }

    // The default 1.91 is above the 1.90 that the client reports, which is what sets off an
    // update. Callers append the files as "source=destination" arguments, so these options have to
    // stay complete pairs.
    QStringList releaseArguments(const QString& version = QStringLiteral("1.91")) const
    {
        return {QStringLiteral("publish"),
                QStringLiteral("--db"),
                root(QStringLiteral("service.db")),
                QStringLiteral("--new-ver"),
                version,
                QStringLiteral("--message"),
                QStringLiteral("Kivo 1.91\n修正问题")};
    }

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The settings file that runUpdate writes lies below this folder, in
        // KivoClient/KivoClient.ini.
        env.insert(QStringLiteral("APPDATA"), root(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root(QStringLiteral("home")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("kivo.startup.info=true"));
        // The scope is the whole test folder and not just prog, so that the copy running from
        // other/ is among the clients to be ended.
        env.insert(QStringLiteral("KIVO_UPDATE_SCOPE"), m_root->path());
        // The same file that runUpdate polls for the updater's last line.
        env.insert(QStringLiteral("KIVO_UPDATE_LOG"), root(QStringLiteral("update.log")));
        return env;
    }

    // Runs the installed client to its version check and waits until the updater has finished; the log.
    QString runUpdate(const QString& manifestUrl)
    {
        // Written before the client starts, because it carries the manifest address for this run.
        // The early returns give a reason in place of a log, which then shows up in the message of
        // the caller's failing check.
        if (!m_service->writeIni(root(QStringLiteral("home/KivoClient/KivoClient.ini")), manifestUrl))
            return QStringLiteral("no ini");
        QProcess client;
        client.setProcessEnvironment(clientEnvironment());
        client.setWorkingDirectory(root(QStringLiteral("prog")));
        // The updater inherits the client's output: files, not pipes that close when the client ends.
        client.setStandardOutputFile(root(QStringLiteral("client.out")));
        // Both streams go to one file. Append keeps this second opening from cutting off what was
        // written through the first.
        client.setStandardErrorFile(root(QStringLiteral("client.out")), QIODevice::Append);
        client.start(prog(kivoupdate::clientProgramName()), {});
        if (!client.waitForStarted(15000))
            return QStringLiteral("client did not start");
        // The client hands over and ends by itself.
        if (!client.waitForFinished(60000)) {
            client.kill();
            client.waitForFinished();
            return QStringLiteral("client did not end: ")
                + QString::fromUtf8(readFile(root(QStringLiteral("client.out"))));
        }
        // The client's end is not the updater's end: the updater runs on as a process this test
        // has no handle to, so its log is the only sign of progress. It gets 90 s.
        QElapsedTimer waited;
        waited.start();
        QString log;
        while (waited.elapsed() < 90000) {
            // The whole log is read anew each round. Until the updater has created it, readFile
            // yields "<missing>", which does not match the end mark.
            log = QString::fromUtf8(readFile(root(QStringLiteral("update.log"))));
            // "end" counts only as a whole line, either after another line or as the very first
            // one, so the word inside a longer line does not stop the wait.
            if (log.contains(QStringLiteral("\nend\n")) || log.startsWith(QStringLiteral("end\n")))
                break;
            QThread::msleep(100);
        }
        // Without an "end" line after other lines, the client's output is added, so that the
        // failing check also shows how far the client got. A log that starts with "end" and has no
        // other such line takes this path too.
        return log.contains(QStringLiteral("\nend\n"))
            ? log
            : log + QStringLiteral("\nclient: ") + QString::fromUtf8(readFile(root(QStringLiteral("client.out"))));
    }

    // Runs the installed client until its login dialog is ready (or a minute has passed), then ends it; what it
    // wrote to standard error.
    QString runClientToItsLogin() const
    {
        QProcess client;
        client.setProcessEnvironment(clientEnvironment());
        client.setWorkingDirectory(root(QStringLiteral("prog")));
        // The output is left on pipes here, unlike in runUpdate, because no updater is expected to
        // outlive this client.
        client.start(prog(kivoupdate::clientProgramName()), {});
        if (!client.waitForStarted(15000))
            return QStringLiteral("the client did not start");
        QString clientLog;
        // 600 rounds of at most 100 ms make up the minute. Running out of rounds is not reported
        // here; callers see it by the missing text.
        for (int i = 0; i < 600 && !clientLog.contains(QStringLiteral("login dialog ready")); ++i) {
            client.waitForReadyRead(100);
            // Each read empties the buffer, so the pieces are collected; the awaited text may also
            // be split between two reads.
            clientLog += QString::fromUtf8(client.readAllStandardError());
        }
        // The dialog would wait for a user, so the client is killed instead of asked to close.
        client.kill();
        client.waitForFinished();
        return clientLog;
    }

private slots:
    // Qt Test calls this before each test function, so no test sees files, releases or processes
    // of another.
    void init()
    {
        m_root = std::make_unique<QTemporaryDir>();
        QVERIFY(m_root->isValid());
        QVERIFY(QDir(m_root->path()).mkpath(QStringLiteral("home/KivoClient")));
        // The clients' runtime folder: Qt takes one only when it is the owner's alone, and would otherwise use a
        // folder every test shares, where another test's client holds the single-instance lock.
        QVERIFY(QFile::setPermissions(root(QStringLiteral("home")),
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        m_service = std::make_unique<DevServiceProcess>();
        // The tests publish into this same database from a separate process while the service is
        // running.
        QVERIFY2(m_service->start({QStringLiteral("--db"), root(QStringLiteral("service.db"))}),
                 qPrintable(m_service->error()));

        // The installed program: the real client and the updater, and its data.
        QVERIFY(copyExecutable(QStringLiteral(KIVO_CLIENT), prog(kivoupdate::clientProgramName())));
        QVERIFY(copyExecutable(QStringLiteral(KIVO_AUTOPILOT), prog(kivoupdate::updaterProgramName())));
        // The old contents differ from those of the release, so a later read tells which version
        // is installed.
        QVERIFY(writeFile(prog(QStringLiteral("data/readme.txt")), "old readme"));
        QVERIFY(writeFile(prog(QStringLiteral("Resource.rcc")), "old rcc"));

        // Another copy of the client, running from another folder under the same program name.
        const QString other = root(QStringLiteral("other/")) + kivoupdate::clientProgramName();
        QVERIFY(copyExecutable(QStringLiteral("/bin/sleep"), other));
        m_otherClient = new QProcess(this);
        // 300 s outlasts the longest waits in runUpdate, 15 + 60 + 90 = 165 s, so the copy does
        // not end by itself while an update runs.
        m_otherClient->start(other, {QStringLiteral("300")});
        QVERIFY(m_otherClient->waitForStarted(60000));

        // The release.
        QVERIFY(writeFile(root(QStringLiteral("release/KivoClient")), newClient()));
        QVERIFY(writeFile(root(QStringLiteral("release/readme.txt")), "new readme"));
        // 2 << 20 is 2097152 bytes, so one file of the release is far larger than the few bytes of
        // the others.
        QVERIFY(writeFile(root(QStringLiteral("release/Resource.rcc")), QByteArray(2 << 20, 'r')));
        QVERIFY(writeFile(root(QStringLiteral("release/KivoUpdate.tmp")), "new updater"));
    }

    // Runs after failed tests too, where an updater or a restarted client may still be alive.
    // Processes go first, then the service, and the folder they all use goes last.
    void cleanup()
    {
        // Whatever of ours still runs ends with the test.
        auto control = createProcessControl(m_root->path());
        // The scope is the test's folder, so a client installed elsewhere on the machine is not
        // touched. The end is forced because nothing they might still save is needed.
        for (const QString& name : {kivoupdate::clientProgramName(), kivoupdate::updaterProgramName()})
            for (qint64 pid : control->findProcesses(name))
                control->endProcess(pid, true);
        if (m_otherClient) {
            m_otherClient->kill();
            // The loop above may already have ended this process, but its QProcess still has to
            // take note of that before it is deleted.
            m_otherClient->waitForFinished();
            delete m_otherClient;
            m_otherClient = nullptr;
        }
        m_service.reset();
        m_root.reset();
    }

    void updateFromTheVersionCheckToTheNewClient()
    {
        // Kept from before the update, because the installed file is replaced by it.
        const QByteArray oldClient = readFile(prog(kivoupdate::clientProgramName()));
        QStringList publish = releaseArguments();
        // Each argument is a source path, "=" and the place inside the program folder. The
        // readme's place is written with a backslash and must still arrive as data/readme.txt,
        // which is read back below.
        publish << root(QStringLiteral("release/KivoClient=")) + kivoupdate::clientProgramName()
                << root(QStringLiteral("release/readme.txt=data\\readme.txt"))
                << root(QStringLiteral("release/Resource.rcc=Resource.rcc"))
                << root(QStringLiteral("release/KivoUpdate.tmp=KivoUpdate.tmp"));
        QByteArray output;
        QCOMPARE(run(QStringLiteral(KIVO_DEVSERVICE), publish, &output), 0);

        const QString log = runUpdate(baseUrl() + QStringLiteral("/update/manifest.xml"));
        // "end" directly after "downloaded" means that nothing was logged between the finished
        // download and the updater's end.
        QVERIFY2(log.contains(QStringLiteral("downloaded\nend")), qPrintable(log));
        QVERIFY2(!log.contains(QStringLiteral("message|")), qPrintable(log));
        // The client passed its address, title, version and 0.
        QVERIFY2(log.startsWith(QStringLiteral("arguments|") + baseUrl()
                                + QStringLiteral("/update/manifest.xml|Kivo网-单场投注客户端|1.90|0\n")),
                 qPrintable(log));

        QCOMPARE(readFile(prog(kivoupdate::clientProgramName())), newClient());
        // Guards the comparison above: it would prove nothing if the installed client had equalled
        // the new one from the start.
        QVERIFY(readFile(prog(kivoupdate::clientProgramName())) != oldClient);
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("new readme"));
        QCOMPARE(readFile(prog(QStringLiteral("Resource.rcc"))), QByteArray(2 << 20, 'r'));
        // The updater's own replacement is installed under its .tmp name, beside the running
        // updater.
        QCOMPARE(readFile(prog(QStringLiteral("KivoUpdate.tmp"))), QByteArray("new updater"));
        // The other running copy was ended before the install.
        QVERIFY(m_otherClient->waitForFinished(60000));
        // The new client was started from the program folder.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(prog(QStringLiteral("started.txt"))), 60000);
        // The script writes its working folder, and echo adds the newline that trimmed removes.
        // The canonical path is used so that a temporary folder behind a symbolic link still
        // compares equal.
        QCOMPARE(readFile(prog(QStringLiteral("started.txt"))).trimmed(),
                 QByteArray("started ") + QFileInfo(root(QStringLiteral("prog"))).canonicalFilePath().toUtf8());
    }

    void corruptedFileIsFetchedTwiceAndNothingInstalled()
    {
        // The distributor's manifest names the good files; the server holds a damaged one.
        QByteArray manifest;
        // Built from the good files in release/, so the hashes in this manifest belong to
        // undamaged contents. The addresses in it point below /update/files, where the damaged
        // copy will be served.
        QCOMPARE(run(QStringLiteral(KIVO_CTL),
                     {QStringLiteral("manifest"), QStringLiteral("--base-url"),
                      baseUrl() + QStringLiteral("/update/files"), QStringLiteral("--new-ver"), QStringLiteral("1.91"),
                      root(QStringLiteral("release/readme.txt=data/readme.txt")),
                      root(QStringLiteral("release/Resource.rcc=Resource.rcc"))},
                     &manifest),
                 0);
        QVERIFY(writeFile(root(QStringLiteral("served/manifest.xml")), manifest));
        QVERIFY(writeFile(root(QStringLiteral("served/readme.txt")), "new readme"));
        QByteArray damaged(2 << 20, 'r');
        // One byte of 2097152 is changed and the length stays the same, so a size check alone
        // would let this file through; the hash has to catch it.
        damaged[12345] = 'X';
        QVERIFY(writeFile(root(QStringLiteral("served/Resource.rcc")), damaged));
        QStringList publish = releaseArguments();
        // The manifest is published as an ordinary file of the release. That puts it at
        // /update/files/manifest.xml, apart from the one the service offers at
        // /update/manifest.xml.
        publish << root(QStringLiteral("served/manifest.xml=manifest.xml"))
                << root(QStringLiteral("served/readme.txt=data/readme.txt"))
                << root(QStringLiteral("served/Resource.rcc=Resource.rcc"));
        QCOMPARE(run(QStringLiteral(KIVO_DEVSERVICE), publish), 0);

        const QString log = runUpdate(baseUrl() + QStringLiteral("/update/files/manifest.xml"));
        QVERIFY2(log.contains(QStringLiteral("download failed")), qPrintable(log));
        // The text tells the user that the download has failed twice and asks for a check of the
        // network.
        QVERIFY2(log.contains(QStringLiteral(
                     "message|Kivo客户端升级程序|下载文件已经2次失败,请您检查网络是否正常,然后重新下载!")),
                 qPrintable(log));
        // The readme was served intact and still stays old: one bad file holds back the whole
        // release.
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("old readme"));
        QCOMPARE(readFile(prog(QStringLiteral("Resource.rcc"))), QByteArray("old rcc"));
        QVERIFY(!QFileInfo::exists(prog(QStringLiteral("started.txt"))));
        QCOMPARE(m_otherClient->state(), QProcess::Running);
    }

    void destinationOutsideIsRefused()
    {
        // A hostile manifest: one entry would write beside the program folder.
        const QString files = baseUrl() + QStringLiteral("/update/files/");
        // Sizes and hashes are right for both entries, 10 bytes for "new readme" and 4 for "evil",
        // so the destination is the only reason left to refuse. The first entry is harmless and
        // shows that a refusal covers the whole manifest. %1 appears twice and is filled with the
        // same address both times.
        const QByteArray xml
            = QStringLiteral("<?xml version=\"1.0\"?><KivoUpdate><NewVer>1.91</NewVer><UpdateMessage>x</UpdateMessage>"
                             "<UpdateFiles><File FileName=\"readme.txt\" Url=\"%1readme.txt\" HashCode=\"%2\" "
                             "Filesize=\"10\" Caption=\"r\" DestDir=\"data/readme.txt\"/>"
                             "<File FileName=\"evil.txt\" Url=\"%1evil.txt\" HashCode=\"%3\" Filesize=\"4\" "
                             "Caption=\"e\" DestDir=\"../outside.txt\"/></UpdateFiles></KivoUpdate>")
                  .arg(files, kivoupdate::fileMd5Hex(root(QStringLiteral("release/readme.txt"))),
                       QString::fromLatin1(QCryptographicHash::hash("evil", QCryptographicHash::Md5).toHex()))
                  .toUtf8();
        QVERIFY(writeFile(root(QStringLiteral("served/manifest.xml")), xml));
        QVERIFY(writeFile(root(QStringLiteral("served/evil.txt")), "evil"));
        QStringList publish = releaseArguments();
        publish << root(QStringLiteral("served/manifest.xml=manifest.xml"))
                << root(QStringLiteral("release/readme.txt=data/readme.txt"))
                << root(QStringLiteral("served/evil.txt=evil.txt"));
        QCOMPARE(run(QStringLiteral(KIVO_DEVSERVICE), publish), 0);

        const QString log = runUpdate(files + QStringLiteral("manifest.xml"));
        // The text says that this update has been refused; the next check wants the offending
        // destination named as well.
        QVERIFY2(log.contains(QStringLiteral("已拒绝本次更新")), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("../outside.txt")), qPrintable(log));
        // prog/../outside.txt would land directly in the test's root folder.
        QVERIFY(!QFileInfo::exists(root(QStringLiteral("outside.txt"))));
        // Not even the harmless readme was left in the download folder. The check also holds if
        // that folder was never made.
        QVERIFY(QDir(prog(QStringLiteral("tmp"))).isEmpty());
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("old readme"));
        QVERIFY(!QFileInfo::exists(prog(QStringLiteral("started.txt"))));
    }

    void anUnreadableUpdateBringsTheClientBack()
    {
        // The service reports a newer client, but its update address answers 404.
        QStringList publish = releaseArguments();
        // The release itself is in order and makes the service report 1.91; only the address given
        // to the client below is wrong.
        publish << root(QStringLiteral("release/readme.txt=data/readme.txt"));
        QCOMPARE(run(QStringLiteral(KIVO_DEVSERVICE), publish), 0);

        const QString log = runUpdate(baseUrl() + QStringLiteral("/update/"));
        // The arguments line closes with the 0 that the client passes. "end" straight after it
        // means that no download and no message came in between.
        QVERIFY2(log.endsWith(QStringLiteral("|0\nend\n")), qPrintable(log));
        // The updater started the client again, which goes on to its login dialog instead of handing over.
        QString clientLog;
        // The restarted client was not started by this test, so there is no process to wait on. It
        // writes to client.out because it inherits that output through the updater, and gets 300
        // rounds of 100 ms, about 30 s.
        for (int i = 0; i < 300 && !clientLog.contains(QStringLiteral("login dialog ready")); ++i) {
            QThread::msleep(100);
            clientLog = QString::fromUtf8(readFile(root(QStringLiteral("client.out"))));
        }
        QVERIFY2(clientLog.contains(QStringLiteral("cannot be read, so there is no update")), qPrintable(clientLog));
        QVERIFY2(clientLog.contains(QStringLiteral("going on without the update")), qPrintable(clientLog));
        QVERIFY2(clientLog.contains(QStringLiteral("login dialog ready")), qPrintable(clientLog));
        // One version check by the first client and one by the restarted one. A third would mean
        // that the second client had handed over again, in a loop.
        QCOMPARE(clientLog.count(QStringLiteral("version check: server")), 2);
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("old readme"));
    }

    void theClientFinishesAnInterruptedInstallAtItsStart()
    {
        // An updater that died between its two swaps: new readme, old Resource.rcc.
        QVERIFY(writeFile(prog(QStringLiteral("tmp/readme.txt")), "new readme"));
        QVERIFY(writeFile(prog(QStringLiteral("tmp/Resource.rcc")), "new rcc"));
        // Each entry is the downloaded file, its destination and the MD5 of the new content. The
        // hashes are taken now, while both files are still in tmp.
        const QList<kivoupdate::PlannedFile> plan {
            {prog(QStringLiteral("tmp/readme.txt")), prog(QStringLiteral("data/readme.txt")),
             kivoupdate::fileMd5Hex(prog(QStringLiteral("tmp/readme.txt")))},
            {prog(QStringLiteral("tmp/Resource.rcc")), prog(QStringLiteral("Resource.rcc")),
             kivoupdate::fileMd5Hex(prog(QStringLiteral("tmp/Resource.rcc")))}};
        // The sum of 7 puts the stop after the readme's swap and before that of Resource.rcc. It
        // depends on the steps installFiles takes: if those change, the count has to follow, and
        // the two reads after the throw show whether it still fits.
        StoppingInstallOps ops(2 + 2 + 1 + 2, [] { throw std::runtime_error("the updater died here"); });
        // The exception leaves installFiles in the middle, with its work on disk as a later client
        // start will find it.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, kivoupdate::installFiles(prog(QString()), plan, ops));
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("new readme"));
        QCOMPARE(readFile(prog(QStringLiteral("Resource.rcc"))), QByteArray("old rcc"));

        // No newer version: the client goes on to its login dialog, after the install is finished.
        QVERIFY(m_service->writeIni(root(QStringLiteral("home/KivoClient/KivoClient.ini")),
                                    baseUrl() + QStringLiteral("/update/manifest.xml")));
        // Nothing was published in this test, so the new contents checked below can only come from
        // the interrupted install.
        const QString clientLog = runClientToItsLogin();
        QVERIFY2(clientLog.contains(QStringLiteral("the new files are in place")), qPrintable(clientLog));
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("new readme"));
        QCOMPARE(readFile(prog(QStringLiteral("Resource.rcc"))), QByteArray("new rcc"));
        // The work folder has to be gone, or the next start would find an install to finish again.
        QVERIFY(!QFileInfo::exists(prog(kivoupdate::installWorkFolderName())));
    }

    void failingCopyRollsBackAndTheOldClientStillStarts()
    {
        const QByteArray oldClient = readFile(prog(kivoupdate::clientProgramName()));
        // "blocker" is a file: the third of four files cannot be put below it.
        QVERIFY(writeFile(prog(QStringLiteral("blocker")), "in the way"));
        QVERIFY(writeFile(root(QStringLiteral("release/x.txt")), "x"));
        QStringList publish = releaseArguments();
        // The client and the readme come before the file that cannot be placed, so there are
        // finished replacements to undo. Resource.rcc comes after it.
        publish << root(QStringLiteral("release/KivoClient=")) + kivoupdate::clientProgramName()
                << root(QStringLiteral("release/readme.txt=data/readme.txt"))
                << root(QStringLiteral("release/x.txt=blocker/x.txt"))
                << root(QStringLiteral("release/Resource.rcc=Resource.rcc"));
        QCOMPARE(run(QStringLiteral(KIVO_DEVSERVICE), publish), 0);

        const QString log = runUpdate(baseUrl() + QStringLiteral("/update/manifest.xml"));
        // The text says that the update failed and asks the user to run the updater again.
        QVERIFY2(log.contains(QStringLiteral("message|Kivo客户端升级程序|更新失败,请再次运行更新程序!")),
                 qPrintable(log));
        QCOMPARE(readFile(prog(kivoupdate::clientProgramName())), oldClient);
        // Equal bytes are not enough: the restored client must have kept its execute permission.
        QVERIFY(QFileInfo(prog(kivoupdate::clientProgramName())).isExecutable());
        QCOMPARE(readFile(prog(QStringLiteral("data/readme.txt"))), QByteArray("old readme"));
        QCOMPARE(readFile(prog(QStringLiteral("Resource.rcc"))), QByteArray("old rcc"));
        QCOMPARE(readFile(prog(QStringLiteral("blocker"))), QByteArray("in the way"));
        QVERIFY(!QFileInfo::exists(prog(QStringLiteral("started.txt"))));

        // The old client still starts: with no newer version it goes on to its login dialog.
        QCOMPARE(
            run(QStringLiteral(KIVO_DEVSERVICE),
                {QStringLiteral("publish"), QStringLiteral("--db"), root(QStringLiteral("service.db")),
                 QStringLiteral("--new-ver"), QStringLiteral("1.90"), root(QStringLiteral("release/x.txt=x.txt"))}),
            0);
        // The settings written by runUpdate are still in place, so they are not written again. The
        // service now offers 1.90, the client's own version, and no update starts.
        const QString clientLog = runClientToItsLogin();
        QVERIFY2(clientLog.contains(QStringLiteral("login dialog ready")), qPrintable(clientLog));
    }
};

QTEST_GUILESS_MAIN(TestUpdateEndToEnd)
#include "tst_update_e2e.moc"
