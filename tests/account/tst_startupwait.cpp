// The wait dialog of the start: quick calls before the login dialog show no window, slow ones show it after the
// grace time with every open level, and once passed through every level shows at once.

#include "StartupWaitIndicator.h"
#include "WaitDialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTest>
#include <QTimer>

namespace {

const QString Text = QStringLiteral("请等待，正在进行数据传输......");

// Runs the event loop for ms milliseconds, as a remote call's wait does.
void callLasting(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

class TestStartupWait final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quickCallShowsNothing();
    void slowCallShowsEveryOpenLevel();
    void passedThroughShowsAtOnce();
};

void TestStartupWait::quickCallShowsNothing()
{
    WaitingDialogIndicator shown;
    StartupWaitIndicator wait(shown, 200);
    {
        WaitingScope outer(wait, Text);
        WaitingScope inner(wait, QString());
        QCOMPARE(wait.waitingDepth(), 2);
        callLasting(20);
        QVERIFY(!shown.dialog());
        QCOMPARE(shown.waitingDepth(), 0);
    }
    QCOMPARE(wait.waitingDepth(), 0);
    // The grace time of a finished call does not show a window later.
    callLasting(300);
    QVERIFY(!shown.dialog());
    QVERIFY(!QApplication::overrideCursor());
}

void TestStartupWait::slowCallShowsEveryOpenLevel()
{
    WaitingDialogIndicator shown;
    StartupWaitIndicator wait(shown, 50);
    wait.showWaiting(Text);
    wait.showWaiting(QString());
    callLasting(200);
    QVERIFY(shown.dialog());
    QVERIFY(shown.dialog()->isVisible());
    QCOMPARE(shown.dialog()->label()->text(), Text);
    QCOMPARE(shown.waitingDepth(), 2);
    wait.hideWaiting();
    QVERIFY(shown.dialog()->isVisible());
    QCOMPARE(shown.waitingDepth(), 1);
    wait.hideWaiting();
    QVERIFY(!shown.dialog()->isVisible());
    QCOMPARE(shown.waitingDepth(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

void TestStartupWait::passedThroughShowsAtOnce()
{
    WaitingDialogIndicator shown;
    StartupWaitIndicator wait(shown, 10000);
    // A call running when the login dialog comes up shows its window then.
    wait.showWaiting(Text);
    QVERIFY(!shown.dialog());
    wait.passThrough();
    QVERIFY(shown.dialog() && shown.dialog()->isVisible());
    wait.showWaiting(QStringLiteral("正在投注......"));
    QCOMPARE(shown.dialog()->label()->text(), QStringLiteral("正在投注......"));
    QCOMPARE(shown.waitingDepth(), 2);
    wait.hideWaiting();
    wait.hideWaiting();
    QVERIFY(!shown.dialog()->isVisible());

    wait.showWaiting(Text);
    QVERIFY(shown.dialog()->isVisible());
    wait.hideForMessage();
    QVERIFY(!shown.dialog()->isVisible());
    QCOMPARE(wait.waitingDepth(), 1);
    wait.hideWaiting();
    QCOMPARE(shown.waitingDepth(), 0);
    QVERIFY(!QApplication::overrideCursor());
}

QTEST_MAIN(TestStartupWait)
#include "tst_startupwait.moc"
