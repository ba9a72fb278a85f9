/*
 * Tests the draw ticket logic from a ticked cell to finished order lines, and the byte-row list
 * that stores tickets. SetSelection changes one cell of a game's matrix and fires
 * OnSelectionChange; BuildOrders then turns the rows that hold a selection into orders and hands
 * that list to the bet pass, which offers modes for it. The matrix has no rows until Init has run,
 * so tests that need one get their logic from initLogic. The ticket list likewise has to be sized
 * with SetSize before rows are added or marked. The test functions share no state.
 */
#include "ovTicketList.h"

#include <QTest>

namespace {

// Init must run before a cell is used; without it SetSelection raises, as
// uninitialisedLogicHasNoRows shows. The caller owns the returned logic.
std::unique_ptr<TovDcSpcDrawTicketLogic> initLogic(int id)
{
    auto logic = CreateDrawTicketLogic(id);
    logic->Init();
    return logic;
}

} // namespace

class TestTicketLogic : public QObject
{
    Q_OBJECT
private slots:
    void logicPerGame_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("modeCount");
        // Width of the selection matrix, one column per option: game 44 has 3, so its valid
        // columns are 0 to 2.
        QTest::addColumn<int>("columns");
        QTest::newRow("44") << 44 << 30 << 3;
        QTest::newRow("45") << 45 << 21 << 8;
        QTest::newRow("46") << 46 << 21 << 4;
        QTest::newRow("47") << 47 << 6 << 25;
        QTest::newRow("48") << 48 << 21 << 9;
    }

    void logicPerGame()
    {
        QFETCH(int, id);
        QFETCH(int, modeCount);
        QFETCH(int, columns);
        const auto logic = initLogic(id);
        QCOMPARE(logic->Lotto(), GetLottoByID(id));
        QCOMPARE(logic->BetPass()->Modes().size(), modeCount);
        QCOMPARE(logic->RowCount(), 60);
        for (const auto& row : logic->Selections()) {
            QCOMPARE(static_cast<int>(row.size()), columns);
            QVERIFY(std::all_of(row.begin(), row.end(), [](quint8 c) { return c == 0; }));
        }
    }

    void unknownGame()
    {
        // Caught by hand because the message is compared too; QVERIFY_THROWS_EXCEPTION would check
        // only the type.
        try {
            CreateDrawTicketLogic(43);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("not support Lottoid"));
        }
    }

    void selectionNotifiesEveryCell()
    {
        const auto logic = initLogic(44);
        int calls = 0;
        TovBaseDrawTicketLogic* sender = nullptr;
        logic->OnSelectionChange = [&](TovBaseDrawTicketLogic& s) {
            ++calls;
            sender = &s;
        };
        logic->SetSelection(2, 0, 1);
        logic->SetSelection(2, 2, 1);
        QCOMPARE(calls, 2);
        QCOMPARE(sender, logic.get());
        QCOMPARE(logic->GetSelection(2, 0), 1);
        QCOMPARE(logic->GetSelection(2, 1), 0);
        QVERIFY(logic->RowHasSelection(2));
        QVERIFY(!logic->RowHasSelection(3));

        // ClearRow sets or clears a whole row and does not notify.
        logic->ClearRow(5, 1);
        QCOMPARE(calls, 2);
        QCOMPARE(logic->GetSelection(5, 1), 1);
        logic->ClearRow(5, 0);
        QVERIFY(!logic->RowHasSelection(5));

        // Init clears a used matrix.
        logic->Init();
        QVERIFY(!logic->RowHasSelection(2));
    }

    void cellsOutsideTheMatrixRaise_data()
    {
        // Game 44 has 60 rows and 3 columns, so valid cells are 0 to 59 by 0 to 2. The data rows
        // stand one step beyond each of the four edges.
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("col");
        QTest::newRow("row 60") << 60 << 0;
        QTest::newRow("row -1") << -1 << 0;
        QTest::newRow("col 3") << 0 << 3;
        QTest::newRow("col -1") << 0 << -1;
    }

    void cellsOutsideTheMatrixRaise()
    {
        QFETCH(int, row);
        QFETCH(int, col);
        const auto logic = initLogic(44);
        int calls = 0;
        logic->OnSelectionChange = [&](TovBaseDrawTicketLogic&) { ++calls; };
        QVERIFY_THROWS_EXCEPTION(KivoException, logic->SetSelection(row, col, 1));
        QVERIFY_THROWS_EXCEPTION(KivoException, logic->GetSelection(row, col));
        // A refused cell must not notify, or a listener would rebuild its orders for a change that
        // never took place.
        QCOMPARE(calls, 0);
    }

    void uninitialisedLogicHasNoRows()
    {
        TovDcSpcDrawTicketLogic logic;
        QCOMPARE(logic.RowCount(), 0);
        QVERIFY_THROWS_EXCEPTION(KivoException, logic.SetSelection(0, 0, 1));
        TovOrderList orders;
        logic.BuildOrders(orders);
        QCOMPARE(orders.Count(), 0);
    }

    void buildOrders_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QList<QList<int>>>("cells"); // row, column pairs
        // An order's ID is its row index plus one: row 2 gives 3 and row 59 gives 60.
        QTest::addColumn<QList<int>>("ids");
        // One text per order, made of the names of its ticked columns, joined by commas in column
        // order.
        QTest::addColumn<QStringList>("memos");
        QTest::newRow("44, match 3 胜 and 负")
            << 44 << QList<QList<int>> {{2, 0}, {2, 2}} << QList<int> {3} << QStringList {QStringLiteral("胜,负")};
        QTest::newRow("44, column order not click order") << 44 << QList<QList<int>> {{0, 2}, {0, 1}, {0, 0}}
                                                          << QList<int> {1} << QStringList {QStringLiteral("胜,平,负")};
        // Three ticks in two rows give two orders. Row 59 is ticked first yet comes last, and row
        // 4 puts column 0 before column 10 although they were ticked the other way round.
        QTest::newRow("47, rows in order") << 47 << QList<QList<int>> {{59, 24}, {4, 10}, {4, 0}} << QList<int> {5, 60}
                                           << QStringList {QStringLiteral("胜其他,平其他"), QStringLiteral("2:4")};
        QTest::newRow("45") << 45 << QList<QList<int>> {{0, 7}} << QList<int> {1} << QStringList {QStringLiteral("7+")};
        QTest::newRow("46") << 46 << QList<QList<int>> {{1, 1}, {1, 2}} << QList<int> {2}
                            << QStringList {QStringLiteral("上+双,下+单")};
        QTest::newRow("48") << 48 << QList<QList<int>> {{9, 8}} << QList<int> {10}
                            << QStringList {QStringLiteral("负-负")};
    }

    void buildOrders()
    {
        QFETCH(int, id);
        QFETCH(QList<QList<int>>, cells);
        QFETCH(QList<int>, ids);
        QFETCH(QStringList, memos);
        const auto logic = initLogic(id);
        for (const auto& cell : cells)
            logic->SetSelection(cell[0], cell[1], 1);
        std::unique_ptr<TovOrderList> orders;
        logic->BuildOrders(orders);
        QVERIFY(orders);
        QCOMPARE(orders->Count(), ids.size());
        for (int i = 0; i < orders->Count(); ++i) {
            QCOMPARE(orders->Items(i)->ID(), ids[i]);
            QCOMPARE(orders->Items(i)->OrderMemo(), memos[i]);
            QVERIFY(!orders->Items(i)->Fixed());
        }
        // The bet pass refers to the caller's own list, not to a copy, so the list has to live as
        // long as the bet pass is used with it.
        QCOMPARE(logic->BetPass()->Orders(), orders.get());
    }

    void rebuildDropsBankersClearedRowsAndListData()
    {
        const auto logic = initLogic(44);
        TovOrderList orders;
        // The bet slip's cycle: every change rebuilds the lines.
        logic->OnSelectionChange = [&](TovBaseDrawTicketLogic& sender) { sender.BuildOrders(orders); };
        logic->SetSelection(0, 0, 1);
        logic->SetSelection(1, 1, 1);
        logic->SetSelection(2, 2, 1);
        // The three calls above each rebuilt the same list, to 1, 2 and 3 lines. Had BuildOrders
        // appended, it would now hold 1 + 2 + 3 = 6.
        QCOMPARE(orders.Count(), 3);

        orders.Items(0)->setFixed(true);
        orders.setChips(7);
        orders.setMultiple(3);
        orders.setMemo(QStringLiteral("2串1"));
        orders.setOrderMoney(42);
        QStringList offered;
        logic->BetPass()->GetAvailableModes(offered);
        // Three lines with one banker: 单关 is not offered, while 3串1 is, as there are three lines
        // to combine.
        QCOMPARE(offered, (QStringList {QStringLiteral("2串1"), QStringLiteral("3串1")}));

        // Clearing the last option of match 2 removes its line; the banker is gone, the list data reset.
        logic->SetSelection(1, 1, 0);
        QCOMPARE(orders.Count(), 2);
        QCOMPARE(orders.Items(0)->ID(), 1);
        QCOMPARE(orders.Items(1)->ID(), 3);
        QCOMPARE(orders.FixedCount(), 0);
        QCOMPARE(orders.Chips(), 0);
        QCOMPARE(orders.Multiple(), 0);
        QCOMPARE(orders.Memo(), QString());
        QCOMPARE(orders.OrderMoney(), 0);
        // offered still holds the two modes from before, so an exact match also shows that the
        // call replaces the list's contents. With two lines left 3串1 is gone, and with no banker
        // 单关 is back.
        logic->BetPass()->GetAvailableModes(offered);
        QCOMPARE(offered, (QStringList {QStringLiteral("单关"), QStringLiteral("2串3"), QStringLiteral("2串1")}));
    }

    void ticketListRows()
    {
        TovMemTicketList list;
        list.SetSize(3, 2);
        QCOMPARE(list.TicketCount(), 3);
        QCOMPARE(list.TicketSize(), 2);
        QCOMPARE(list.BufferSize(), 6);
        const std::vector<quint8> a {1, 2};
        const std::vector<quint8> b {3, 4};
        list.AddTicket(a);
        list.AddTicket(b);
        QCOMPARE(list.AddedCount(), 2);
        QCOMPARE(list.AddedBytes(), 4);
        std::vector<quint8> row;
        list.GetTicket(0, row);
        QCOMPARE(row, a);
        list.GetTicket(1, row);
        QCOMPARE(row, b);
        // Row 2 was sized but never added: it reads as zeros, because the limit is TicketCount (3)
        // and not AddedCount (2). Index 3 below is the first to raise.
        list.GetTicket(2, row);
        QCOMPARE(row, (std::vector<quint8> {0, 0}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.GetTicket(3, row));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.GetTicket(-1, row));

        list.AddTicket(a);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.AddTicket(a)); // sized for three rows
        QVERIFY_THROWS_EXCEPTION(KivoException, TovMemTicketList().AddTicket(a));

        // Resizing starts over with zero bytes.
        list.SetSize(1, 3);
        list.GetTicket(0, row);
        QCOMPARE(row, (std::vector<quint8> {0, 0, 0}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.AddTicket(a)); // shorter than a row
    }

    void ticketListFromCombinations()
    {
        TovMemTicketList list;
        // Sized from the same count that the enumeration produces, 6 for 2 out of 4, so each
        // callback finds a free row; with one row fewer the last AddTicket would raise.
        list.SetSize(static_cast<qint64>(TovLottoCombin::CombinCount(4, 2, 0)), 2);
        TovLottoCombin::EnumCombin(4, 2, [&](const TovCombination& c) { list.AddTicket(c); });
        QCOMPARE(list.AddedCount(), 6);
        QCOMPARE(std::vector<quint8>(list.Ticket(5).begin(), list.Ticket(5).end()), (std::vector<quint8> {2, 3}));
    }

    void zeroWidthRows()
    {
        // Rows of width 0 take no bytes, so the number of rows added can't be worked out from the
        // bytes filled.
        TovMemTicketList list;
        list.SetSize(2, 0);
        list.AddTicket({});
        list.AddTicket({});
        QCOMPARE(list.AddedCount(), 2);
        QVERIFY(list.Ticket(1).empty());
    }

    void ticketListMarks()
    {
        TovMemTicketList list;
        list.SetSize(4, 1);
        QCOMPARE(list.MarkedCount(), 0);
        list.SetMarked(1, true);
        list.SetMarked(3, true);
        // Marking row 3 again must not count it twice: the marks are on rows 1 and 3, so
        // MarkedCount is 2.
        list.SetMarked(3, true);
        QCOMPARE(list.MarkedCount(), 2);
        QVERIFY(list.Marked(1));
        QVERIFY(!list.Marked(0));
        list.SetMarked(1, false);
        QCOMPARE(list.MarkedCount(), 1);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.SetMarked(4, true));
        // Sizing zeroes the marks.
        list.SetSize(4, 1);
        QCOMPARE(list.MarkedCount(), 0);
        QVERIFY(!list.Marked(3));
    }

    void ticketListRefusesHugeSizes_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("width");
        QTest::newRow("negative count") << qint64(-1) << 2;
        QTest::newRow("negative width") << qint64(1) << -2;
        QTest::newRow("beyond 32 bits") << qint64(53194089192720) << 15;
        // INT32_MAX / 2 + 1 is 1073741824; times a width of 2 this is 2147483648 bytes, one more
        // than a signed 32-bit size can hold.
        QTest::newRow("just beyond") << qint64(INT32_MAX / 2 + 1) << 2;
    }

    void ticketListRefusesHugeSizes()
    {
        QFETCH(qint64, count);
        QFETCH(int, width);
        TovMemTicketList list;
        list.SetSize(2, 2);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.SetSize(count, width));
        QCOMPARE(list.TicketCount(), 2); // unchanged
    }
};

QTEST_APPLESS_MAIN(TestTicketLogic)
#include "tst_ticketlogic.moc"
