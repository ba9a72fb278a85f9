// What the user does to the login dialog while the start-up's version check runs is held back, and only that:
// another window (a message box the check shows) takes input as usual, and once the check is over the dialog
// answers again.

#include "InputHold.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

struct LoginLikeDialog
{
    QDialog dialog;
    QLineEdit* name = new QLineEdit(&dialog);
    QPushButton* login = new QPushButton(QStringLiteral("登录"), &dialog);

    LoginLikeDialog()
    {
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(name);
        layout->addWidget(login);
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }
};

} // namespace

class TestInputHold final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void clicksAndKeysAreHeldWhileItLives();
    void otherWindowsTakeInput();
    void programmaticActionsPass();
};

void TestInputHold::clicksAndKeysAreHeldWhileItLives()
{
    LoginLikeDialog d;
    QSignalSpy clicked(d.login, &QPushButton::clicked);
    d.name->setFocus();
    {
        InputHold hold({&d.dialog});
        QTest::mouseClick(d.login, Qt::LeftButton);
        QTest::keyClicks(d.name, QStringLiteral("demo"));
        QTest::keyClick(&d.dialog, Qt::Key_Return);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(d.name->text(), QString());
        QVERIFY(hold.heldEvents() > 0);
    }
    // Released: the same input goes through.
    QTest::mouseClick(d.login, Qt::LeftButton);
    QTest::keyClicks(d.name, QStringLiteral("demo"));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(d.name->text(), QStringLiteral("demo"));
}

void TestInputHold::otherWindowsTakeInput()
{
    LoginLikeDialog d;
    InputHold hold({&d.dialog});
    QDialog box;
    auto* ok = new QPushButton(QStringLiteral("确定"), &box);
    (new QVBoxLayout(&box))->addWidget(ok);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QSignalSpy clicked(ok, &QPushButton::clicked);
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(hold.heldEvents(), 0);
}

void TestInputHold::programmaticActionsPass()
{
    // The program itself may still act on the dialog (close it when an update was started).
    LoginLikeDialog d;
    InputHold hold({&d.dialog});
    QSignalSpy clicked(d.login, &QPushButton::clicked);
    d.login->click();
    QCOMPARE(clicked.count(), 1);
    d.dialog.reject();
    QVERIFY(!d.dialog.isVisible());
}

QTEST_MAIN(TestInputHold)
#include "tst_inputhold.moc"
