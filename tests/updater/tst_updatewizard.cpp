/*
 * Runs the updater against a local service and a temporary program folder, from its command line
 * arguments to the restart of the client. A typical test publishes files and a manifest with
 * publish(), hands the address to start(), and gets back a wizard, or null when the updater has
 * nothing to show or refuses. download() and apply() then take that wizard through its two long
 * stages, waiting for the signal that ends each. Message boxes and client starts are recorded in
 * m_env, and the tests compare them with what lies on disk afterwards. A few tests leave this
 * path: they build the wizard by hand, break an install directly or open the real message boxes.
 */
#include "DevService.h"
#include "DevWeb.h"
#include "FileMd5.h"
#include "InstallJournal.h"
#include "ProgramNames.h"
#include "ScriptedUpdateEnvironment.h"
#include "StoppingInstallOps.h"
#include "UpdateProgram.h"
#include "UpdateTestFiles.h"
#include "UpdateWizard.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>

using updatetest::readFile;
using updatetest::writeFile;

namespace {

// The hex digits come out in lower case; upperCaseHashMatches() turns them to upper case to test
// the other spelling.
QString md5(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
}

// One file of a made-up release. Tests fill it by position, so the order of the fields matters.
// The fields from hash on can stay empty, and publish() then writes the true value; a test that
// wants a lying manifest sets just the field that lies.
struct Entry
{
    // Also the last part of the file's address and, unless fileName is set, the name the manifest
    // gives it.
    QString name;
    // May use backslashes, as in "data\\a.txt"; tests turn them into slashes before they look for
    // the installed file.
    QString dest;
    QByteArray content;
    QString hash = {}; // empty: the content's
    QString size = {}; // empty: the content's
    QString fileName = {}; // name in the tmp folder; empty: the name
    QString url = {}; // empty: where the service serves it
};

// The install's file operations, holding the first copy until the test lets it go: the install is seen while it
// runs.
class HeldInstallOps final : public kivoupdate::InstallFileOps
{
public:
    QSemaphore release;
    std::atomic<bool> entered = false;
    std::atomic<bool> onGuiThread = false;

    bool copy(const QString& from, const QString& to) override
    {
        // exchange() returns the former value, so the first copy alone gets in here and waits;
        // later copies go straight on. The result of the wait is not looked at: when the time is
        // up the copy is made anyway, and a test that failed before releasing does not hold the
        // thread for ever.
        if (!entered.exchange(true)) {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            // Should it run on the GUI thread, nobody could let it go: it goes on by itself and the test fails.
            release.tryAcquire(1, onGuiThread ? 2000 : 120000);
        }
        return InstallFileOps::copy(from, to);
    }
};

// For a look: KIVO_SCREENSHOT_DIR=<folder> saves pictures of the wizard. On a real screen (xcb) the whole screen,
// so that the waiting window shows with the wizard; elsewhere the wizard alone.
void saveScreenshot(QWidget& wizard, const QString& name)
{
    // Without the variable the function ends before processEvents(), so an ordinary run gets no
    // extra round of event handling from the calls to it.
    const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
    if (dir.isEmpty() || !QDir().mkpath(dir))
        return;
    // Lets pending layout and paint events through first, so that the picture shows the state the
    // test has just set up.
    QCoreApplication::processEvents();
    const QString file = dir + QStringLiteral("/updater-") + name + QStringLiteral(".png");
    if (QGuiApplication::platformName() == QStringLiteral("xcb") && QGuiApplication::primaryScreen())
        QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    else
        wizard.grab().save(file);
}

} // namespace

// Qt Test runs the private slots as tests: a slot named like a test with _data added supplies its
// rows, and init() and cleanup() run around each row. The helpers above the slots are in a plain
// private section so that they are not taken for tests.
class TestUpdateWizard final : public QObject
{
    Q_OBJECT

private:
    // Holds the service's database. It is declared before m_service and so destroyed after it,
    // which keeps the folder in place as long as the service exists.
    std::unique_ptr<QTemporaryDir> m_serviceDir;
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<QTemporaryDir> m_program;
    // Passed by reference to the updater in place of the real environment, so it has to outlive
    // the wizard; the wizards are locals of the tests, which sees to that.
    std::unique_ptr<ScriptedUpdateEnvironment> m_env;
    std::unique_ptr<QNetworkAccessManager> m_network;
    // Numbers the manifests, so that a second publish() in one test gets an address of its own.
    int m_manifests = 0;

    QString programFile(const QString& name) const { return m_program->filePath(name); }

    // Serves the files and a manifest naming them as the test says; the manifest's address.
    QString publish(const QList<Entry>& entries, const QString& version = QStringLiteral("1.91"),
                    const QString& message = QStringLiteral("Kivo 新版本\n修正若干问题"))
    {
        QByteArray files;
        for (const Entry& e : entries) {
            dev::addUpdateFile(m_service->store(), e.name, e.name, e.dest, e.content);
            // Percent encoding also covers slashes: "../../evil.txt" becomes "..%2F..%2Fevil.txt"
            // and stays a single part of the path, so the address itself does not climb.
            const QString url = m_service->baseUrl() + QStringLiteral("/update/files/")
                + QString::fromLatin1(QUrl::toPercentEncoding(e.name));
            // The five values go into one arg() call, which replaces the markers in a single pass.
            // With chained calls the "%2F" of an encoded address would be taken for marker %2 and
            // the address spoilt. Marker %1 stands twice, so the caption carries the file's name
            // too, as in "模块 KivoClient".
            files += QStringLiteral(
                         "<File FileName=\"%1\" Url=\"%2\" HashCode=\"%3\" Filesize=\"%4\" Caption=\"模块 %1\" "
                         "DestDir=\"%5\"/>\n")
                         .arg((e.fileName.isEmpty() ? e.name : e.fileName).toHtmlEscaped(),
                              e.url.isEmpty() ? url : e.url.toHtmlEscaped(), e.hash.isEmpty() ? md5(e.content) : e.hash,
                              e.size.isEmpty() ? QString::number(e.content.size()) : e.size, e.dest.toHtmlEscaped())
                         .toUtf8();
        }
        // The message and the names are escaped because the tests may put characters in them that
        // XML reserves; the file lines are already UTF-8 bytes and go in as they are.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KivoUpdate><NewVer>" + version.toUtf8()
            + "</NewVer><UpdateMessage>" + message.toHtmlEscaped().toUtf8() + "</UpdateMessage><UpdateFiles>\n" + files
            + "</UpdateFiles></KivoUpdate>";
        const QString name = QStringLiteral("manifest%1.xml").arg(++m_manifests);
        dev::addUpdateFile(m_service->store(), name, name, name, xml);
        return m_service->baseUrl() + QStringLiteral("/update/files/") + name;
    }

    // Starts the updater as its command line would: manifest address, title, installed version
    // 1.90 and the say-no-update flag. With publish()'s default version 1.91 there is something to
    // update. A null result is an expected outcome in many tests, with the reason to be found in
    // m_env.
    std::unique_ptr<UpdateWizard> start(const QString& url, const QString& sayNoUpdate = QStringLiteral("0"))
    {
        auto wizard = kivoupdate::startUpdateProgram(
            {url, QStringLiteral("Kivo网-单场投注客户端"), QStringLiteral("1.90"), sayNoUpdate}, m_program->path(),
            *m_env, *m_network);
        // The waiting window belongs to the wizard, so it can be handed over only once there is
        // one. The tests that compare waitingText of a recorded start depend on this.
        if (wizard)
            m_env->waiting = &wizard->waiting();
        return wizard;
    }

    template<typename T>
    static T* child(QWidget& w, const char* name)
    {
        // The names are the widgets' object names. findChild() gives null for an unknown one and
        // the callers use the result at once, so a widget renamed in the wizard must be renamed in
        // these tests too.
        return w.findChild<T*>(QString::fromLatin1(name));
    }

    static QAction* action(QWidget& w, const char* name) { return child<QAction>(w, name); }

    // Runs the download to its end; true when every file was verified.
    static bool download(UpdateWizard& wizard)
    {
        // The spy has to exist before onUpdate(), as it records just what is emitted after its
        // creation. A fresh one per call also means that first() belongs to this run when a test
        // downloads twice. A timeout gives false, the same as a failed run.
        QSignalSpy ended(&wizard, &UpdateWizard::downloadRunEnded);
        wizard.onUpdate();
        if (!ended.wait(60000))
            return false;
        return ended.first().first().toBool();
    }

    // "重启客户端" to its end; true when the client was started again.
    static bool apply(UpdateWizard& wizard)
    {
        QSignalSpy ended(&wizard, &UpdateWizard::applyEnded);
        wizard.onReset();
        // applyEnded may have come already, inside onReset(). wait() looks for a new signal, so
        // without the isEmpty() check such a run would sit out the two minutes and count as
        // failed.
        if (ended.isEmpty() && !ended.wait(120000))
            return false;
        return ended.first().first().toBool();
    }

    // The installed client and its data, old versions.
    void installOldProgram()
    {
        // There is no KivoUpdate.tmp among the old files although release() brings one.
        // failedCopyRollsBack() uses this: after a rollback that file must be missing again.
        QVERIFY(writeFile(programFile(QStringLiteral("KivoClient")), "old client"));
        QVERIFY(writeFile(programFile(QStringLiteral("data/a.txt")), "old a"));
        QVERIFY(writeFile(programFile(QStringLiteral("Resource.rcc")), "old rcc"));
    }

    // Tests refer to these entries by index, so their order and sizes matter. The client has 11 +
    // 5000 = 5011 bytes, a.txt has 5, Resource.rcc has 3 << 20 = 3145728 and the last file has 11.
    // Resource.rcc at index 2 is the one large enough to be caught in mid-transfer. The backslash
    // in the second destination checks that it is understood as a folder separator.
    QList<Entry> release() const
    {
        return {{QStringLiteral("KivoClient"), QStringLiteral("KivoClient"), "new client " + QByteArray(5000, 'c')},
                {QStringLiteral("a.txt"), QStringLiteral("data\\a.txt"), "new a"},
                {QStringLiteral("Resource.rcc"), QStringLiteral("Resource.rcc"), QByteArray(3 << 20, 'r')},
                {QStringLiteral("KivoUpdate.tmp"), QStringLiteral("KivoUpdate.tmp"), "new updater"}};
    }

private slots:
    void init()
    {
        // Each test row gets a new service, program folder and environment, so no files, messages
        // or recorded starts carry over from the row before.
        m_serviceDir = std::make_unique<QTemporaryDir>();
        dev::DevServiceOptions o;
        o.dbPath = m_serviceDir->filePath(QStringLiteral("service.db"));
        m_service = std::make_unique<dev::DevService>(o);
        m_service->start();
        m_program = std::make_unique<QTemporaryDir>();
        m_env = std::make_unique<ScriptedUpdateEnvironment>();
        m_network = std::make_unique<QNetworkAccessManager>();
        m_manifests = 0;
    }

    void cleanup()
    {
        // The network manager goes before the service it talks to, and the service goes before
        // init() replaces the folder with its database.
        m_network.reset();
        m_service.reset();
    }

    void argumentFour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("value");
        // A number other than zero and the word true, in either spelling tried here, count as yes;
        // other words and an empty argument count as no.
        QTest::newRow("0") << QStringLiteral("0") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("-5") << QStringLiteral("-5") << true;
        QTest::newRow("true") << QStringLiteral("true") << true;
        QTest::newRow("True") << QStringLiteral("True") << true;
        QTest::newRow("false") << QStringLiteral("false") << false;
        QTest::newRow("yes") << QStringLiteral("yes") << false;
        QTest::newRow("empty") << QString() << false;
    }

    void argumentFour()
    {
        QFETCH(QString, text);
        QFETCH(bool, value);
        QCOMPARE(kivoupdate::argumentIsTrue(text), value);
    }

    void tooFewArguments()
    {
        // Two arguments instead of four: no wizard comes back, and the user is told in a single
        // message.
        QVERIFY(!kivoupdate::startUpdateProgram({QStringLiteral("http://x/"), QStringLiteral("t")}, m_program->path(),
                                                *m_env, *m_network));
        QCOMPARE(m_env->messages.size(), 1);
        QCOMPARE(m_env->messages[0].caption, QStringLiteral("Kivo网"));
        QCOMPARE(m_env->messages[0].text, QStringLiteral("调用方式错误!"));
    }

    // The flag decides who hears of a failed check. With a true value the user is told that there
    // is no update and the client is not started. With "0" nothing is said, and the client is
    // started again if the manifest could not be used; if the manifest was fine and the version
    // the same, neither happens.
    void noUpdate_data()
    {
        QTest::addColumn<QString>("manifest"); // "service": the service's own at version 1.90
        QTest::addColumn<QString>("sayNoUpdate");
        QTest::addColumn<bool>("told");
        // The check failed while the client had ended for it: the client comes back, told to go on without it.
        QTest::addColumn<bool>("clientBack");
        QTest::newRow("same version, 0") << QStringLiteral("service") << QStringLiteral("0") << false << false;
        QTest::newRow("same version, 1") << QStringLiteral("service") << QStringLiteral("1") << true << false;
        QTest::newRow("same version, true") << QStringLiteral("service") << QStringLiteral("true") << true << false;
        QTest::newRow("not xml") << QStringLiteral("<html>502") << QStringLiteral("1") << true << false;
        QTest::newRow("not xml, 0") << QStringLiteral("<html>502") << QStringLiteral("0") << false << true;
        QTest::newRow("no NewVer") << QStringLiteral("<a><UpdateFiles/></a>") << QStringLiteral("1") << true << false;
        QTest::newRow("unreachable") << QStringLiteral("dead") << QStringLiteral("1") << true << false;
        QTest::newRow("unreachable, 0") << QStringLiteral("dead") << QStringLiteral("0") << false << true;
        QTest::newRow("404, 0") << QStringLiteral("404") << QStringLiteral("0") << false << true;
        QTest::newRow("file address, 0") << QStringLiteral("file") << QStringLiteral("0") << false << true;
    }

    void noUpdate()
    {
        QFETCH(QString, manifest);
        QFETCH(QString, sayNoUpdate);
        QFETCH(bool, told);
        QFETCH(bool, clientBack);
        // The words service, dead, 404 and file choose an address. Other text in the column is the
        // manifest itself and is stored under m.xml, which is how the replies that are not XML or
        // lack NewVer are served.
        QString url = m_service->baseUrl() + QStringLiteral("/update/manifest.xml");
        if (manifest == QStringLiteral("dead")) {
            // Relies on nothing listening on port 9 of this machine, so that the connection fails
            // at once.
            url = QStringLiteral("http://127.0.0.1:9/update/manifest.xml");
        } else if (manifest == QStringLiteral("404")) {
            url = m_service->baseUrl() + QStringLiteral("/update/");
        } else if (manifest == QStringLiteral("file")) {
            // This manifest is complete and its version 9 is above 1.90, so what makes the check
            // fail is the file address and not the content.
            QVERIFY(writeFile(programFile(QStringLiteral("m.xml")),
                              "<a><NewVer>9</NewVer><UpdateFiles/><UpdateMessage>x</UpdateMessage></a>"));
            url = QUrl::fromLocalFile(programFile(QStringLiteral("m.xml"))).toString();
        } else if (manifest != QStringLiteral("service")) {
            dev::addUpdateFile(m_service->store(), QStringLiteral("m.xml"), {}, {}, manifest.toUtf8());
            url = m_service->baseUrl() + QStringLiteral("/update/files/m.xml");
        }
        QVERIFY(!start(url, sayNoUpdate));
        if (told) {
            QCOMPARE(m_env->messages.size(), 1);
            QCOMPARE(m_env->messages[0].caption, QString());
            QCOMPARE(m_env->messages[0].text, QStringLiteral("目前没有更新!"));
        } else {
            QVERIFY(m_env->messages.isEmpty());
        }
        // The returning client gets the unreadable address in its environment; the comparison
        // takes the whole list, so one extra variable would fail it.
        if (clientBack) {
            QCOMPARE(m_env->starts.size(), 1);
            QCOMPARE(m_env->starts[0].program, programFile(kivoupdate::clientProgramName()));
            QCOMPARE(m_env->starts[0].workingDirectory, m_program->path());
            QCOMPARE(m_env->starts[0].environment, QStringList {QStringLiteral("KIVO_UPDATE_UNREADABLE=") + url});
        } else {
            QVERIFY(m_env->starts.isEmpty());
        }
        // The tmp folder must not appear when there is nothing to download.
        QVERIFY(!QFileInfo::exists(programFile(QStringLiteral("tmp"))));
    }

    void pagesAndButtons()
    {
        auto wizard = start(publish(release()));
        QVERIFY(wizard);
        QVERIFY(m_env->messages.isEmpty());
        QCOMPARE(wizard->windowTitle(), QStringLiteral("Kivo客户端升级程序"));
        QCOMPARE(wizard->size(), QSize(512, 404));
        QVERIFY(QTest::qWaitForWindowExposed(wizard.get()));
        saveScreenshot(*wizard, QStringLiteral("page0"));
        QCOMPARE(child<QPlainTextEdit>(*wizard, "mmInfo")->toPlainText(), QStringLiteral("Kivo 新版本\n修正若干问题"));
        auto* list = child<QTableWidget>(*wizard, "lvFileList");
        // Rows follow the order of release(). Row 0 is the client: 5011 / 1024 = 4.893, shown as
        // 4.89KB. Row 2 has 3145728 bytes, which is exactly 3 times 1024 * 1024, shown as 3.00MB.
        QCOMPARE(list->rowCount(), 4);
        QCOMPARE(list->item(0, 0)->text(), QStringLiteral("模块 KivoClient"));
        // Sizes as people read them, the bytes on the tip.
        QCOMPARE(list->item(0, 1)->text(), QStringLiteral("4.89KB"));
        QCOMPARE(list->item(1, 1)->text(), QStringLiteral("5B"));
        QCOMPARE(list->item(2, 1)->text(), QStringLiteral("3.00MB"));
        QVERIFY(list->item(2, 1)->toolTip().endsWith(QStringLiteral(" 字节")));
        // Dropping everything that is not a digit makes the check independent of the locale's
        // grouping: "3,145,728 字节" and "3145728 字节" both leave 3145728.
        QVERIFY(list->item(2, 1)->toolTip().remove(QRegularExpression(QStringLiteral("\\D")))
                == QStringLiteral("3145728"));
        // Whole in their column.
        QVERIFY(list->fontMetrics().horizontalAdvance(list->item(2, 1)->text()) < list->columnWidth(1));
        QCOMPARE(list->horizontalHeaderItem(0)->text(), QStringLiteral("模块名称"));
        QCOMPARE(list->horizontalHeaderItem(1)->text(), QStringLiteral("大小"));

        auto* next = child<QPushButton>(*wizard, "btnNext");
        auto* prev = child<QPushButton>(*wizard, "btnPrev");
        auto* down = child<QPushButton>(*wizard, "btnDownLoad");
        auto* reset = child<QPushButton>(*wizard, "btnReset");
        QCOMPARE(next->text(), QStringLiteral("下一步"));
        QVERIFY(next->isVisible() && !prev->isVisible() && !down->isVisible() && !reset->isVisible());
        QCOMPARE(child<QPushButton>(*wizard, "Button2")->text(), QStringLiteral("取消"));
        // On the first page there is nowhere to go back to, and the call must leave the page as it
        // is.
        wizard->onPrevious();
        QCOMPARE(wizard->page(), 0);
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(wizard->page(), 1);
        // The previous button is shown on the second page but disabled, so the user sees it and
        // cannot go back.
        QVERIFY(!next->isVisible() && prev->isVisible() && !prev->isEnabled() && down->isVisible());
        QCOMPARE(down->text(), QStringLiteral("下载更新"));
        // The download button ends where the hidden next button would: the right edge of the
        // previous button, a gap of 6, then the width of the next button.
        QCOMPARE(down->geometry().right(), prev->geometry().right() + next->width() + 6);
        QCOMPARE(child<QLabel>(*wizard, "lblCurPos")->text(), QStringLiteral("当前进度:"));
        QCOMPARE(child<QLabel>(*wizard, "lblTotalPos")->text(), QStringLiteral("总进度:"));
        saveScreenshot(*wizard, QStringLiteral("page1"));
        // Called directly, onNext() goes on to the last page although its button is hidden and
        // nothing was downloaded. That lets this test look at all three pages without a transfer;
        // the second call below shows that it stops there.
        wizard->onNext();
        QCOMPARE(wizard->page(), 2);
        saveScreenshot(*wizard, QStringLiteral("page2"));
        QVERIFY(reset->isVisible() && !down->isVisible() && !next->isVisible());
        QCOMPARE(reset->text(), QStringLiteral("重启客户端"));
        QCOMPARE(child<QLabel>(*wizard, "Label1")->text(),
                 QStringLiteral("更新已经下载完成,请点击重新客户端,以应用更新!"));
        wizard->onNext();
        QCOMPARE(wizard->page(), 2);
    }

    void downloadInstallAndRestart()
    {
        installOldProgram();
        auto wizard = start(publish(release()));
        QVERIFY(wizard);
        wizard->onNext();
        auto* down = child<QPushButton>(*wizard, "btnDownLoad");

        // A picture of the file-list page while the largest file arrives.
        bool shot = false;
        // Collected over the whole run, because the caption is back to "下载更新" by the time
        // download() returns.
        bool captionWasStop = false;
        connect(&wizard->downloader(), &kivoupdate::FileDownloader::work, this, [&](qint64 received) {
            captionWasStop = captionWasStop || down->text() == QStringLiteral("停止");
            // Lets through just one report from the middle of Resource.rcc. The other files have
            // 5011, 5 and 11 bytes and stay below 500000, and a report at 3 << 20 or more would
            // mean the file is complete. The check of shot at the end of the test proves that such
            // a report came.
            if (shot || received < 500000 || received >= (3 << 20))
                return;
            shot = true;
            // For a look: KIVO_SCREENSHOT_DIR=<folder> saves the file-list page during the download.
            const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
            if (!dir.isEmpty() && QDir().mkpath(dir))
                wizard->grab().save(dir + QStringLiteral("/updater-filelist-downloading.png"));
            const auto* total = child<QProgressBar>(*wizard, "pbTotal");
            // A failed check in here leaves the lambda and not the test function, but Qt Test
            // still counts the test as failed.
            QVERIFY(total->value() > 0 && total->value() < total->maximum());
            QVERIFY(child<QLabel>(*wizard, "lblTotalPos")->text().startsWith(QStringLiteral("总进度:")));
        });
        QVERIFY(download(*wizard));
        QVERIFY(captionWasStop);
        QCOMPARE(down->text(), QStringLiteral("下载更新"));
        QCOMPARE(wizard->page(), 2);
        QCOMPARE(child<QLabel>(*wizard, "lblCurPos")->text(), QStringLiteral("当前进度:100"));
        QCOMPARE(child<QLabel>(*wizard, "lblTotalPos")->text(), QStringLiteral("总进度:100"));
        // The label is left at the last file of the release, the 11 bytes of "new updater".
        QCOMPARE(child<QLabel>(*wizard, "lblByte")->text(), QStringLiteral("11B"));
        QVERIFY(m_env->messages.isEmpty());
        // Nothing installed yet.
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), QByteArray("old client"));

        // Two clients are made to look as if they were running, so the install has to end both
        // before it touches their files.
        m_env->scripted.running = {4242, 4343};
        QStringList hints;
        // The hints are gathered as they appear, since the window is hidden again when apply()
        // returns. The comparison below fixes their order: close the client, install, restart.
        connect(&wizard->waiting(), &UpdateWaitWindow::hintShown, this, [&](const QString& text) {
            hints << text;
            QVERIFY(wizard->waiting().isVisible());
            saveScreenshot(*wizard, QStringLiteral("waiting-%1").arg(hints.size()));
        });
        QVERIFY(apply(*wizard));
        // The waiting window said what was going on at every step.
        QCOMPARE(hints,
                 (QStringList {QStringLiteral("正在关闭Kivo客户端,请稍候..."), QStringLiteral("正在安装更新,请稍候..."),
                               QStringLiteral("更新成功,正在重新启动客户端...")}));
        QVERIFY(!wizard->waiting().isVisible());
        QCOMPARE(m_env->scripted.askedFor.first(), kivoupdate::clientProgramName());
        // Looking for running clients may take time, so it must happen away from the GUI thread.
        QVERIFY(!m_env->scripted.askedOnGuiThread);
        QCOMPARE(m_env->scripted.ended.size(), 2);
        for (const Entry& e : release())
            QCOMPARE(readFile(programFile(QString(e.dest).replace(u'\\', u'/'))), e.content);
        // The downloaded bytes carry no file permissions, so the install has to see to it that the
        // client can be run; otherwise the restart would fail.
        QVERIFY(QFileInfo(programFile(QStringLiteral("KivoClient"))).isExecutable());
        QCOMPARE(m_env->starts.size(), 1);
        QCOMPARE(m_env->starts[0].program, programFile(QStringLiteral("KivoClient")));
        QCOMPARE(m_env->starts[0].workingDirectory, m_program->path());
        // The text the waiting window showed at the moment the client was started: the window was
        // still up with the success message and was not hidden beforehand.
        QCOMPARE(m_env->starts[0].waitingText, QStringLiteral("更新成功,正在重新启动客户端..."));
        QVERIFY(m_env->messages.isEmpty());
        QVERIFY(!wizard->isVisible());
        // The downloads stay in the tmp folder.
        QVERIFY(QFileInfo::exists(programFile(QStringLiteral("tmp/Resource.rcc"))));
        QVERIFY(shot);
    }

    void upperCaseHashMatches()
    {
        const QByteArray content = "x";
        // The download also goes to a folder below tmp.
        auto wizard = start(publish({{QStringLiteral("x"),
                                      QStringLiteral("x.txt"),
                                      content,
                                      md5(content).toUpper(),
                                      {},
                                      QStringLiteral("sub/x")}}));
        QVERIFY(wizard);
        wizard->onNext();
        QVERIFY(download(*wizard));
        // The service offers the file as "x" while the manifest calls it "sub/x", so the name in
        // the tmp folder follows the manifest and the missing subfolder is made.
        QCOMPARE(readFile(programFile(QStringLiteral("tmp/sub/x"))), content);
    }

    void corruptedFileTwice()
    {
        installOldProgram();
        QList<Entry> entries = release();
        // The file arrives whole but its hash is that of other bytes, so it is the check after the
        // transfer that fails.
        entries[2].hash = md5("what the distributor built");
        auto wizard = start(publish(entries));
        QVERIFY(wizard);
        wizard->onNext();
        QStringList fetched;
        // Just the number of transfers begun matters, not the text stored. The client and a.txt
        // take one each and Resource.rcc takes two, which makes 4; the last entry is not begun,
        // since the run ends with the second failure.
        connect(&wizard->downloader(), &kivoupdate::FileDownloader::workBegin, this,
                [&] { fetched << QString::number(wizard->fileList().items.size()); });
        QVERIFY(!download(*wizard));
        // Two files fine, the third fetched twice.
        QCOMPARE(fetched.size(), 4);
        QCOMPARE(m_env->texts(),
                 QStringList {QStringLiteral("下载文件已经2次失败,请您检查网络是否正常,然后重新下载!")});
        QCOMPARE(m_env->messages[0].caption, QStringLiteral("Kivo客户端升级程序"));
        QCOMPARE(wizard->page(), 1);
        QCOMPARE(child<QPushButton>(*wizard, "btnDownLoad")->text(), QStringLiteral("下载更新"));
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), QByteArray("old client"));
        QVERIFY(!child<QPushButton>(*wizard, "btnReset")->isVisible());
    }

    void pathOutsideRefusesEverything_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("dest");
        QTest::newRow("dest climbs out") << QStringLiteral("b") << QStringLiteral("../../evil.txt");
        QTest::newRow("dest absolute") << QStringLiteral("b") << QStringLiteral("/tmp/kivo-evil.txt");
        QTest::newRow("download climbs out") << QStringLiteral("../../evil.txt") << QStringLiteral("b.txt");
    }

    void pathOutsideRefusesEverything()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, dest);
        installOldProgram();
        QList<Entry> entries = release();
        // The bad entry stands between good ones, so the test shows that one bad path refuses the
        // whole manifest and is not merely skipped.
        entries.insert(1, {fileName, dest, "evil"});
        auto wizard = start(publish(entries));
        QVERIFY(!wizard);
        QCOMPARE(m_env->messages.size(), 1);
        QVERIFY(m_env->messages[0].text.contains(QStringLiteral("已拒绝本次更新")));
        // The message must name the path that was refused. In the third row that is the download
        // name, which starts with a dot, and in the other two it is the destination.
        QVERIFY(m_env->messages[0].text.contains(fileName.startsWith(u'.') ? fileName : dest));
        QVERIFY(QDir(programFile(QStringLiteral("tmp"))).isEmpty());
        QVERIFY(!QFileInfo::exists(QDir(m_program->path()).filePath(QStringLiteral("../../evil.txt"))));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/kivo-evil.txt")));
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), QByteArray("old client"));
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/KivoClient");
        QTest::newRow("no scheme") << QStringLiteral("/etc/hostname");
    }

    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, url);
        installOldProgram();
        QList<Entry> entries = release();
        // One bad address among four entries is enough to refuse the update before a file is
        // fetched.
        entries[1].url = url;
        QVERIFY(!start(publish(entries)));
        // Compared twice: first with the program's own helper, then with the words written out, so
        // that a change of the wording is noticed as well.
        QCOMPARE(m_env->texts(), QStringList {kivoupdate::badAddressText(url)});
        QCOMPARE(m_env->texts().first(),
                 QStringLiteral("更新文件的下载地址不是http或https地址:%1\n已拒绝本次更新!").arg(url));
        QVERIFY(QDir(programFile(QStringLiteral("tmp"))).isEmpty());
    }

    void aFileLargerThanDeclaredIsRefused()
    {
        installOldProgram();
        QList<Entry> entries = release();
        // The manifest says 11 bytes; the server has 3 MB.
        entries[2].size = QStringLiteral("11");
        auto wizard = start(publish(entries));
        QVERIFY(wizard);
        wizard->onNext();
        qint64 most = 0;
        connect(&wizard->downloader(), &kivoupdate::FileDownloader::work, this,
                [&most](qint64 received) { most = qMax(most, received); });
        // A file that is too long is treated like one with a wrong hash: it is tried twice and
        // ends in the same message.
        QVERIFY(!download(*wizard));
        QCOMPARE(m_env->texts(), QStringList {kivoupdate::twoFailuresText()});
        // The highest count reported over all files. The client properly reaches 5011, so a larger
        // value could come just from Resource.rcc being read on past its declared 11 bytes.
        QVERIFY(most <= 5011);
        QVERIFY(!QFileInfo::exists(programFile(QStringLiteral("tmp/Resource.rcc"))));
        QCOMPARE(readFile(programFile(QStringLiteral("Resource.rcc"))), QByteArray("old rcc"));
    }

    void anInterruptedInstallIsFinishedAtStart_data()
    {
        QTest::addColumn<int>("stopAt");
        QTest::addColumn<QByteArray>("client");
        // The two rows expect opposite repairs. An install stopped while staging is undone and
        // leaves the old files; one stopped between the swaps is carried through and leaves the
        // new ones.
        QTest::newRow("while staging") << 2 << QByteArray("old client");
        QTest::newRow("between the swaps") << 2 + 2 + 1 + 2 << QByteArray("new client");
    }

    void anInterruptedInstallIsFinishedAtStart()
    {
        QFETCH(int, stopAt);
        QFETCH(QByteArray, client);
        installOldProgram();
        QVERIFY(writeFile(programFile(QStringLiteral("tmp/c")), "new client"));
        QVERIFY(writeFile(programFile(QStringLiteral("tmp/a")), "new a"));
        const QList<kivoupdate::PlannedFile> plan {
            {programFile(QStringLiteral("tmp/c")), programFile(QStringLiteral("KivoClient")), md5("new client")},
            {programFile(QStringLiteral("tmp/a")), programFile(QStringLiteral("data/a.txt")), md5("new a")}};
        // The exception stands for the sudden end of the program. installFiles() lets it out and
        // leaves its work folder behind, and from that folder the next start repairs the install.
        StoppingInstallOps ops(stopAt, [] { throw std::runtime_error("the program died here"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, kivoupdate::installFiles(m_program->path(), plan, ops));
        QVERIFY(QFileInfo::exists(programFile(kivoupdate::installWorkFolderName())));

        // The next start of the updater, whatever it then finds on the server.
        QVERIFY(!start(m_service->baseUrl() + QStringLiteral("/update/manifest.xml")));
        // Both files must be of the same version after the repair, whichever way it went; a new
        // client with an old a.txt would be a broken install.
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), client);
        // replace() changes client in place, "new client" into "new a", so this line has to come
        // after the comparison with the client's own content.
        QCOMPARE(readFile(programFile(QStringLiteral("data/a.txt"))), client.replace("client", "a"));
        QVERIFY(!QFileInfo::exists(programFile(kivoupdate::installWorkFolderName())));
    }

    void failedCopyRollsBack()
    {
        installOldProgram();
        QList<Entry> entries = release();
        // "blocker" is a file, so nothing can be put below it.
        QVERIFY(writeFile(programFile(QStringLiteral("blocker")), "in the way"));
        // This destination lies inside the program folder, so the manifest is accepted and the
        // download succeeds; the trouble comes in the install. At index 2 it has files before and
        // after it, and the checks below cover those on both sides.
        entries.insert(2, {QStringLiteral("c"), QStringLiteral("blocker/c.txt"), "c"});
        auto wizard = start(publish(entries));
        QVERIFY(wizard);
        wizard->onNext();
        QVERIFY(download(*wizard));
        QVERIFY(!apply(*wizard));
        QCOMPARE(m_env->texts(), QStringList {QStringLiteral("更新失败,请再次运行更新程序!")});
        QVERIFY(m_env->starts.isEmpty());
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), QByteArray("old client"));
        QCOMPARE(readFile(programFile(QStringLiteral("data/a.txt"))), QByteArray("old a"));
        QCOMPARE(readFile(programFile(QStringLiteral("Resource.rcc"))), QByteArray("old rcc"));
        QVERIFY(!QFileInfo::exists(programFile(QStringLiteral("KivoUpdate.tmp"))));
        // After a failed install the wizard goes away and the user is asked to run the updater
        // again. A client that cannot be closed is handled differently: there the wizard stays, as
        // clientThatWillNotEnd() shows.
        QVERIFY(!wizard->isVisible());
    }

    void clientThatWillNotEnd()
    {
        installOldProgram();
        auto wizard = start(publish(release()));
        QVERIFY(wizard);
        wizard->onNext();
        QVERIFY(download(*wizard));
        m_env->scripted.running = {7, 8};
        // Of the two running clients 7 can be ended and 8 cannot. One that remains is enough to
        // give up before a file is replaced.
        m_env->scripted.stubborn = {8};
        QVERIFY(!apply(*wizard));
        QCOMPARE(m_env->messages.size(), 1);
        QVERIFY(m_env->messages[0].text.contains(QStringLiteral("无法关闭")));
        QCOMPARE(readFile(programFile(QStringLiteral("KivoClient"))), QByteArray("old client"));
        QVERIFY(m_env->starts.isEmpty());
        // The wizard stays usable on its last page, so the user can close the client by hand and
        // press the same button again without a new download.
        QVERIFY(wizard->isVisible());
        QVERIFY(wizard->isEnabled());
        QVERIFY(!wizard->waiting().isVisible());
        QCOMPARE(wizard->page(), 2);
        // The updater must give up on a stubborn client within a limited time, here less than 20
        // seconds as the scripted environment counts them.
        QVERIFY(m_env->elapsedMs() < 20000);
    }

    void stopAndCloseDuringTransfer_data()
    {
        QTest::addColumn<bool>("close");
        QTest::newRow("stop button") << false;
        QTest::newRow("window closed") << true;
    }

    void stopAndCloseDuringTransfer()
    {
        QFETCH(bool, close);
        // 40 << 20 bytes, about 42 million, so that the transfer is still going when its first
        // progress report arrives.
        auto wizard = start(publish({{QStringLiteral("big"), QStringLiteral("big.bin"), QByteArray(40 << 20, 'b')}}));
        QVERIFY(wizard);
        wizard->onNext();
        QSignalSpy ended(wizard.get(), &UpdateWizard::downloadRunEnded);
        bool stopped = false;
        // The connection stays alive for the second download at the end of the test. The flag
        // keeps that run from being stopped as well, and keeps later reports of the first run from
        // calling onUpdate() or close() again.
        connect(&wizard->downloader(), &kivoupdate::FileDownloader::work, this, [&] {
            if (stopped)
                return;
            stopped = true;
            if (close)
                wizard->close();
            else
                wizard->onUpdate();
        });
        // The same slot starts a run and, called while one is going on, stops it; the lambda above
        // makes use of that.
        wizard->onUpdate();
        QVERIFY(ended.wait(60000));
        QVERIFY(stopped);
        QCOMPARE(ended.first().first().toBool(), false);
        QVERIFY(!wizard->downloader().isRunning());
        QCOMPARE(child<QPushButton>(*wizard, "btnDownLoad")->text(), QStringLiteral("下载更新"));
        QCOMPARE(wizard->page(), 1);
        // A stopped transfer must not leave anything at the destination in the program folder.
        QVERIFY(!QFileInfo::exists(programFile(QStringLiteral("big.bin"))));
        if (close) {
            // The window is going away: nobody to tell.
            QVERIFY(m_env->messages.isEmpty());
            return;
        }
        // The stop is said in the error box, and the bars start again from nothing.
        QCOMPARE(m_env->messages.size(), 1);
        QCOMPARE(m_env->messages[0].kind, QStringLiteral("error"));
        QCOMPARE(m_env->messages[0].caption, QStringLiteral("Kivo客户端升级程序"));
        QCOMPARE(m_env->messages[0].text, QStringLiteral("下载已停止,请点击\"下载更新\"重新下载!"));
        QCOMPARE(child<QProgressBar>(*wizard, "pbCur")->value(), 0);
        QCOMPARE(child<QProgressBar>(*wizard, "pbTotal")->value(), 0);
        QCOMPARE(child<QLabel>(*wizard, "lblCurPos")->text(), QStringLiteral("当前进度:"));
        QCOMPARE(child<QLabel>(*wizard, "lblTotalPos")->text(), QStringLiteral("总进度:"));
        QVERIFY(child<QLabel>(*wizard, "lblByte")->text().isEmpty());
        // A new run fetches the file whole.
        QVERIFY(download(*wizard));
        QCOMPARE(readFile(programFile(QStringLiteral("tmp/big"))).size(), qsizetype(40 << 20));
    }

    void emptyMessageAndZeroSizesStillDownload()
    {
        // The sizes "0" and "abc" give no usable number. Such files do not appear in the list and
        // the total stays at 0, yet they are fetched and checked by hash, and the wizard reaches
        // its last page.
        QList<Entry> entries {{QStringLiteral("x"), QStringLiteral("x.txt"), "xx", {}, QStringLiteral("0")},
                              {QStringLiteral("y"), QStringLiteral("y.txt"), "yy", {}, QStringLiteral("abc")}};
        auto wizard = start(publish(entries, QStringLiteral("2"), QString()));
        QVERIFY(wizard);
        QVERIFY(child<QPlainTextEdit>(*wizard, "mmInfo")->toPlainText().isEmpty());
        QCOMPARE(child<QTableWidget>(*wizard, "lvFileList")->rowCount(), 0);
        wizard->onNext();
        QVERIFY(download(*wizard));
        QCOMPARE(child<QLabel>(*wizard, "lblTotalPos")->text(), QStringLiteral("总进度:0"));
        QCOMPARE(wizard->page(), 2);
    }

    void tmpFolderCannotBeMade()
    {
        // A plain file already has the folder's name, so the folder cannot be made. The updater
        // has to stop with a message before it shows a wizard.
        QVERIFY(writeFile(programFile(QStringLiteral("tmp")), "a file where the folder goes"));
        QVERIFY(!start(publish(release())));
        QCOMPARE(m_env->messages.size(), 1);
        QVERIFY(m_env->messages[0].text.startsWith(QStringLiteral("无法创建临时文件夹:")));
    }

    void messageBoxesSpeakChinese_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error"); // the standard error box rather than an information box
        const QString title = kivoupdate::wizardTitle();
        QTest::newRow("call") << QStringLiteral("Kivo网") << QStringLiteral("调用方式错误!") << false;
        QTest::newRow("no update") << QString() << QStringLiteral("目前没有更新!") << false;
        QTest::newRow("manifest") << title << kivoupdate::callErrorText() << false;
        QTest::newRow("tmp") << title << QStringLiteral("无法创建临时文件夹:/opt/kivo/tmp") << false;
        QTest::newRow("path") << title << kivoupdate::badPathText(QStringLiteral("../../evil.txt")) << false;
        QTest::newRow("address") << title << kivoupdate::badAddressText(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("two failures") << title << kivoupdate::twoFailuresText() << false;
        QTest::newRow("client running") << title
                                        << QStringLiteral(
                                               "Kivo客户端无法关闭,请您关闭所有Kivo客户端后再点击\"重启客户端\"!")
                                        << false;
        QTest::newRow("install") << title << kivoupdate::updateFailedText() << false;
        QTest::newRow("stopped") << title << kivoupdate::downloadStoppedText() << true;
    }

    void messageBoxesSpeakChinese()
    {
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(bool, error);
        // What the program does before its first window.
        kivoupdate::prepareUpdaterApplication(*qApp);
        // The real environment instead of the scripted one, so that actual message boxes open.
        kivoupdate::SystemUpdateEnvironment system;
        QString button;
        QString title;
        bool seen = false;
        // The calls below block until their box is closed. The timer is therefore set beforehand
        // and fires inside the box's own event loop, where the lambda reads the box and closes it
        // with accept(). Button and title are copied out because the box is gone afterwards.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            seen = true;
            QCOMPARE(box->text(), text);
            QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::Information);
            QCOMPARE(box->buttons().size(), 1);
            button = box->buttons().first()->text();
            title = box->windowTitle();
            const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
            // The row's name becomes part of the file name with hyphens for spaces: "two failures"
            // gives updater-message-two-failures.png.
            if (!dir.isEmpty() && QDir().mkpath(dir))
                box->grab().save(dir
                                 + QStringLiteral("/updater-message-%1.png")
                                       .arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
            box->accept();
        });
        if (error)
            system.showError(nullptr, caption, text);
        else
            system.showInformation(nullptr, caption, text);
        // Without this a run in which no message box was found would compare empty strings and
        // give a misleading reason.
        QVERIFY(seen);
        QCOMPARE(button, QStringLiteral("确定"));
        if (caption.isEmpty()) {
            // No words in the title bar, not even the program's name.
            QVERIFY(title.trimmed().isEmpty());
            // Together with the line above this asks for a title made of blanks and not for an
            // empty string.
            QVERIFY(!title.isEmpty());
        } else {
            QCOMPARE(title, caption);
        }
    }

    // The install runs off the GUI thread: the window answers, says what is going on and does not close
    // half way.
    void theWindowAnswersWhileTheFilesGoIntoPlace()
    {
        installOldProgram();
        const QString url = publish(release());
        // Declared before the wizard and so destroyed after it, because the wizard works with a
        // pointer to it.
        HeldInstallOps ops;
        // Built by hand, since start() has no parameter for the file operations. The test
        // therefore calls prepare() and show() and hands over the waiting window itself.
        UpdateWizard wizard(
            {m_program->path(), url, QStringLiteral("1.90"), m_env.get(), m_network.get(), {}, 0, &ops});
        QVERIFY(wizard.prepare());
        m_env->waiting = &wizard.waiting();
        wizard.show();
        wizard.onNext();
        QVERIFY(download(wizard));
        // Made before onReset(), so that the check further down can show that the install had not
        // ended while its first copy was held.
        QSignalSpy ended(&wizard, &UpdateWizard::applyEnded);
        wizard.onReset();
        QTRY_VERIFY_WITH_TIMEOUT(ops.entered, 60000);
        QVERIFY2(!ops.onGuiThread, "the files were copied on the GUI thread");
        QVERIFY(wizard.isApplying());
        QVERIFY(wizard.waiting().isVisible());
        QCOMPARE(wizard.waiting().hint(), QStringLiteral("正在安装更新,请稍候..."));
        QVERIFY(!wizard.isEnabled());
        saveScreenshot(wizard, QStringLiteral("installing"));
        // Events are handled meanwhile, and a close waits for the install.
        bool answered = false;
        // The timer can fire just if the GUI thread still handles events while the copy is held.
        QTimer::singleShot(0, this, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        // close() returns false when the window refuses, which it must do as long as files are
        // going into place.
        QVERIFY(!wizard.close());
        QVERIFY(wizard.isVisible());
        QVERIFY(ended.isEmpty());

        // Lets the held copy go on; until this line the install cannot finish, which makes the
        // checks above independent of its speed.
        ops.release.release();
        QVERIFY(ended.wait(120000));
        QCOMPARE(ended.first().first().toBool(), true);
        QCOMPARE(m_env->starts.size(), 1);
        QCOMPARE(m_env->starts[0].waitingText, QStringLiteral("更新成功,正在重新启动客户端..."));
        for (const Entry& e : release())
            QCOMPARE(readFile(programFile(QString(e.dest).replace(u'\\', u'/'))), e.content);
        QVERIFY(!wizard.isVisible());
        QVERIFY(m_env->messages.isEmpty());
    }

    void manifestGoneAtTheSecondFetch()
    {
        // The start check reads the manifest; the wizard's own read fails.
        const QString url = publish(release());
        QNetworkAccessManager network;
        // Shows that the published manifest does offer an update, so the failure below comes from
        // the wizard's own read.
        QVERIFY(kivoupdate::checkForUpdate(network, url, QStringLiteral("1.90")));
        // Nothing was stored under gone.xml, so prepare() gets no manifest. It must return false
        // and leave one message.
        UpdateWizard wizard({m_program->path(), m_service->baseUrl() + QStringLiteral("/update/files/gone.xml"),
                             QStringLiteral("1.90"), m_env.get(), &network});
        QVERIFY(!wizard.prepare());
        QCOMPARE(m_env->texts(), QStringList {QStringLiteral("调用错误!")});
    }
};

// The test class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it has to
// be included here, after the class.
QTEST_MAIN(TestUpdateWizard)
#include "tst_updatewizard.moc"
