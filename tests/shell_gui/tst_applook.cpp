// What every window of the program shares: "*" in password boxes and Qt's own Chinese texts in the standard
// dialogs, such as the bet slip's export dialog.

#include "AppLook.h"
#include "QtUserInteraction.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class TestAppLook final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(kivo::prepareApplicationLook(*qApp)); }

    void passwordBoxesShowStars()
    {
        QLineEdit edit;
        edit.setEchoMode(QLineEdit::Password);
        edit.setText(QStringLiteral("secret"));
        QCOMPARE(edit.style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, &edit), int(u'*'));
        // A second call changes nothing.
        QVERIFY(kivo::prepareApplicationLook(*qApp));
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter), int(u'*'));
    }

    // The export dialog speaks Chinese and starts in the documents folder.
    void saveDialogInChinese()
    {
        const auto dialog
            = QtUserInteraction::createSaveDialog(nullptr, QStringLiteral("*.xlsx|*.xlsx|*.xls|*.xls"), QString(),
                                                  QStringLiteral("让球胜平负_26121.xlsx"), QStringLiteral("xlsx"));
        // Qt's own dialog, the one every desktop without a dialog service shows.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->resize(760, 480);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(QDir(dialog->directory()).absolutePath(),
                 QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
        QVERIFY(QFileInfo::exists(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)));
        QCOMPARE(dialog->windowTitle(), QCoreApplication::translate("QFileDialog", "Save As"));
        QVERIFY(dialog->windowTitle() != QStringLiteral("Save As"));
        auto* fileNameLabel = dialog->findChild<QLabel*>(QStringLiteral("fileNameLabel"));
        QVERIFY(fileNameLabel);
        QVERIFY2(!fileNameLabel->text().contains(QStringLiteral("File name")), qPrintable(fileNameLabel->text()));
        QVERIFY(fileNameLabel->text().contains(QStringLiteral("文件")));
        auto* lookIn = dialog->findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);
        QVERIFY2(!lookIn->text().contains(QStringLiteral("Look in")), qPrintable(lookIn->text()));

        // For a look at it: written only when KIVO_SCREENSHOT_DIR names a folder.
        const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(dialog->grab().save(QDir(folder).filePath(QStringLiteral("export_dialog_zh.png"))));
    }

    // The open dialog's file list, as the upload dialog shows it: the type of a folder and the dates in Chinese,
    // no English left.
    void openDialogListInChinese()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("票")));
        QFile file(dir.filePath(QStringLiteral("tickets.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("3 1 0\n");
        file.close();
        // Every month, so that no month's English abbreviation can hide.
        for (int month = 1; month <= 12; ++month) {
            QFile dated(dir.filePath(QStringLiteral("m%1.txt").arg(month)));
            QVERIFY(dated.open(QIODevice::WriteOnly));
            QVERIFY(
                dated.setFileTime(QDateTime(QDate(2026, month, 3), QTime(9, 5)), QFileDevice::FileModificationTime));
            dated.close();
        }
        const auto dialog = QtUserInteraction::createOpenDialog(nullptr, QStringLiteral("*.txt|*.txt"), dir.path(),
                                                                QStringLiteral("txt"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setViewMode(QFileDialog::Detail);
        dialog->resize(760, 480);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        QVERIFY(view);
        QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), 14, 60000);
        QStringList texts;
        for (int col = 0; col < model->columnCount(root); ++col)
            texts << model->headerData(col, Qt::Horizontal).toString();
        for (int row = 0; row < model->rowCount(root); ++row) {
            for (int col = 0; col < model->columnCount(root); ++col)
                texts << model->index(row, col, root).data().toString();
        }
        const QString all = texts.join(u'|');
        QVERIFY2(texts.contains(QStringLiteral("文件夹")), qPrintable(all));
        const QRegularExpression english(QStringLiteral("[A-Za-z]{2,}"));
        for (const QString& text : texts) {
            // File names and suffixes are the user's own.
            if (text.endsWith(QStringLiteral(".txt")) || text == QStringLiteral("TXT 文件"))
                continue;
            QVERIFY2(!english.match(text).hasMatch(), qPrintable(text + QStringLiteral(" in ") + all));
        }
        QVERIFY2(all.contains(QStringLiteral("|TXT 文件|2026-12-03 09:05|")), qPrintable(all));
        QVERIFY2(all.contains(QStringLiteral("|6 字节|")), qPrintable(all));

        const QString folder = qEnvironmentVariable("KIVO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QVERIFY(dialog->grab().save(QDir(folder).filePath(QStringLiteral("open_dialog_zh.png"))));
    }
};

QTEST_MAIN(TestAppLook)
#include "tst_applook.moc"
