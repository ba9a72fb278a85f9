// The grid's sort arrow, as drawn: it points up over ascending rows and down over descending ones, whatever the
// style's own idea of Qt's sort indicator.

#include "GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QTest>

namespace {

// The grid is given the addresses of these two, so they sit at namespace scope and outlive each
// grid.
const ColumnClassInfo NumberColumn {"TNxNumberColumn", ColumnKind::Number};
const ColumnClassInfo TextColumn {"TNxTextColumn", ColumnKind::Text};

// Which way the arrow drawn at the right end of a header section points: the widths of the arrow's first and last
// lines of dark pixels (a widening shape points up). Empty when no arrow is there.
struct ArrowShape
{
    int topWidth = 0;
    int bottomWidth = 0;
    bool found() const { return topWidth > 0 || bottomWidth > 0; }
    // Equal widths point neither way, so a shape of a single line is found but fails both
    // direction checks.
    bool pointsUp() const { return topWidth < bottomWidth; }
    bool pointsDown() const { return topWidth > bottomWidth; }
};

// Grabs the header as an image and counts the dark pixels on each line of a strip 19 pixels wide
// at the section's right end. Any dark pixel there counts, so the caption must not reach into the
// strip.
ArrowShape arrowAtRightOf(QHeaderView& header, int section)
{
    const QImage image = header.viewport()->grab().toImage();
    // The section's last pixel column: a section at 0 with width 160 gives 159, so columns 139 to
    // 157 are scanned.
    const int right = header.sectionViewportPosition(section) + header.sectionSize(section) - 1;
    // Sampled above the scanned lines and to the right of the scanned columns, where neither arrow
    // nor text is expected.
    const QColor background = image.pixelColor(right - 1, 1);
    QList<int> widths;
    // Two lines at the top and bottom are left out, so that a border there isn't taken for an end
    // of the arrow.
    for (int y = 2; y < image.height() - 2; ++y) {
        int width = 0;
        for (int x = right - 20; x < right - 1; ++x) {
            const QColor c = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. On a background of 240 a pixel must be below 160 to
            // count, which leaves out faint smoothed edges.
            if (c.lightness() < background.lightness() - 80)
                ++width;
        }
        // Blank lines are dropped, so the first and last entries are the arrow's own ends: widths
        // 1, 3, 5 give top 1 and bottom 5, an arrow pointing up.
        if (width > 0)
            widths << width;
    }
    ArrowShape shape;
    if (!widths.isEmpty()) {
        shape.topWidth = widths.constFirst();
        shape.bottomWidth = widths.constLast();
    }
    return shape;
}

} // namespace

class TestGridSortArrow final : public QObject
{
    Q_OBJECT

private slots:
    // The expected rows also show that the column sorts by number. Sorted as text, 9, 1, 12, 2, 10
    // would begin 9, 2, 12 descending and 1, 10, 12 ascending.
    void arrowShowsTheOrder_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QStringList>("firstThree");
        QTest::newRow("流水帐号 descending")
            << QStringLiteral("流水帐号") << false
            << QStringList {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("9")};
        QTest::newRow("订单号 descending")
            << QStringLiteral("订单号") << false
            << QStringList {QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("9")};
        QTest::newRow("流水帐号 ascending")
            << QStringLiteral("流水帐号") << true
            << QStringList {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("9")};
    }

    void arrowShowsTheOrder()
    {
        QFETCH(QString, caption);
        QFETCH(bool, ascending);
        QFETCH(QStringList, firstThree);
        GridView grid(nullptr);
        grid.addColumn(&NumberColumn, QStringLiteral("ID"), caption, false);
        grid.addColumn(&TextColumn, QStringLiteral("memo"), QStringLiteral("款项说明"), false);
        grid.column(0).sorting = true;
        const int ids[] = {9, 1, 12, 2, 10};
        grid.addRow(5);
        for (int row = 0; row < 5; ++row) {
            grid.setCell(0, row, ids[row]);
            grid.setCell(1, row, QStringLiteral("投注"));
        }
        // Two sections of 160 fit the grid's width of 400, so both right ends are in the grabbed
        // picture.
        grid.setColumnWidth(0, 160);
        grid.setColumnWidth(1, 160);
        grid.resize(400, 200);
        grid.show();
        // The header has to be laid out and on screen before it is grabbed or clicked.
        QVERIFY(QTest::qWaitForWindowExposed(&grid));

        grid.sortColumn(0, ascending);
        QCOMPARE((QStringList {grid.cellText(0, 0), grid.cellText(0, 1), grid.cellText(0, 2)}), firstThree);
        QCOMPARE(grid.sortedColumn(), 0);
        QCOMPARE(grid.sortAscending(), ascending);
        ArrowShape shape = arrowAtRightOf(*grid.horizontalHeader(), 0);
        QVERIFY2(shape.found(), "no sort arrow drawn");
        QVERIFY2(ascending ? shape.pointsUp() : shape.pointsDown(),
                 qPrintable(QStringLiteral("top %1, bottom %2").arg(shape.topWidth).arg(shape.bottomWidth)));
        // The other column carries none.
        QVERIFY(!arrowAtRightOf(*grid.horizontalHeader(), 1).found());

        // A click on the header turns the order round, and the arrow with it.
        const int x = grid.horizontalHeader()->sectionViewportPosition(0) + 20;
        // The viewport receives the header's mouse events. The point lies 20 pixels inside the
        // section, clear of the edge where a press would start a resize.
        QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(x, grid.horizontalHeader()->height() / 2));
        QCOMPARE(grid.sortAscending(), !ascending);
        // After the turn the other extreme comes first: 12 if the rows were ascending, 1 if they
        // were descending.
        QCOMPARE(grid.cellText(0, 0), ascending ? QStringLiteral("12") : QStringLiteral("1"));
        // The earlier shape was measured from a picture taken before the click, so the header is
        // grabbed again.
        shape = arrowAtRightOf(*grid.horizontalHeader(), 0);
        QVERIFY2(ascending ? shape.pointsDown() : shape.pointsUp(),
                 qPrintable(QStringLiteral("top %1, bottom %2").arg(shape.topWidth).arg(shape.bottomWidth)));
    }
};

QTEST_MAIN(TestGridSortArrow)
#include "tst_gridsortarrow.moc"
