// The schedules the reference back end hands out follow its clock: a match whose end of sale has passed is no
// longer on sale, in every operation that returns a schedule.

#include "Clock.h"
#include "DevMatchServices.h"
#include "DevServiceFixture.h"
#include "ovMatchList.h"

class TestDevServiceSaleEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_service = devtest::startService(m_dir, {}, &m_clock);
        m_match = devtest::matchCompose(*m_service);
    }

    void cleanupTestCase() { m_service.reset(); }

    void matchLeavesTheSaleAtItsEnd_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("GetCurrentMatch") << QStringLiteral("GetCurrentMatch");
        QTest::newRow("GetCurrentSp") << QStringLiteral("GetCurrentSp");
        QTest::newRow("GetMatch") << QStringLiteral("GetMatch");
    }

    void matchLeavesTheSaleAtItsEnd()
    {
        QFETCH(QString, operation);
        auto match = GladmereClientLibrary::CoMatchService(m_match->Message(), m_match->Channel());
        const QString issue = match->GetCurrentIssue(QStringLiteral("46"));
        const auto fetch = [&] {
            QByteArray stream;
            if (operation == QStringLiteral("GetCurrentMatch"))
                stream = match->GetCurrentMatch(46);
            else if (operation == QStringLiteral("GetCurrentSp"))
                stream = match->GetCurrentSp(46);
            else
                stream = match->GetMatch(46, issue);
            auto list = std::make_unique<TovMatchList>();
            LoadMatchList(stream, list.get(), kivo::classRef<TovMatchItem>());
            return list;
        };
        m_clock.setNow(m_start);
        auto before = fetch();
        const TovMatchItem* third = before->Items(2);
        QCOMPARE(third->FID, 3);
        QCOMPARE(third->FState, 1);
        const QDateTime end = kivo::fromDayCount(third->FEndSellTime);

        m_clock.setNow(end.addSecs(-1));
        QCOMPARE(fetch()->Items(2)->FState, 1);
        // At its end of sale the match is no longer on sale; one not yet ended stays, one the operator stopped
        // keeps its own state.
        m_clock.setNow(end);
        auto after = fetch();
        QCOMPARE(after->Items(2)->FState, dev::MatchSaleEnded);
        QCOMPARE(after->Items(3)->FState, dev::MatchOnSale);
        QCOMPARE(after->Items(11)->FState, before->Items(11)->FState);
        QVERIFY(after->Items(11)->FState != dev::MatchOnSale);
        // The issue itself is still on sale.
        QCOMPARE(after->FState, 1);
    }

    void markEndedMatches()
    {
        TovMatchList list;
        const double now = 46006.5;
        const struct
        {
            int state;
            double end;
            int expected;
        } cases[] = {{1, now - 0.01, 2}, {1, now, 2}, {1, now + 0.01, 1}, {0, now - 0.01, 0}, {2, now + 1, 2}};
        for (const auto& c : cases) {
            auto item = std::make_unique<TovMatchItem>();
            item->FState = c.state;
            item->FEndSellTime = c.end;
            list.Add(std::move(item));
        }
        dev::markEndedMatches(list, now);
        for (int i = 0; i < list.Count(); ++i)
            QCOMPARE(list.Items(i)->FState, cases[i].expected);
    }

private:
    QTemporaryDir m_dir;
    const QDateTime m_start = QDateTime::currentDateTime();
    ManualClock m_clock {m_start};
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<TRoClientCompose> m_match;
};

QTEST_GUILESS_MAIN(TestDevServiceSaleEnd)
#include "tst_devservice_saleend.moc"
