/*
 * Checks how marked cells in a per-game matrix become the lines of a bet slip, and how ticket rows
 * are kept in one sized byte buffer. A matrix comes from a factory by game id and needs init
 * before its cells exist; setting a cell then notifies a handler, which may rebuild the lines
 * through buildOrders. The rebuilt list is also what the matrix's bet pass works on when it offers
 * modes. The ticket list is tested separately: it must be sized first, then takes rows in order
 * and marks by index.
 */
#include "SelectionMatrix.h"

#include <QTest>

namespace {

// Creating a matrix is not enough, since its rows appear only with init. Tests that need a usable
// matrix get it here, and the returned pointer owns it.
std::unique_ptr<HandicapResultMatrix> initLogic(int id)
{
    auto logic = createSelectionMatrix(id);
    logic->init();
    return logic;
}

} // namespace

class TestSelectionMatrix : public QObject
{
    Q_OBJECT
private slots:
    // The columns value is the number of options a match has in that game, and so the width of
    // each selection row.
    void logicPerGame_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("modeCount");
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
        QCOMPARE(logic->lotto(), gameById(id));
        QCOMPARE(logic->betPass()->modes().size(), modeCount);
        QCOMPARE(logic->rowCount(), 60);
        // A fresh matrix must have full-width rows with nothing marked; a leftover mark would
        // produce a line that nobody chose.
        for (const auto& row : logic->selections()) {
            QCOMPARE(static_cast<int>(row.size()), columns);
            QVERIFY(std::all_of(row.begin(), row.end(), [](quint8 c) { return c == 0; }));
        }
    }

    void unknownGame()
    {
        try {
            // 43 lies just below the lowest id in the table above. The factory has to raise, not
            // return a null pointer.
            createSelectionMatrix(43);
            QFAIL("no exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("not support Lottoid"));
        }
    }

    void selectionNotifiesEveryCell()
    {
        const auto logic = initLogic(44);
        int calls = 0;
        SelectionMatrix* sender = nullptr;
        logic->onSelectionChanged = [&](SelectionMatrix& s) {
            ++calls;
            sender = &s;
        };
        logic->setSelection(2, 0, 1);
        // A second cell in the same row gives its own call, so notifications are not merged per
        // row.
        logic->setSelection(2, 2, 1);
        QCOMPARE(calls, 2);
        // The handler gets the matrix itself, not a copy, so it can call buildOrders on its
        // argument.
        QCOMPARE(sender, logic.get());
        QCOMPARE(logic->getSelection(2, 0), 1);
        QCOMPARE(logic->getSelection(2, 1), 0);
        QVERIFY(logic->rowHasSelection(2));
        QVERIFY(!logic->rowHasSelection(3));

        // clearRow sets or clears a whole row and does not notify.
        logic->clearRow(5, 1);
        // Still two calls. Code that relies on the handler to refresh the lines must rebuild them
        // itself after clearRow.
        QCOMPARE(calls, 2);
        QCOMPARE(logic->getSelection(5, 1), 1);
        logic->clearRow(5, 0);
        QVERIFY(!logic->rowHasSelection(5));

        // Init clears a used matrix.
        logic->init();
        QVERIFY(!logic->rowHasSelection(2));
    }

    // Game 44 has 60 rows of 3 columns, so valid indexes are 0 to 59 and 0 to 2. Each case breaks
    // one index and keeps the other at 0.
    void cellsOutsideTheMatrixRaise_data()
    {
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
        logic->onSelectionChanged = [&](SelectionMatrix&) { ++calls; };
        QVERIFY_THROWS_EXCEPTION(KivoException, logic->setSelection(row, col, 1));
        QVERIFY_THROWS_EXCEPTION(KivoException, logic->getSelection(row, col));
        // The range check must come before the notification, or a handler would rebuild the slip
        // for a change that was refused.
        QCOMPARE(calls, 0);
    }

    // Before init even cell 0, 0 is out of range, yet buildOrders does not raise: with no rows it
    // simply leaves the list without lines.
    void uninitialisedLogicHasNoRows()
    {
        HandicapResultMatrix logic;
        QCOMPARE(logic.rowCount(), 0);
        QVERIFY_THROWS_EXCEPTION(KivoException, logic.setSelection(0, 0, 1));
        SlipLines orders;
        logic.buildOrders(orders);
        QCOMPARE(orders.count(), 0);
    }

    // Cells count from zero while line ids count from one, so row 2 gives id 3. The memo joins the
    // titles of the marked columns with commas.
    void buildOrders_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QList<QList<int>>>("cells"); // row, column pairs
        QTest::addColumn<QList<int>>("ids");
        QTest::addColumn<QStringList>("memos");
        QTest::newRow("44, match 3 胜 and 负")
            << 44 << QList<QList<int>> {{2, 0}, {2, 2}} << QList<int> {3} << QStringList {QStringLiteral("胜,负")};
        // The cells are set in the order 2, 1, 0, yet the memo reads 0, 1, 2.
        QTest::newRow("44, column order not click order") << 44 << QList<QList<int>> {{0, 2}, {0, 1}, {0, 0}}
                                                          << QList<int> {1} << QStringList {QStringLiteral("胜,平,负")};
        // Row 59 is set first but comes out last, as id 60. Column 24 is the last of the 25
        // columns, so this also covers the end of the title list.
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
            logic->setSelection(cell[0], cell[1], 1);
        // Handed over empty: buildOrders has to create the list, whereas other tests pass in a
        // SlipLines of their own.
        std::unique_ptr<SlipLines> orders;
        logic->buildOrders(orders);
        QVERIFY(orders);
        // Must come before the loop, which uses the line index on ids and memos as well.
        QCOMPARE(orders->count(), ids.size());
        for (int i = 0; i < orders->count(); ++i) {
            QCOMPARE(orders->items(i)->ID(), ids[i]);
            QCOMPARE(orders->items(i)->orderMemo(), memos[i]);
            QVERIFY(!orders->items(i)->fixed());
        }
        // The pass points at this very list, not at a copy, so the list must stay alive for as
        // long as the pass reads it.
        QCOMPARE(logic->betPass()->orders(), orders.get());
    }

    void rebuildDropsBankersClearedRowsAndListData()
    {
        const auto logic = initLogic(44);
        SlipLines orders;
        // The bet slip's cycle: every change rebuilds the lines.
        logic->onSelectionChanged = [&](SelectionMatrix& sender) { sender.buildOrders(orders); };
        logic->setSelection(0, 0, 1);
        logic->setSelection(1, 1, 1);
        logic->setSelection(2, 2, 1);
        QCOMPARE(orders.count(), 3);

        // These values are set by hand after the last rebuild, so that the next one has something
        // to discard.
        orders.items(0)->setFixed(true);
        orders.setChips(7);
        orders.setMultiple(3);
        orders.setMemo(QStringLiteral("2串1"));
        orders.setOrderMoney(42);
        QStringList offered;
        // Asked with three lines, one of them fixed. The answer changes below, once the rebuild
        // has removed a line and the fixed flag.
        logic->betPass()->getAvailableModes(offered);
        QCOMPARE(offered, (QStringList {QStringLiteral("2串1"), QStringLiteral("3串1")}));

        // Clearing the last option of match 2 removes its line; the banker is gone, the list data reset.
        logic->setSelection(1, 1, 0);
        QCOMPARE(orders.count(), 2);
        // Ids stay tied to the match, so with match 2 gone the ids are 1 and 3. A line's position
        // therefore cannot stand in for its id.
        QCOMPARE(orders.items(0)->ID(), 1);
        QCOMPARE(orders.items(1)->ID(), 3);
        QCOMPARE(orders.fixedCount(), 0);
        QCOMPARE(orders.chips(), 0);
        QCOMPARE(orders.multiple(), 0);
        QCOMPARE(orders.memo(), QString());
        QCOMPARE(orders.orderMoney(), 0);
        // The list still holds the earlier answer, so getAvailableModes must replace the contents
        // instead of appending. With two lines left, 3串1 is no longer offered.
        logic->betPass()->getAvailableModes(offered);
        QCOMPARE(offered, (QStringList {QStringLiteral("单关"), QStringLiteral("2串3"), QStringLiteral("2串1")}));
    }

    // The buffer has a fixed size of count x width, here 3 x 2 = 6 bytes. Adding fills it row by
    // row, and the added counters follow the rows written, not the size.
    void ticketListRows()
    {
        MemoryTicketRows list;
        list.setSize(3, 2);
        QCOMPARE(list.ticketCount(), 3);
        QCOMPARE(list.ticketSize(), 2);
        QCOMPARE(list.bufferSize(), 6);
        const std::vector<quint8> a {1, 2};
        const std::vector<quint8> b {3, 4};
        list.addTicket(a);
        list.addTicket(b);
        QCOMPARE(list.addedCount(), 2);
        QCOMPARE(list.addedBytes(), 4);
        std::vector<quint8> row;
        list.getTicket(0, row);
        QCOMPARE(row, a);
        list.getTicket(1, row);
        QCOMPARE(row, b);
        // Row 2 has not been added yet but lies within the size, so it reads as zeros. Reading is
        // limited by ticketCount, not by addedCount.
        list.getTicket(2, row);
        QCOMPARE(row, (std::vector<quint8> {0, 0}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.getTicket(3, row));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.getTicket(-1, row));

        list.addTicket(a);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.addTicket(a)); // sized for three rows
        // A list that was never sized has no room, so adding raises instead of growing the buffer.
        QVERIFY_THROWS_EXCEPTION(KivoException, MemoryTicketRows().addTicket(a));

        // Resizing starts over with zero bytes.
        list.setSize(1, 3);
        list.getTicket(0, row);
        QCOMPARE(row, (std::vector<quint8> {0, 0, 0}));
        QVERIFY_THROWS_EXCEPTION(KivoException, list.addTicket(a)); // shorter than a row
    }

    void ticketListFromCombinations()
    {
        MemoryTicketRows list;
        // The number of rows has to be known beforehand, because the list refuses one row too
        // many. Choosing 2 of 4 gives 4 x 3 / 2 = 6.
        list.setSize(static_cast<qint64>(Combinations::combinCount(4, 2, 0)), 2);
        Combinations::enumCombin(4, 2, [&](const Combination& c) { list.addTicket(c); });
        QCOMPARE(list.addedCount(), 6);
        // Index 5 is the sixth and last row, and it must hold the highest pair.
        QCOMPARE(std::vector<quint8>(list.ticket(5).begin(), list.ticket(5).end()), (std::vector<quint8> {2, 3}));
    }

    // Such rows take no bytes, so the number added cannot be worked out from the bytes written;
    // the list still has to count them and accept their indexes.
    void zeroWidthRows()
    {
        MemoryTicketRows list;
        list.setSize(2, 0);
        list.addTicket({});
        list.addTicket({});
        QCOMPARE(list.addedCount(), 2);
        QVERIFY(list.ticket(1).empty());
    }

    void ticketListMarks()
    {
        MemoryTicketRows list;
        list.setSize(4, 1);
        QCOMPARE(list.markedCount(), 0);
        list.setMarked(1, true);
        list.setMarked(3, true);
        // Marking a row twice must not count it twice, so markedCount stays at 2.
        list.setMarked(3, true);
        QCOMPARE(list.markedCount(), 2);
        QVERIFY(list.marked(1));
        QVERIFY(!list.marked(0));
        list.setMarked(1, false);
        QCOMPARE(list.markedCount(), 1);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.setMarked(4, true));
        // Sizing zeroes the marks.
        list.setSize(4, 1);
        QCOMPARE(list.markedCount(), 0);
        QVERIFY(!list.marked(3));
    }

    void ticketListRefusesHugeSizes_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("width");
        QTest::newRow("negative count") << qint64(-1) << 2;
        QTest::newRow("negative width") << qint64(1) << -2;
        // The product is 797911337890800, far more than 32 bits hold, so it must be worked out in
        // a wider type before it is compared.
        QTest::newRow("beyond 32 bits") << qint64(53194089192720) << 15;
        // INT32_MAX / 2 + 1 is 1073741824, and two bytes each make 2147483648, one more than
        // INT32_MAX. The limit applies to count x width, since the count alone would fit.
        QTest::newRow("just beyond") << qint64(INT32_MAX / 2 + 1) << 2;
    }

    void ticketListRefusesHugeSizes()
    {
        QFETCH(qint64, count);
        QFETCH(int, width);
        MemoryTicketRows list;
        // Gives the list a valid size first, so the last check can show that a refused setSize
        // changed nothing. The size check therefore has to come before the old buffer is touched.
        list.setSize(2, 2);
        QVERIFY_THROWS_EXCEPTION(KivoException, list.setSize(count, width));
        QCOMPARE(list.ticketCount(), 2); // unchanged
    }
};

QTEST_APPLESS_MAIN(TestSelectionMatrix)
#include "tst_selectionmatrix.moc"
