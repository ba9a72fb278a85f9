/*
 * Exercises the dialog base classes together with the helpers for modal runs, window activation,
 * popup placement and simulated typing. Since a modal run blocks its caller, such tests first
 * queue their clicks and checks with whenModal, then start the dialog, and look at the result once
 * it returns. The main form is the state shared between tests, and it is reset after each one.
 * Tests that depend on activation or focus wait for the window system before they go on.
 */
#include "ProductDialog.h"
#include "SoftKeyboard.h"
#include "WindowActivation.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

// Runs once the next modal loop has started.
template<class F>
void whenModal(F f)
{
    // A zero timer fires only when an event loop runs, so this must be called before the blocking
    // exec() or showDialog(). The callable is copied into the lambda because whenModal has
    // returned by then; whatever the callable captures by reference must live until the modal run
    // ends.
    QTimer::singleShot(0, qApp, [f] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        f(QApplication::activeModalWidget());
    });
}

} // namespace

class TestBaseDialog final : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test function. One test registers a local widget as main form, and without
    // this reset the pointer would outlive the widget and change the default owner seen by later
    // tests.
    void cleanup() { setApplicationMainForm(nullptr); }

    void baseDialogLayout()
    {
        BaseDialog dialog;
        QCOMPARE(dialog.size(), QSize(466, 339));
        QCOMPARE(dialog.font().pixelSize(), 12);
        QCOMPARE(dialog.font().family(), QStringLiteral("宋体"));
        QCOMPARE(dialog.m_bottomPanel->height(), 41);
        QCOMPARE(dialog.m_okButton->text(), QStringLiteral("确定(&O)"));
        QCOMPARE(dialog.m_cancelButton->text(), QStringLiteral("取消(&C)"));
        QCOMPARE(dialog.m_okButton->size(), QSize(75, 25));
        QCOMPARE(dialog.m_cancelButton->size(), QSize(75, 25));
        QVERIFY(dialog.m_okButton->isDefault());
        QCOMPARE(dialog.modalResultOf(dialog.m_okButton), int(mrOk));
        QCOMPARE(dialog.modalResultOf(dialog.m_cancelButton), int(mrCancel));
        // The title bar shows a title but no close button.
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(dialog.windowFlags() & Qt::WindowTitleHint);
    }

    void buttonsStayTopRightWhenResized()
    {
        BaseDialog dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Distance from the dialog's right edge to the left edge of Cancel. The button lies inside
        // a panel, so its position is mapped to the dialog first. An unchanged gap after widening
        // from 466 to 600 pixels proves that the button moved along with the right edge.
        const int gap = dialog.width() - dialog.m_cancelButton->mapTo(&dialog, QPoint(0, 0)).x();
        dialog.resize(600, 400);
        // Polled, because the layout may settle only after resize() has returned.
        QTRY_COMPARE(dialog.width() - dialog.m_cancelButton->mapTo(&dialog, QPoint(0, 0)).x(), gap);
        // QRect::bottom() is the last row inside the rectangle, so a panel flush with the lower
        // edge of a 400 pixel high dialog ends at 399.
        QCOMPARE(dialog.m_bottomPanel->geometry().bottom(), dialog.height() - 1);
        QVERIFY(dialog.m_cancelButton->x() > dialog.m_okButton->x());
    }

    void topBarAndKivoBases()
    {
        TopBarDialog bar;
        QCOMPARE(bar.m_topPanel->height(), 63);
        QVERIFY(bar.m_titleLabel->text().isEmpty());
        QVERIFY(bar.m_titleLabel->wordWrap());
        QCOMPARE(bar.m_icon->size(), QSize(48, 48));
        QCOMPARE(bar.m_topPanel->palette().color(QPalette::Window), QColor(Qt::white));

        ProductDialog kivo;
        QCOMPARE(kivo.m_icon->size(), QSize(149, 44));
        QCOMPARE(kivo.m_icon->pixmap().size(), QSize(149, 44));
        QCOMPARE(kivo.m_titleLabel->size(), QSize(290, 40));
        QVERIFY(kivo.m_titleLabel->text().isEmpty());
        // The top panel sits above the client area, the bottom panel below it.
        kivo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&kivo));
        QVERIFY(kivo.m_topPanel->geometry().bottom() <= kivo.clientArea()->geometry().top());
        QVERIFY(kivo.clientArea()->geometry().bottom() <= kivo.m_bottomPanel->geometry().top());
    }

    void buttonsEndWithTheirModalResult_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("ok") << QStringLiteral("BtnOk") << int(mrOk);
        QTest::newRow("cancel") << QStringLiteral("BtnCancel") << int(mrCancel);
        // Not an object name: the test turns this row into a key press, which must give the same
        // result as Cancel.
        QTest::newRow("escape") << QStringLiteral("escape") << int(mrCancel);
    }

    void buttonsEndWithTheirModalResult()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        ProductDialog dialog;
        // Queued before exec(), which returns only after this click or key press has closed the
        // dialog.
        whenModal([button](QWidget* modal) {
            if (button == QLatin1String("escape"))
                QTest::keyClick(modal, Qt::Key_Escape);
            else
                QTest::mouseClick(modal->findChild<QPushButton*>(button), Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), result);
    }

    void buttonWithoutModalResultLeavesTheDialogOpen()
    {
        BaseDialog dialog;
        // With mrNone the button still emits clicked but no longer ends the modal run.
        dialog.setModalResult(dialog.m_okButton, mrNone);
        int clicks = 0;
        connect(dialog.m_okButton, &QPushButton::clicked, this, [&] { ++clicks; });
        auto* yes = new QPushButton(QStringLiteral("是"), dialog.clientArea());
        // Buttons added by a caller can end the run as well, with whatever result is registered
        // for them.
        dialog.setModalResult(yes, mrYes);
        whenModal([&dialog, yes](QWidget*) {
            // The first click must leave the dialog open, which has to be checked inside the modal
            // run; the second click then ends it with mrYes.
            QTest::mouseClick(dialog.m_okButton, Qt::LeftButton);
            QVERIFY(dialog.isVisible());
            QTest::mouseClick(yes, Qt::LeftButton);
        });
        QCOMPARE(dialog.exec(), int(mrYes));
        QCOMPARE(clicks, 1);
    }

    void showDialogRunsCallbacksAroundTheModalRun()
    {
        QStringList steps;
        // Becomes null when the dialog is destroyed, so it can show later that showDialog has
        // freed it.
        QPointer<TopBarDialog> seen;
        whenModal([&steps](QWidget* modal) {
            steps << QStringLiteral("shown:") + modal->findChild<QLabel*>(QStringLiteral("lblTitle"))->text();
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
        });
        const int result = showDialog<TopBarDialog>(
            [&](TopBarDialog& d) {
                // A failing QVERIFY here leaves only the callback, not the test function; the
                // missing entry in steps then shows up in the comparison below.
                QVERIFY(!d.isVisible());
                d.m_titleLabel->setText(QStringLiteral("传入"));
                steps << QStringLiteral("before");
                seen = &d;
            },
            [&](TopBarDialog& d) {
                QVERIFY(!d.isVisible());
                steps << QStringLiteral("after:") + QString::number(d.result());
            });
        QCOMPARE(result, int(mrOk));
        // The order is the point: the title set before showing is already visible in the modal
        // run, and the last callback can still read the result, 1 for mrOk, from a hidden but
        // living dialog.
        QCOMPARE(steps,
                 (QStringList {QStringLiteral("before"), QStringLiteral("shown:传入"), QStringLiteral("after:1")}));
        QVERIFY(seen.isNull()); // freed
    }

    void showDialogCallsAfterCloseOnCancelAndWithoutCallbacks()
    {
        bool afterCalled = false;
        whenModal([](QWidget* modal) {
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnCancel")), Qt::LeftButton);
        });
        // An empty first callback is allowed, and the second one runs after Cancel too, so callers
        // must check the result themselves.
        QCOMPARE(showDialog<BaseDialog>({}, [&](BaseDialog&) { afterCalled = true; }), int(mrCancel));
        QVERIFY(afterCalled);

        whenModal([](QWidget* modal) {
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
        });
        QCOMPARE(showDialog<ProductDialog>(), int(mrOk));
    }

    void showDialogSurvivesItsOwnerGoingAway()
    {
        auto* owner = new QWidget;
        bool afterCalled = false;
        whenModal([owner](QWidget* modal) {
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BtnOk")), Qt::LeftButton);
            // The click has ended the run, but exec() has not returned yet. Deleting the owner now
            // destroys its child dialog too, so showCreatedDialog must notice this, skip the
            // callback and not free the dialog a second time.
            delete owner;
        });
        showCreatedDialog(std::make_unique<BaseDialog>(owner), {}, [&](BaseDialog&) { afterCalled = true; });
        QVERIFY(!afterCalled);
    }

    void ownerIsDesktopBeforeMainWindowAndActiveWindowAfter()
    {
        QCOMPARE(defaultDialogOwner(), nullptr);
        // A non-null marker that is only compared, never dereferenced: finding nullptr afterwards
        // proves that the callback ran and stored the parent.
        QWidget* ownerSeen = reinterpret_cast<QWidget*>(1);
        // Called by name because the callback receives a plain QWidget, which has no reject().
        whenModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
        showDialog<BaseDialog>([&](BaseDialog& d) { ownerSeen = d.parentWidget(); });
        QCOMPARE(ownerSeen, nullptr);

        QWidget mainWindow;
        mainWindow.resize(300, 200);
        mainWindow.show();
        mainWindow.activateWindow();
        // Activation is granted asynchronously, and the owner lookup below relies on this window
        // being active.
        QVERIFY(QTest::qWaitForWindowActive(&mainWindow));
        setApplicationMainForm(&mainWindow);
        whenModal([](QWidget* modal) { QMetaObject::invokeMethod(modal, "reject"); });
        showDialog<BaseDialog>([&](BaseDialog& d) { ownerSeen = d.parentWidget(); });
        QCOMPARE(ownerSeen, &mainWindow);
    }

    void dialogsAreCentredUnlessPlacedByTheirCaller()
    {
        BaseDialog centred;
        // Showing the dialog must override this position, since it was not marked as fixed.
        centred.move(0, 0);
        centred.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centred));
        const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
        // Allows for rounding when sizes are odd: one pixel off in each direction gives a
        // manhattan length of 2.
        QVERIFY((centred.frameGeometry().center() - screenCentre).manhattanLength() <= 2);

        BaseDialog placed;
        // Set before show(), so that the position chosen below survives it.
        placed.setPositionFixed(true);
        placed.move(17, 23);
        placed.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placed));
        QCOMPARE(placed.pos(), QPoint(17, 23));
    }

    void popupPositionOfNestedControl()
    {
        QWidget window;
        window.move(40, 30);
        auto* outer = new QFrame(&window);
        outer->setGeometry(10, 20, 300, 200);
        auto* inner = new QFrame(outer);
        inner->setGeometry(7, 9, 200, 100);
        auto* button = new QPushButton(QStringLiteral("单场投注"), inner);
        button->setGeometry(13, 5, 80, 24);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(popupPosition(button), button->mapToGlobal(QPoint(0, button->height())));
        // The same point worked out by hand from the nested offsets: x is 10 + 7 + 13 = 30 and y
        // is 20 + 9 + 5 + 24 = 58 inside the window, the last 24 being the button's height. The
        // popup thus opens at the button's lower left corner.
        QCOMPARE(popupPosition(button), window.mapToGlobal(QPoint(10 + 7 + 13, 20 + 9 + 5 + 24)));
    }

    void bringToFrontRestoresTheWindowAndItsDialog()
    {
        QWidget mainWindow;
        mainWindow.resize(300, 200);
        mainWindow.showMinimized();
        // Takes the activation away first, so that the main window has to win it back.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));

        bringApplicationToFront(&mainWindow);
        QVERIFY(!mainWindow.isMinimized());
        QTRY_COMPARE(QApplication::activeWindow(), &mainWindow);

        // With a dialog running, the dialog ends up in front.
        bool dialogWasActive = false;
        whenModal([&](QWidget* modal) {
            other.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &other);
            // Asks for the main window, yet the modal dialog must end up active, because it blocks
            // input to the window behind it.
            bringApplicationToFront(&mainWindow);
            QTRY_VERIFY(QApplication::activeWindow() == modal);
            // Set only after both waits have passed, and read once exec() has returned.
            dialogWasActive = true;
            QMetaObject::invokeMethod(modal, "reject");
        });
        BaseDialog dialog(&mainWindow);
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.exec();
        QVERIFY(dialogWasActive);
    }

    void sendTabMovesFocusToNextControl()
    {
        QWidget window;
        auto* layout = new QHBoxLayout(&window);
        auto* first = new QLineEdit(&window);
        auto* second = new QLineEdit(&window);
        auto* third = new QLineEdit(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        layout->addWidget(third);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        first->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), first);

        // The effects are compared right after each call without waiting, so the keys must have
        // been handled when sendKeys returns.
        QVERIFY(sendKeys(QStringLiteral("{TAB}"), true));
        QCOMPARE(QApplication::focusWidget(), second);
        // Text and key names can be mixed: "a1" goes into the second box, the tab moves on, and
        // "b" lands in the third.
        QVERIFY(sendKeys(QStringLiteral("a1{TAB}b"), true));
        QCOMPARE(second->text(), QStringLiteral("a1"));
        QCOMPARE(third->text(), QStringLiteral("b"));
        QCOMPARE(QApplication::focusWidget(), third);
        QVERIFY(sendKeys(QStringLiteral("{BS}"), true));
        QVERIFY(third->text().isEmpty());
        // An unknown key name and a brace that is never closed are both reported as false.
        QVERIFY(!sendKeys(QStringLiteral("{F13}"), true));
        QVERIFY(!sendKeys(QStringLiteral("{TAB"), true));
    }
};

QTEST_MAIN(TestBaseDialog)
#include "tst_basedialog.moc"
