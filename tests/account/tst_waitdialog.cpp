/*
 * Opens and closes waits on a WaitingDialogIndicator next to a real window and checks what the
 * user would notice: the dialog, the disabled window and the wait cursor. Waits nest, so it takes
 * as many hideWaiting calls as showWaiting calls before the window answers again.
 */
#include "WaitDialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

class TestWaitDialog final : public QObject
{
    Q_OBJECT

private slots:
    void nestedWaitsKeepTheDialogUp()
    {
        QWidget window;
        window.show();
        WaitingDialogIndicator wait;
        QVERIFY(!wait.dialog());

        wait.showWaiting(QStringLiteral("请等待，正在进行数据传输......"));
        WaitDialog* dialog = wait.dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->size(), QSize(280, 41));
        QVERIFY(dialog->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(dialog->label()->text(), QStringLiteral("请等待，正在进行数据传输......"));
        QVERIFY(!window.isEnabled());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

        // An empty text keeps the one shown.
        wait.showWaiting(QString());
        QCOMPARE(dialog->label()->text(), QStringLiteral("请等待，正在进行数据传输......"));
        // Two waits are open; this ends one, and the dialog has to stay up for the other.
        wait.hideWaiting();
        QVERIFY(dialog->isVisible());
        QVERIFY(!window.isEnabled());

        wait.hideWaiting();
        QVERIFY(!dialog->isVisible());
        QVERIFY(window.isEnabled());
        QVERIFY(!QApplication::overrideCursor());
    }

    void aWindowDisabledBeforeStaysDisabled()
    {
        QWidget window;
        window.show();
        window.setEnabled(false);
        WaitingDialogIndicator wait;
        wait.showWaiting(QStringLiteral("x"));
        // The last hide puts back the state the window had before the wait instead of simply
        // enabling it.
        wait.hideWaiting();
        QVERIFY(!window.isEnabled());
    }
};

QTEST_MAIN(TestWaitDialog)
#include "tst_waitdialog.moc"
