/*
 * Checks the desktop helper functions and the user-interaction classes beneath them: path
 * expansion, file sizes, program starts, file choice, message boxes and document links. No real
 * dialog or program is started. ScriptedUserInteraction answers from what a test queued and
 * records what would have been shown, and FakeProcessLauncher records each start. The path
 * expansion rows depend on environment variables that are set up once, before the first test
 * function runs.
 */
#include "DesktopUtils.h"
#include "QtUserInteraction.h"
#include "ScriptedUserInteraction.h"
#include "SoftKeyboard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestDesktopUtils final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots. The three variables give the cases set, set
    // but empty, and not set; the last is removed explicitly, so a value inherited from the shell
    // can't change the result.
    void initTestCase()
    {
        qputenv("KIVO_TEST_APPDATA", "/home/kivo/AppData");
        qputenv("KIVO_TEST_EMPTY", "");
        qunsetenv("KIVO_TEST_MISSING");
    }

    void expandEnvText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The expected texts end in the platform's own separator, a backslash on Windows and a
        // slash elsewhere.
        const QString sep = QDir::separator();
        QTest::newRow("variable") << QStringLiteral("%KIVO_TEST_APPDATA%/Kivo")
                                  << QStringLiteral("/home/kivo/AppData/Kivo") + sep;
        QTest::newRow("delimiter not doubled")
            << QStringLiteral("%KIVO_TEST_APPDATA%") + sep << QStringLiteral("/home/kivo/AppData") + sep;
        QTest::newRow("trimmed") << QStringLiteral("  /opt/kivo  ") << QStringLiteral("/opt/kivo") + sep;
        // A reference to an unset variable is kept, percent signs included, and the closing
        // separator is still added.
        QTest::newRow("unknown stays") << QStringLiteral("%KIVO_TEST_MISSING%/x")
                                       << QStringLiteral("%KIVO_TEST_MISSING%/x") + sep;
        // Set but empty differs from unset: the reference disappears and its neighbours join to
        // "ab".
        QTest::newRow("empty variable") << QStringLiteral("a%KIVO_TEST_EMPTY%b") << QStringLiteral("ab") + sep;
        // The first two percent signs enclose just "/", which names no variable. The second sign
        // must therefore remain usable as the start of the real reference. The double slash is the
        // one in the text followed by the one that begins the value.
        QTest::newRow("lone percent") << QStringLiteral("50%/%KIVO_TEST_APPDATA%")
                                      << QStringLiteral("50%//home/kivo/AppData") + sep;
        // 1025 characters give an empty result, not a shortened path.
        QTest::newRow("too long") << QStringLiteral("/") + QString(1024, QLatin1Char('a')) << QString();
        // The value's 18 characters and the 1010 added make 1028, and the result is empty again.
        QTest::newRow("too long after expansion")
            << QStringLiteral("%KIVO_TEST_APPDATA%") + QString(1010, QLatin1Char('a')) << QString();
    }

    void expandEnvText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The leading :: is needed because this slot has the same name and would hide the global
        // function.
        QCOMPARE(::expandEnvText(text), expected);
    }

    // A size of 0 covers an empty file, a missing file and a folder alike, so callers can't tell
    // these apart by the result. The file with content has a non-ASCII name, so the path must
    // survive its conversion for the file system.
    void fileSize()
    {
        QTemporaryDir dir;
        const QString empty = dir.filePath(QStringLiteral("empty.txt"));
        const QString full = dir.filePath(QStringLiteral("投注.txt"));
        QFile e(empty);
        QVERIFY(e.open(QIODevice::WriteOnly));
        e.close();
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(12345, 'x'));
        // QFile buffers writes; closing puts all 12345 bytes on disk before the size is read by
        // path.
        f.close();
        QCOMPARE(getFileSize(full), qint64(12345));
        QCOMPARE(getFileSize(empty), qint64(0));
        QCOMPARE(getFileSize(dir.filePath(QStringLiteral("missing.txt"))), qint64(0));
        QCOMPARE(getFileSize(dir.path()), qint64(0));
    }

    // The first argument contains spaces and a semicolon. It must arrive as one list entry, which
    // a joined command line or a shell would split.
    void runCommandPassesArgumentsAsAList()
    {
        FakeProcessLauncher launcher;
        const QStringList args {QStringLiteral("http://up.example/a b;rm -rf ~"),
                                QStringLiteral("Kivo网-单场投注客户端"), QStringLiteral("1.90"), QStringLiteral("0")};
        QVERIFY(runCommand(launcher, QStringLiteral("KivoUpdate"), args));
        QCOMPARE(launcher.calls().size(), 1);
        QCOMPARE(launcher.calls().at(0).program, QStringLiteral("KivoUpdate"));
        QCOMPARE(launcher.calls().at(0).arguments, args);
        // A failed start has to come back to the caller as false.
        launcher.setResult(false);
        QVERIFY(!runCommand(launcher, QStringLiteral("missing"), {}));
    }

    void userInteractionStartsProcessesThroughItsLauncher()
    {
        ScriptedUserInteraction ui;
        QVERIFY(ui.startProcess(QStringLiteral("KivoUpdate"), {QStringLiteral("x")}, QStringLiteral("/opt")));
        QCOMPARE(ui.launcher().calls().size(), 1);
        QCOMPARE(ui.launcher().calls().at(0).workingDirectory, QStringLiteral("/opt"));

        // Declared before the object that uses it, so it is destroyed after it.
        FakeProcessLauncher launcher;
        QtUserInteraction real(launcher);
        QVERIFY(real.startProcess(QStringLiteral("prog"), {QStringLiteral("a")}));
        QCOMPARE(launcher.calls().size(), 1);
        QCOMPARE(real.title(), QStringLiteral("Kivo网-单场投注"));
    }

    // Separators are counted, not fields: "1,2,3" gives 2, and a null string gives 0.
    void countChar()
    {
        QCOMPARE(::countChar(QStringLiteral("1,2,3"), QLatin1Char(',')), 2);
        QCOMPARE(::countChar(QString(), QLatin1Char(',')), 0);
        QCOMPARE(::countChar(QStringLiteral("胜|平|负"), QLatin1Char('|')), 2);
    }

    // The default suffix comes from the first pattern of the filter: "*.txt" gives "txt", and
    // "*.xls *.xlsx" gives "xls". The pattern "*.*" names no suffix, so the result is empty.
    void selectOpenFile_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("pipe form") << QStringLiteral("文本文件(*.txt)|*.txt|所有文件|*.*") << QStringLiteral("txt");
        QTest::newRow("qt form") << QStringLiteral("Excel 文件 (*.xls *.xlsx)") << QStringLiteral("xls");
        QTest::newRow("any") << QStringLiteral("所有文件|*.*") << QString();
    }

    void selectOpenFile()
    {
        QFETCH(QString, filter);
        QFETCH(QString, suffix);
        ScriptedUserInteraction ui;
        ui.queueFileName(QStringLiteral("/tmp/tickets.txt"));
        QCOMPARE(::selectOpenFile(ui, filter, QStringLiteral("/tmp")), QStringLiteral("/tmp/tickets.txt"));
        QCOMPARE(ui.lastDefaultSuffix(), suffix);
        QCOMPARE(ui.lastInitialDirectory(), QStringLiteral("/tmp"));
        QCOMPARE(ui.shown().constLast().kind, QStringLiteral("open-file"));
        // Cancelled: nothing queued.
        QVERIFY(::selectOpenFile(ui, filter).isEmpty());
    }

    // Caption and pattern pairs become "caption (patterns)" joined by ";;", with semicolons inside
    // a pattern list turned into spaces. Text already in Qt's form comes back unchanged.
    void qtFilterFromPipeForm()
    {
        QCOMPARE(QtUserInteraction::toQtFilter(QStringLiteral("文本文件|*.txt|表格|*.xls;*.xlsx")),
                 QStringLiteral("文本文件 (*.txt);;表格 (*.xls *.xlsx)"));
        QCOMPARE(QtUserInteraction::toQtFilter(QStringLiteral("Text (*.txt)")), QStringLiteral("Text (*.txt)"));
    }

    void documentUrls()
    {
        QCOMPARE(QtUserInteraction::documentUrl(QStringLiteral("http://www.kivo.example/a?b=1")),
                 QUrl(QStringLiteral("http://www.kivo.example/a?b=1")));
        QCOMPARE(QtUserInteraction::documentUrl(QStringLiteral("/opt/kivo/用户协议.txt")),
                 QUrl::fromLocalFile(QStringLiteral("/opt/kivo/用户协议.txt")));
        QVERIFY(QtUserInteraction::documentUrl(QStringLiteral("用户协议.txt")).isLocalFile());
        // Parsed as a plain URL, the drive letter would be taken for a scheme, so this form has to
        // be recognised as a path.
        QVERIFY(QtUserInteraction::documentUrl(QStringLiteral("C:\\Kivo\\a.txt")).isLocalFile());
    }

    void messagesCarryKindCaptionAndText()
    {
        ScriptedUserInteraction ui;
        showInfo(ui, QStringLiteral("目前无赛程!"));
        ui.showError(QStringLiteral("对不起，不能连接投注服务器!"));
        // One answer for two questions: the first takes it, and the second finds none queued and
        // counts as no.
        ui.queueAnswer(true);
        QVERIFY(askYesNo(ui, QStringLiteral("确定投注吗?")));
        QVERIFY(!askYesNo(ui, QStringLiteral("再来一次?")));
        // One info, one error and two questions, in the order they were raised.
        QCOMPARE(ui.shown().size(), 4);
        QCOMPARE(ui.shown().at(0).kind, QStringLiteral("info"));
        QCOMPARE(ui.shown().at(0).caption, QStringLiteral("Kivo网-单场投注"));
        QCOMPARE(ui.shown().at(1).kind, QStringLiteral("error"));
        QCOMPARE(ui.shown().at(2).kind, QStringLiteral("question"));
        QCOMPARE(ui.lastText(), QStringLiteral("再来一次?"));
        QVERIFY(openDocument(ui, QStringLiteral("用户协议.txt")));
        QCOMPARE(ui.openedDocuments(), QStringList {QStringLiteral("用户协议.txt")});
    }
};

// Q_OBJECT is used in a .cpp file here, so the moc output has to be included after the class.
QTEST_MAIN(TestDesktopUtils)
#include "tst_desktoputils.moc"
