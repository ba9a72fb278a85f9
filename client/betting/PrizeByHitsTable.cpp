#include "PrizeByHitsTable.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>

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
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(20);
    horizontalHeader()->setHighlightSections(false);
    setStyleSheet(QStringLiteral("QTableWidget::item { padding: 0px 1px; }"));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    // Every column fits the width: figures too wide for it break over lines instead (see fitColumns).
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    // The same room with rows or without, so that nothing above it moves when bets come and go.
    QSizePolicy policy = sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    setFixedHeight(horizontalHeader()->sizeHint().height() + VisibleRows * RowHeight + 2 * frameWidth());
    hide();
}

QString PrizeByHitsTable::noBankerNote()
{
    return QStringLiteral("设胆未中");
}

void PrizeByHitsTable::setRows(const std::vector<kivo::PrizeForHits>& rows)
{
    m_texts.clear();
    setRowCount(static_cast<int>(rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        const QString hits = QStringLiteral("中%1场").arg(rows[i].hits);
        QString least = kivo::formatFen(rows[i].minFen);
        // Lines hit that win nothing: they can leave out a banker, which every bet holds.
        const bool noBanker = rows[i].minFen == 0;
        if (noBanker)
            least += u' ' + noBankerNote();
        const QString most = kivo::formatFen(rows[i].maxFen);
        QString whole = hits + QStringLiteral(": ") + kivo::formatFen(rows[i].minFen) + QStringLiteral(" - ") + most
            + QStringLiteral("元");
        if (noBanker)
            whole += QStringLiteral("\n最少为0: 所中的场次可以不含设胆的场次(设胆未中)");
        m_texts << QStringList {hits, least, most};
        setItem(row, 0, cell(hits, Qt::AlignLeft, whole));
        setItem(row, 1, cell(least, Qt::AlignRight, whole));
        setItem(row, 2, cell(most, Qt::AlignRight, whole));
    }
    fitColumns();
    setVisible(!rows.empty());
}

void PrizeByHitsTable::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    fitColumns();
}

void PrizeByHitsTable::fitColumns()
{
    // Each column as wide as its widest text; room left over goes to the two figures alike. Figures wider than the
    // table break after their thousands separators, the row growing a line, so that no column hides behind a
    // scroll bar.
    QList<int> widths;
    int needed = 0;
    const QFontMetrics metrics = fontMetrics();
    // The style's text margin on both sides of a cell, and the grid line: less and the text is elided.
    const int padding = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 1;
    for (int column = 0; column < columnCount(); ++column) {
        int widest = horizontalHeader()->sectionSizeHint(column);
        for (const QStringList& texts : std::as_const(m_texts))
            widest = std::max(widest, metrics.horizontalAdvance(texts.at(column)) + padding);
        widths << widest;
        needed += widest;
    }
    // The vertical bar's room is kept aside whenever the rows may need it: more rows than show, or rows grown by
    // broken figures.
    const int full = width() - 2 * frameWidth();
    const int bar = verticalScrollBar()->sizeHint().width();
    int room = rowCount() > VisibleRows ? full - bar : full;
    const bool wrap = needed > room;
    if (wrap)
        room = full - bar;
    if (wrap) {
        const int figures = std::max(2 * 20, room - widths.at(0));
        widths[1] = figures / 2;
        widths[2] = figures - figures / 2;
    } else {
        const int spare = room - needed;
        widths[1] += spare / 2;
        widths[2] += spare - spare / 2;
    }
    for (int column = 0; column < columnCount(); ++column)
        horizontalHeader()->resizeSection(column, widths.at(column));
    setWordWrap(wrap);
    for (int row = 0; row < rowCount() && row < m_texts.size(); ++row) {
        for (int column = 1; column < columnCount(); ++column) {
            QString text = m_texts.at(row).at(column);
            // A break is allowed after each separator.
            if (wrap)
                text.replace(u',', QStringLiteral(",\u200b"));
            if (QTableWidgetItem* it = item(row, column); it && it->text() != text)
                it->setText(text);
        }
    }
    if (wrap)
        resizeRowsToContents();
    else
        for (int row = 0; row < rowCount(); ++row)
            setRowHeight(row, RowHeight);
}

QList<QStringList> PrizeByHitsTable::rowTexts() const
{
    return m_texts;
}
