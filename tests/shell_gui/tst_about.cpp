/*
 * Checks the about dialog's fixed texts, its build date line and its two closing buttons. The
 * cases build their own AboutDialog and read its member widgets directly, so no state passes
 * between them except the process-wide default locale, which one case changes and puts back.
 * Functions ending in _data supply the rows for the test of the same name, which runs once per
 * row. The picture case is skipped unless its environment variable is set.
 */
#include "AboutDialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestAbout final : public QObject
{
    Q_OBJECT

private slots:
    void texts()
    {
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QStringLiteral("关于"));
        QCOMPARE(about.m_titleLabel->text(), QStringLiteral("  Kivo网--\r\n        中国足球彩票娱乐门户"));
        QCOMPARE(about.m_appTitle->text(), QStringLiteral("Kivo网-单场投注客户端"));
        QCOMPARE(about.m_appTitle->font().pixelSize(), 19);
        QCOMPARE(about.m_version->text(), QStringLiteral("版本号:1.90"));
        QCOMPARE(about.m_info->toPlainText().split(QLatin1Char('\n')).constFirst(),
                 QStringLiteral("软 件 版 本:1.90  (Build:0611)"));
        // Exactly three lines means two line feeds; a trailing one would add an empty fourth entry
        // and fail.
        QCOMPARE(about.m_info->toPlainText().split(QLatin1Char('\n')).size(), 3);
        QVERIFY(about.m_info->isReadOnly());
        QVERIFY(about.m_warning->isReadOnly());
        QCOMPARE(about.m_warningCaption->text(), QStringLiteral("警告信息"));
        QVERIFY(!about.m_copyright->text().isEmpty());
        QVERIFY(!about.m_warning->toPlainText().isEmpty());
        // The same number the start-up compares with the service's version.
        QCOMPARE(kivo::clientVersion(), QStringLiteral(KIVO_VERSION_TEXT));
    }

    void buildDateOfTheRunningProgram()
    {
        AboutDialog about;
        // Without a path argument the dialog must describe the running program, which here is the
        // test executable itself.
        const QDateTime built = QFileInfo(QCoreApplication::applicationFilePath()).lastModified();
        QCOMPARE(about.m_buildTime->text(), QStringLiteral("创建时间:") + kivo::defaultDateTimeText(built));
        QVERIFY(about.m_bottomPanel->isAncestorOf(about.m_buildTime));
    }

    // The locale's own date and time text: its short date and its time with seconds; midnight is the date only.
    void buildDateOfAnotherFile_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << QStringLiteral("zh_CN") << QTime(9, 30, 5) << QStringLiteral("2006/6/11 09:30:05");
        QTest::newRow("American") << QStringLiteral("en_US") << QTime(9, 30, 5) << QStringLiteral("6/11/06 9:30:05 AM");
        QTest::newRow("German") << QStringLiteral("de_DE") << QTime(21, 30, 5) << QStringLiteral("11.06.06 21:30:05");
        QTest::newRow("midnight") << QStringLiteral("zh_CN") << QTime(0, 0) << QStringLiteral("2006/6/11");
    }
    void buildDateOfAnotherFile()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("KivoClient"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The file stays empty because only its modification time matters; setFileTime needs an
        // open file.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime(QDate(2006, 6, 11), time), QFileDevice::FileModificationTime));
        file.close();
        // Copies the current default locale so that it can be put back.
        const QLocale before;
        QLocale::setDefault(QLocale(locale));
        AboutDialog about(nullptr, path);
        // Restored before the comparison, because a failing QCOMPARE returns at once and would
        // leave the foreign locale to later tests. The label must therefore get its text while the
        // constructor runs.
        QLocale::setDefault(before);
        QCOMPARE(about.m_buildTime->text(), QStringLiteral("创建时间:") + text);
    }

    void okAndCancelBothClose_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("ok") << QStringLiteral("BtnOk");
        QTest::newRow("cancel") << QStringLiteral("BtnCancel");
    }

    void okAndCancelBothClose()
    {
        QFETCH(QString, button);
        AboutDialog about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The buttons are found by object name, so renaming BtnOk or BtnCancel in the dialog
        // breaks this lookup.
        QTest::mouseClick(about.findChild<QPushButton*>(button), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // A picture of a product dialog for a look at the layout: only when KIVO_SCREENSHOT_DIR names a folder.
    void screenshot()
    {
        const QString dir = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (dir.isEmpty())
            QSKIP("KIVO_SCREENSHOT_DIR not set");
        AboutDialog about;
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        // The folder must already exist: save() does not create it and returns false, which fails
        // the test.
        QVERIFY(about.grab().save(QDir(dir).filePath(QStringLiteral("about.png"))));
    }
};

QTEST_MAIN(TestAbout)
#include "tst_about.moc"
