// The schedules the reference back end hands out follow its clock: a match whose end of sale has passed is no
// longer on sale, in every operation that returns a schedule.

#include "Clock.h"
#include "DevMatchServices.h"
#include "DevServiceFixture.h"
#include "MatchList.h"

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
        auto match = MatchContract::createMatchService(m_match->message(), m_match->channel());
        const QString issue = match->getCurrentIssue(QStringLiteral("46"));
        const auto fetch = [&] {
            QByteArray stream;
            if (operation == QStringLiteral("GetCurrentMatch"))
                stream = match->getCurrentMatch(46);
            else if (operation == QStringLiteral("GetCurrentSp"))
                stream = match->getCurrentSp(46);
            else
                stream = match->getMatch(46, issue);
            auto list = std::make_unique<MatchList>();
            loadMatchList(stream, list.get(), kivo::classRef<MatchRow>());
            return list;
        };
        m_clock.setNow(m_start);
        auto before = fetch();
        const MatchRow* third = before->items(2);
        QCOMPARE(third->FID, 3);
        QCOMPARE(third->m_state, 1);
        const QDateTime end = kivo::fromDayCount(third->m_endSellTime);

        m_clock.setNow(end.addSecs(-1));
        QCOMPARE(fetch()->items(2)->m_state, 1);
        // At its end of sale the match is no longer on sale; one not yet ended stays, one the operator stopped
        // keeps its own state.
        m_clock.setNow(end);
        auto after = fetch();
        QCOMPARE(after->items(2)->m_state, dev::MatchSaleEnded);
        QCOMPARE(after->items(3)->m_state, dev::MatchOnSale);
        QCOMPARE(after->items(11)->m_state, before->items(11)->m_state);
        QVERIFY(after->items(11)->m_state != dev::MatchOnSale);
        // The issue itself is still on sale.
        QCOMPARE(after->m_state, 1);
    }

    void markEndedMatches_data()
    {
        QTest::addColumn<int>("issueState");
        QTest::newRow("issue on sale") << 1;
        QTest::newRow("issue settled") << 2;
        QTest::newRow("issue closed") << 0;
    }

    void markEndedMatches()
    {
        QFETCH(int, issueState);
        MatchList list;
        list.m_state = issueState;
        const double now = 46006.5;
        const struct
        {
            int state;
            double end;
            int expected;
        } cases[] = {{1, now - 0.01, 2}, {1, now, 2}, {1, now + 0.01, 1}, {0, now - 0.01, 0}, {2, now + 1, 2}};
        for (const auto& c : cases) {
            auto item = std::make_unique<MatchRow>();
            item->m_state = c.state;
            item->m_endSellTime = c.end;
            list.add(std::move(item));
        }
        dev::markEndedMatches(list, now);
        // A match of an issue no longer on sale is no longer on sale either.
        for (int i = 0; i < list.count(); ++i)
            QCOMPARE(list.items(i)->m_state,
                     issueState != 1 && cases[i].expected == 1 ? dev::MatchSaleEnded : cases[i].expected);
    }

private:
    QTemporaryDir m_dir;
    const QDateTime m_start = QDateTime::currentDateTime();
    ManualClock m_clock {m_start};
    std::unique_ptr<dev::DevService> m_service;
    std::unique_ptr<rpc::Endpoint> m_match;
};

QTEST_GUILESS_MAIN(TestDevServiceSaleEnd)
#include "tst_devservice_saleend.moc"
