#include "PrizeByHitsTable.h"

#include <QHeaderView>
#include <QScrollBar>

namespace {

constexpr int RowHeight = 18;

QTableWidgetItem* cell(const QString& text, Qt::Alignment alignment, const QString& toolTip)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setToolTip(toolTip);
    return item;
}

} // namespace

PrizeByHitsTable::PrizeByHitsTable(QWidget* parent)
    : QTableWidget(0, 3, parent)
{
    setObjectName(QStringLiteral("tblPrizeByHits"));
    setHorizontalHeaderLabels({QStringLiteral("命中"), QStringLiteral("最少(元)"), QStringLiteral("最多(元)")});
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(RowHeight);
    // Every figure whole: only a prize too large for the panel scrolls sideways (see fitHeight).
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px 1px; }"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    hide();
}

void PrizeByHitsTable::setRows(const std::vector<kivo::PrizeForHits>& rows)
{
    setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const QString hits = QStringLiteral("中%1场").arg(rows[i].hits);
        const QString least = kivo::formatFen(rows[i].minFen);
        const QString most = kivo::formatFen(rows[i].maxFen);
        const QString whole = hits + QStringLiteral(": ") + least + QStringLiteral(" - ") + most + QStringLiteral("元");
        setItem(row, 0, cell(hits, Qt::AlignLeft, whole));
        setItem(row, 1, cell(least, Qt::AlignRight, whole));
        setItem(row, 2, cell(most, Qt::AlignRight, whole));
    }
    fitHeight();
    setVisible(!rows.empty());
}

void PrizeByHitsTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fitHeight();
}

void PrizeByHitsTable::fitHeight()
{
    // Each column as wide as its widest text; room left over goes to the two figures alike, and figures wider
    // than the table scroll sideways, with the scroll bar below the rows shown.
    QList<int> widths;
    int needed = 0;
    for (int column = 0; column < columnCount(); ++column) {
        widths << std::max(sizeHintForColumn(column), horizontalHeader()->sectionSizeHint(column));
        needed += widths.constLast();
    }
    int room = width() - 2 * frameWidth();
    if (rowCount() > VisibleRows)
        room -= verticalScrollBar()->sizeHint().width();
    const int spare = std::max(0, room - needed);
    widths[1] += spare / 2;
    widths[2] += spare - spare / 2;
    for (int column = 0; column < columnCount(); ++column)
        horizontalHeader()->resizeSection(column, widths.at(column));
    const int scrollBar = needed > room ? horizontalScrollBar()->sizeHint().height() : 0;
    const int shown = std::min(rowCount(), VisibleRows);
    setFixedHeight(horizontalHeader()->sizeHint().height() + shown * RowHeight + scrollBar + 2 * frameWidth());
}

QList<QStringList> PrizeByHitsTable::rowTexts() const
{
    QList<QStringList> texts;
    for (int row = 0; row < rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < columnCount(); ++column)
            cells << (item(row, column) ? item(row, column)->text() : QString());
        texts << cells;
    }
    return texts;
}
