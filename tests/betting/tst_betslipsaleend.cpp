// A match whose sale ends while the bet slip is open: the reference back end runs in this process on a clock the
// test moves, and the slip's minute refresh must take the match off the grid.

#include "BetSlipWorld.h"
#include "DevServiceFixture.h"
#include "Game.h"
#include "MatchList.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestBetSlipSaleEnd final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_service = devtest::startService(m_dir, {}, &m_serviceClock);
    }

    void cleanupTestCase() { m_service.reset(); }

    void endedMatchLeavesTheGrid()
    {
        const QString matchUrl = m_service->matchUrl();
        const QString mainUrl = m_service->mainUrl();
        BetSlipWorld world(m_dir.filePath(QStringLiteral("client.ini")), [&](FacadeSettings& s) {
            s.MatchServiceAddress = matchUrl;
            s.MainServiceAddress = mainUrl;
        });
        auto slip = shownSlip(std::make_unique<BetSlipPage>(gameById(44), world.services()));
        QVERIFY(slip);
        QCOMPARE(world.ui.texts(), QStringList());

        // The demo's match 11 ended before the slip opened: it is not offered.
        QVERIFY(!slip->m_grid->rowVisible(slip->rowOfMatch(11)));
        const int row = slip->rowOfMatch(1);
        QVERIFY(row >= 0);
        QVERIFY(slip->m_grid->rowVisible(row));
        const MatchRow* first = slip->schedule().items(row);
        QCOMPARE(first->m_state, 1);
        const QDateTime endOfSale = kivo::fromDayCount(first->m_endSellTime);

        // A minute before the end of sale the match stays.
        m_serviceClock.setNow(endOfSale.addSecs(-60));
        slip->onRefreshTimer();
        QVERIFY(slip->m_grid->rowVisible(slip->rowOfMatch(1)));

        // Past it, the minute's refresh hides the row; the other matches stay.
        m_serviceClock.setNow(endOfSale.addSecs(1));
        slip->onRefreshTimer();
        QCOMPARE(world.ui.texts(), QStringList());
        QVERIFY(!slip->m_grid->rowVisible(slip->rowOfMatch(1)));
        QVERIFY(slip->m_grid->rowVisible(slip->rowOfMatch(2)));
        QCOMPARE(slip->schedule().items(slip->rowOfMatch(1))->m_state, 2);
    }

private:
    QTemporaryDir m_dir;
    ManualClock m_serviceClock {QDateTime::currentDateTime()};
    std::unique_ptr<dev::DevService> m_service;
};

QTEST_MAIN(TestBetSlipSaleEnd)
#include "tst_betslipsaleend.moc"
