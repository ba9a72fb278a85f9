// What every window of the program shares: "*" in password boxes and Qt's own Chinese texts in the standard
// dialogs, such as the bet slip's export dialog.

#include "AppLook.h"
#include "QtUserInteraction.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>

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
};

QTEST_MAIN(TestAppLook)
#include "tst_applook.moc"
