// The multiple box of the bet slip and of the upload dialog: a value it refuses is never changed or cut silently;
// the user is told the allowed range and the box goes back to its last valid value. No back end is reached.

#include "BetSlipWorld.h"
#include "Game.h"
#include "MatchList.h"
#include "MultipleSpinBox.h"
#include "TicketUploadDialog.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Gives the list in its saved form, as the page would get it from a service.
QByteArray threeMatches()
{
    MatchList list;
    list.m_issue = QStringLiteral("26121");
    for (int id = 1; id <= 3; ++id) {
        auto* m = new MatchRow();
        m->FID = id;
        m->m_leagueName = QStringLiteral("英超");
        m->m_hostTeam = QStringLiteral("主%1").arg(id);
        m->m_visitTeam = QStringLiteral("客%1").arg(id);
        m->setBetStr(QStringLiteral("2.00,3.00,4.00"));
        m->m_state = 1;
        // Counted from the present moment, so the matches are still on sale on whatever day the
        // test runs.
        m->m_endSellTime = kivo::toDayCount(QDateTime::currentDateTime().addDays(1));
        list.add(m);
    }
    return saveMatchList(list);
}

} // namespace

// init and cleanup run around each data row, so every row gets a new offline world. The pages are
// local to the test function and are gone before cleanup destroys the world they use.
class TestMultipleBox final : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_world = offlineBetSlipWorld(m_dir.filePath(QStringLiteral("multiple.ini")));
        QVERIFY(m_world);
    }

    void cleanup() { m_world.reset(); }

    // An empty message means that the value is accepted. The 5 expected in the refused rows is the
    // value set before typing: 100 on the slip must give 5 again, not 99 or 10.
    void refusedValuesAreTold_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byEnter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("value");
        const QString slipRange = QStringLiteral("倍数应在1到99之间,请重新输入!");
        const QString uploadRange = QStringLiteral("倍数应在1到99999之间,请重新输入!");
        QTest::newRow("slip 0, leaving") << QStringLiteral("slip") << QStringLiteral("0") << false << slipRange << 5;
        QTest::newRow("slip 0, Enter") << QStringLiteral("slip") << QStringLiteral("0") << true << slipRange << 5;
        QTest::newRow("slip 100") << QStringLiteral("slip") << QStringLiteral("100") << false << slipRange << 5;
        // An empty box is refused like a number out of range.
        QTest::newRow("slip empty") << QStringLiteral("slip") << QStringLiteral("") << true << slipRange << 5;
        QTest::newRow("slip 99") << QStringLiteral("slip") << QStringLiteral("99") << false << QString() << 99;
        QTest::newRow("slip 1") << QStringLiteral("slip") << QStringLiteral("1") << true << QString() << 1;
        QTest::newRow("upload 0") << QStringLiteral("upload") << QStringLiteral("0") << false << uploadRange << 5;
        QTest::newRow("upload 100000") << QStringLiteral("upload") << QStringLiteral("100000") << false << uploadRange
                                       << 5;
        QTest::newRow("upload 100000, Enter")
            << QStringLiteral("upload") << QStringLiteral("100000") << true << uploadRange << 5;
        QTest::newRow("upload 99999") << QStringLiteral("upload") << QStringLiteral("99999") << false << QString()
                                      << 99999;
    }

    void refusedValuesAreTold()
    {
        QFETCH(QString, screen);
        QFETCH(QString, typed);
        QFETCH(bool, byEnter);
        QFETCH(QString, message);
        QFETCH(int, value);

        std::unique_ptr<BetSlipPage> slip;
        std::unique_ptr<TicketUploadDialog> upload;
        QSpinBox* box = nullptr;
        QLabel* summary = nullptr;
        if (screen == QStringLiteral("slip")) {
            const QByteArray stream = threeMatches();
            // The lambda holds its own copy of the stream, because the page outlives the block in
            // which the stream is declared.
            slip = shownSlip(
                std::make_unique<BetSlipPage>(gameById(44), m_world->services([stream](int, QByteArray& out) {
                    out = stream;
                    return true;
                })));
            QVERIFY(slip);
            // A line and a checked mode: every multiple then recounts without a word of its own.
            clickCell(slip->m_grid, 5, 0);
            // A single match allows a single mode, so item 0 is the one to check.
            QCOMPARE(slip->m_passModes->count(), 1);
            slip->m_passModes->item(0)->setCheckState(Qt::Checked);
            box = slip->m_multiple;
            summary = slip->m_figuresLabel;
        } else {
            upload
                = std::make_unique<TicketUploadDialog>(UploadServices {m_world->service(), m_world->ui, m_world->wait});
            upload->setLotto(gameById(44));
            upload->setIssue(QStringLiteral("26121"));
            upload->show();
            QVERIFY(QTest::qWaitForWindowExposed(upload.get()));
            // The multiple is typed into the box that belongs to this choice, so it is selected
            // first.
            upload->m_otherMultipleButton->click();
            box = upload->m_multiple;
            summary = upload->m_betInfoLabel;
        }
        // Both screens must use the shared box class, or the rule would hold on one of them by
        // chance.
        QVERIFY(qobject_cast<MultipleSpinBox*>(box));
        box->setValue(5);
        box->activateWindow();
        box->setFocus();
        // Without real focus the keys could miss the box, and clearFocus below would not count as
        // leaving it.
        QTRY_VERIFY(box->hasFocus());
        // Drops whatever was shown while the page was set up, so that the lists below concern the
        // typing alone.
        m_world->ui.clear();

        // Selecting all and deleting empties the box, so the digits replace the old 5 instead of
        // joining it; the empty row types nothing more.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, typed);
        // Nothing is cut while typing: the box shows every digit typed.
        QCOMPARE(box->findChild<QLineEdit*>()->text(), typed);
        // The range is told when the user has finished, not at each key: typing 100 passes through
        // 1 and 10, which are valid.
        QCOMPARE(m_world->ui.texts(), QStringList());
        if (byEnter)
            QTest::keyClick(box, Qt::Key_Return);
        else
            box->clearFocus();

        // Comparing the whole list also catches a message shown twice for one refused value.
        QCOMPARE(m_world->ui.texts(), message.isEmpty() ? QStringList() : QStringList {message});
        QCOMPARE(box->value(), value);
        // The number and the displayed text are checked separately, since a refused text could
        // stay visible after the value has gone back.
        QCOMPARE(box->findChild<QLineEdit*>()->text(), QString::number(value));
        // The summary follows the value the box holds.
        QVERIFY2(screen == QStringLiteral("slip") || summary->text().contains(QStringLiteral("倍数:%1倍").arg(value)),
                 qPrintable(summary->text()));
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<BetSlipWorld> m_world;
};

QTEST_MAIN(TestMultipleBox)
#include "tst_multiplebox.moc"
