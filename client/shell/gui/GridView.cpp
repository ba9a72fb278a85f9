/*
 * Shows a table of typed columns over rows of variants held in memory, and draws, edits and sorts
 * each cell by its column's kind. GridView holds the column descriptions and GridModel the values,
 * one per column in each row, so the view changes its column list first and the model then
 * follows. Program writes go through setCell and only announce changed data, while the cell
 * editors end in setData, which also signals cellEdited. Mouse clicks, the space key and clickCell
 * meet in onClicked. Frozen columns are a second view over the same model and delegate, so widths,
 * row heights, hidden rows and scroll position are carried over to it.
 */
#include "GridView.h"

#include "KivoException.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

#include <algorithm>

namespace {

// These kinds accept only numeric text in setData and sort by numeric value instead of as text.
bool isNumeric(ColumnKind kind)
{
    return kind == ColumnKind::Number || kind == ColumnKind::Increment || kind == ColumnKind::Progress;
}

// Goes by the type the variant holds, not by whether the value is whole: a double 3.0 or the text
// "3" is not integral here.
bool isIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The header draws the sort arrow itself, pointing up over ascending rows (smallest first) and down over descending
// ones: which way Qt's own indicator points depends on the style and the platform (Fusion on Linux shows ascending
// as a downward arrow, Windows the reverse), so it could contradict the rows under it.
class SortArrowHeader final : public QHeaderView
{
public:
    explicit SortArrowHeader(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    { }

    // Only records the state and repaints the header; the rows are sorted by GridView::sortColumn,
    // which calls this afterwards so arrow and order agree.
    void setSortArrow(int section, bool ascending)
    {
        m_section = section;
        m_ascending = ascending;
        viewport()->update();
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        // The initial section -1 matches no column, so nothing is drawn before the first sort. A
        // section narrower than 27 pixels (3 × 9) gets no arrow, which leaves its little room to
        // the caption.
        if (logicalIndex != m_section || rect.width() < 3 * ArrowWidth)
            return;
        // For a section 100 wide and 20 high at the origin, rect.right() is 99, so the arrow spans
        // x 86 to 94 with its tip at 90, and y 7 to 11.
        const int right = rect.right() - ArrowMargin;
        const int left = right - ArrowWidth + 1;
        const int top = rect.center().y() - ArrowHeight / 2;
        const int bottom = top + ArrowHeight - 1;
        const int middle = (left + right) / 2;
        QPolygon arrow;
        if (m_ascending)
            arrow << QPoint(middle, top) << QPoint(right, bottom) << QPoint(left, bottom);
        else
            arrow << QPoint(left, top) << QPoint(right, top) << QPoint(middle, bottom);
        painter->save();
        // The style leaves the clip on the caption's room; the arrow sits beside it.
        painter->setClipRect(rect);
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QColor colour = palette().color(QPalette::ButtonText);
        painter->setPen(colour);
        painter->setBrush(colour);
        painter->drawPolygon(arrow);
        painter->restore();
    }

private:
    static constexpr int ArrowWidth = 9;
    static constexpr int ArrowHeight = 5;
    static constexpr int ArrowMargin = 5;
    int m_section = -1;
    bool m_ascending = true;
};

} // namespace

// The grid is both the parent and the source of the column descriptions, so the model lives no
// longer than the grid it reads them from.
GridModel::GridModel(GridView* grid)
    : QAbstractTableModel(grid)
    , m_grid(grid)
{ }

GridModel::~GridModel() = default;

int GridModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: a valid parent is a cell, and cells have no children, so both counts must be 0
    // for it.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_grid->columnCount();
}

// Relies on every row having a value for each column; the row vectors are indexed without a bounds
// check, unlike in cell().
QVariant GridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const GridColumn& column = m_grid->column(index.column());
    const QVariant& value = m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        // Check boxes and progress bars are painted by the delegate, not written.
        if (column.kind == ColumnKind::CheckBox || column.kind == ColumnKind::Progress)
            return {};
        // Numbers are written plainly: the view's locale would group digits or switch to exponents.
        if (isIntegral(value))
            return QString::number(value.toLongLong());
        // A double 2.5 in a Number column reads "2.50". Doubles in other kinds fall through and
        // are passed on as they are.
        if (column.kind == ColumnKind::Number && value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'f', 2);
        return value;
    case Qt::EditRole:
        return value;
    case Qt::AccessibleTextRole:
        // A handler that returns an empty text falls back to the displayed text, so it need only
        // answer for the cells it wants to describe.
        if (m_grid->m_accessibleTextHandler) {
            if (const QString text = m_grid->m_accessibleTextHandler(index.column(), index.row()); !text.isEmpty())
                return text;
        }
        return data(index, Qt::DisplayRole);
    case Qt::CheckStateRole:
        // An empty cell counts as unchecked. The other kinds must return nothing here, because any
        // valid check state makes the standard delegate draw a box.
        if (column.kind == ColumnKind::CheckBox)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ToolTipRole:
        // A text cut short by a narrow column can still be read whole.
        if (column.kind == ColumnKind::Text && !value.toString().isEmpty())
            return value.toString();
        return {};
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.alignment);
    default:
        return {};
    }
}

// The entry point for the cell editors. It signals cellEdited after storing, so a listener already
// reads the new value; setCell does not signal it, which keeps program writes apart from user
// edits.
bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    QVariant stored = value;
    if (role == Qt::CheckStateRole)
        stored = value.toInt() == Qt::Checked;
    else if (isNumeric(m_grid->column(index.column()).kind)) {
        bool ok = false;
        // Parsed in the C locale: "7" is stored as the double 7 and then shows as "7.00" in a
        // Number column, while "1,5" or an empty text is refused and the old value stays.
        const double number = value.toString().toDouble(&ok);
        if (!ok)
            return false;
        stored = number;
    }
    m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())] = stored;
    Q_EMIT dataChanged(index, index);
    Q_EMIT m_grid->cellEdited(index.column(), index.row());
    return true;
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_grid->columnCount())
        return m_grid->column(section).caption;
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const GridColumn& column = m_grid->column(index.column());
    // Check boxes toggle through the grid's click handling, which signals the click after the toggle.
    if (column.editing && column.kind != ColumnKind::CheckBox && column.kind != ColumnKind::Progress)
        result |= Qt::ItemIsEditable;
    return result;
}

// Reorders the stored rows themselves, so row numbers kept from before a sort may point at other
// rows afterwards.
void GridModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= m_grid->columnCount())
        return;
    const bool numeric = isNumeric(m_grid->column(column).kind);
    const auto col = static_cast<size_t>(column);
    // Identifiers held as integers compare as integers, exactly, whatever the column's kind: 10 after 9.
    const auto lessThan = [numeric](const QVariant& x, const QVariant& y) {
        if (isIntegral(x) && isIntegral(y))
            return x.toLongLong() < y.toLongLong();
        // In a numeric column, text that is no number counts as 0. Other columns compare
        // case-sensitively by character code, so "B" comes before "a" and the text "10" before
        // "9".
        return numeric ? x.toDouble() < y.toDouble() : x.toString().compare(y.toString()) < 0;
    };
    Q_EMIT layoutAboutToBeChanged();
    // Descending order swaps the operands instead of negating the result, which would break the
    // strict ordering the sort needs. Equal rows keep their order either way: sorting by name and
    // then by team leaves the names in order within each team.
    std::stable_sort(m_rows.begin(), m_rows.end(), [&](const auto& a, const auto& b) {
        return order == Qt::AscendingOrder ? lessThan(a[col], b[col]) : lessThan(b[col], a[col]);
    });
    Q_EMIT layoutChanged();
}

// Must run after the view has appended the description, since the new column's index is taken from
// the grown count. Existing rows get an empty value, which keeps their length equal to the column
// count.
void GridModel::columnAdded()
{
    const int col = m_grid->columnCount() - 1;
    beginInsertColumns(QModelIndex(), col, col);
    for (auto& row : m_rows)
        row.emplace_back();
    endInsertColumns();
}

// Keeps the rows but empties them. Columns added later extend each row again, one value at a time.
void GridModel::clearColumns()
{
    beginResetModel();
    for (auto& row : m_rows)
        row.clear();
    endResetModel();
}

void GridModel::clearRows()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

void GridModel::setRows(int count)
{
    const int now = rowCount();
    count = std::max(0, count);
    if (count > now) {
        addRows(count - now);
    } else if (count < now) {
        // The bounds are inclusive: going from 10 rows to 7 announces rows 7 to 9.
        beginRemoveRows(QModelIndex(), count, now - 1);
        m_rows.resize(static_cast<size_t>(count));
        endRemoveRows();
    }
}

// Returns the index of the first new row, or the current row count when nothing is added. Adding 3
// rows to 5 announces 5 to 7 and returns 5.
int GridModel::addRows(int count)
{
    const int first = static_cast<int>(m_rows.size());
    if (count <= 0)
        return first;
    beginInsertRows(QModelIndex(), first, first + count - 1);
    // Each row starts with as many empty values as there are columns now; columnAdded extends it
    // for later ones.
    for (int i = 0; i < count; ++i)
        m_rows.emplace_back(static_cast<size_t>(m_grid->columnCount()));
    endInsertRows();
    return first;
}

// An index outside the table raises instead of yielding an empty value, so a caller can tell a
// wrong index from an empty cell.
QVariant GridModel::cell(int col, int row) const
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_grid->columnCount())
        throw KivoException(QStringLiteral("Grid index out of bounds"), QStringLiteral("EListError"));
    return m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

void GridModel::setCell(int col, int row, const QVariant& value)
{
    if (row < 0 || row >= rowCount() || col < 0 || col >= m_grid->columnCount())
        throw KivoException(QStringLiteral("Grid index out of bounds"), QStringLiteral("EListError"));
    QVariant& stored = m_rows[static_cast<size_t>(row)][static_cast<size_t>(col)];
    // An unchanged value repaints nothing: a refresh rewrites every cell of mostly unchanged rows.
    if (stored.typeId() == value.typeId() && stored == value)
        return;
    stored = value;
    cellChanged(col, row);
}

// Outside an update the cell is announced at once. Inside one it only widens the bounding
// rectangle that endUpdate announces: changes at column 1, row 2 and column 4, row 7 become one
// signal for columns 1 to 4, rows 2 to 7.
void GridModel::cellChanged(int col, int row)
{
    if (m_updating == 0) {
        const QModelIndex idx = index(row, col);
        Q_EMIT dataChanged(idx, idx);
        return;
    }
    // A bottom above the top marks the rectangle as empty, so the first change sets all four edges
    // instead of stretching from row 0.
    if (m_bottom < m_top) {
        m_top = m_bottom = row;
        m_left = m_right = col;
        return;
    }
    m_top = std::min(m_top, row);
    m_bottom = std::max(m_bottom, row);
    m_left = std::min(m_left, col);
    m_right = std::max(m_right, col);
}

// Updates nest; each call needs its own endUpdate, and only the outermost one announces the
// changes.
void GridModel::beginUpdate()
{
    ++m_updating;
}

void GridModel::endUpdate()
{
    // A surplus call returns before decrementing, so the depth never goes below zero.
    if (m_updating == 0 || --m_updating > 0)
        return;
    const bool changed = m_bottom >= m_top;
    // The rectangle is copied and reset before the signal goes out, so changes made by a listener
    // start a fresh one.
    const int top = m_top, left = m_left, bottom = m_bottom, right = m_right;
    m_top = m_left = 0;
    m_bottom = m_right = -1;
    // Rows dropped meanwhile are no longer there to announce.
    if (changed && top < rowCount() && left < columnCount())
        Q_EMIT dataChanged(index(top, left),
                           index(std::min(bottom, rowCount() - 1), std::min(right, columnCount() - 1)));
}

// ---------------------------------------------------------------------------------------------------------

GridDelegate::GridDelegate(GridView* grid)
    : QStyledItemDelegate(grid)
    , m_grid(grid)
{ }

GridDelegate::~GridDelegate() = default;

// Column settings come from m_grid and not from the painted widget, because the frozen view uses
// this same delegate.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const GridColumn& column = m_grid->column(index.column());
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();

    if (column.kind == ColumnKind::CheckBox) {
        // Background only; the box sits at the cell's left edge so that drawing over the rest keeps it visible.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QStyleOptionButton box;
        // With the usual row height of 18 the 13 pixel box starts 2 pixels below the cell's top
        // and 3 from its left edge.
        box.rect = QRect(opt.rect.left() + 3, opt.rect.top() + (opt.rect.height() - 13) / 2, 13, 13);
        box.state = QStyle::State_Enabled
            | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, opt.widget);
    } else if (column.kind == ColumnKind::Progress) {
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
        QStyleOptionProgressBar bar;
        bar.rect = opt.rect.adjusted(2, 2, -2, -2);
        bar.minimum = 0;
        bar.maximum = 100;
        // The fraction is dropped and the result held within 0 to 100: 47.9 shows as 47%, 130 as
        // 100% and an empty cell as 0%.
        bar.progress = std::clamp(static_cast<int>(index.data(Qt::EditRole).toDouble()), 0, 100);
        bar.text = QStringLiteral("%1%").arg(bar.progress);
        bar.textVisible = true;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        style->drawControl(QStyle::CE_ProgressBar, &bar, painter, opt.widget);
    } else {
        // The base class gets the untouched option, as it fills in its own copy from the index.
        QStyledItemDelegate::paint(painter, option, index);
    }

    // The handler draws last, over the standard content. Saving and restoring the painter keeps
    // its pens, clips and transforms out of the cells painted next.
    if (column.customDraw && m_grid->drawCellHandler()) {
        painter->save();
        m_grid->drawCellHandler()(*painter, option.rect, index.column(), index.row(), option);
        painter->restore();
    }
}

// ---------------------------------------------------------------------------------------------------------

GridView::GridView(QWidget* parent, QWidget* owner)
    : QTableView(parent)
    , m_owner(owner ? owner : parent)
    , m_model(new GridModel(this))
{
    // sortColumn casts the horizontal header to this class without a check, so it must not be
    // replaced by another kind of header.
    setHorizontalHeader(new SortArrowHeader(this));
    setModel(m_model);
    setItemDelegate(new GridDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    setShowGrid(true);
    setWordWrap(false);
    // Makes the scroll bar's value a pixel offset, which the arithmetic in moveCursor depends on.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Set before the row size, since a larger minimum taken from the style would otherwise raise
    // small rows to it.
    verticalHeader()->setMinimumSectionSize(8);
    horizontalHeader()->setSectionsMovable(false);
    // A click on the caption of a sortable column sorts by it.
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setMinimumSectionSize(8);
    setRowSize(18);
    connect(this, &QAbstractItemView::clicked, this, &GridView::onClicked);
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Q_EMIT cellDoubleClicked(index.column(), index.row()); });
    connect(horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int) { Q_EMIT columnResized(section); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &GridView::onHeaderClicked);
}

GridView::~GridView() = default;

// Returns the new column's index. Without a column class the column is a text column.
int GridView::addColumn(ColumnClassRef columnClass, const QString& name, const QString& caption, bool canEdit)
{
    GridColumn column;
    column.name = name;
    column.caption = caption;
    column.columnClass = columnClass;
    column.kind = columnClass ? columnClass->kind : ColumnKind::Text;
    column.editing = canEdit;
    m_columns.push_back(column);
    m_model->columnAdded();
    return columnCount() - 1;
}

// The rows stay, without values; clearRows removes them.
void GridView::clearColumns()
{
    m_columns.clear();
    m_model->clearColumns();
}

GridColumn& GridView::column(int col)
{
    checkColumn(col);
    return m_columns[static_cast<size_t>(col)];
}

const GridColumn& GridView::column(int col) const
{
    checkColumn(col);
    return m_columns[static_cast<size_t>(col)];
}

// Ignores case and returns the first match, or -1 when there is none. The result needs checking,
// as column(-1) raises.
int GridView::columnByName(const QString& name) const
{
    for (int i = 0; i < columnCount(); ++i) {
        if (m_columns[static_cast<size_t>(i)].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int GridView::columnWidth(int col) const
{
    checkColumn(col);
    return horizontalHeader()->sectionSize(col);
}

void GridView::setColumnWidth(int col, int width)
{
    checkColumn(col);
    horizontalHeader()->resizeSection(col, std::max(0, width));
}

void GridView::clearRows()
{
    m_model->clearRows();
}

// New rows are given the grid's row height and then carried over to the frozen view. A count of 0
// or less adds nothing and returns the current row count.
int GridView::addRow(int count)
{
    const int first = m_model->addRows(count);
    for (int row = first; row < rowCount(); ++row)
        setRowHeight(row, m_rowSize);
    syncFrozenRows();
    return first;
}

// Growing goes through addRow so that new rows get their height and the frozen view follows. A
// negative count empties the grid.
void GridView::setRowCount(int count)
{
    if (count > rowCount()) {
        addRow(count - rowCount());
        return;
    }
    m_model->setRows(count);
}

int GridView::rowCount() const
{
    return m_model->rowCount();
}

void GridView::setRowVisible(int row, bool visible)
{
    // Hiding a row lays the view out again; most calls change nothing.
    if (isRowHidden(row) == !visible && (!m_frozen || m_frozen->isRowHidden(row) == !visible))
        return;
    setRowHidden(row, !visible);
    if (m_frozen)
        m_frozen->setRowHidden(row, !visible);
}

bool GridView::rowVisible(int row) const
{
    return !isRowHidden(row);
}

// Applies to existing rows as well as later ones; the default section size alone would not reach
// rows whose height was set explicitly.
void GridView::setRowSize(int size)
{
    m_rowSize = size;
    verticalHeader()->setDefaultSectionSize(size);
    for (int row = 0; row < rowCount(); ++row)
        setRowHeight(row, size);
    syncFrozenRows();
}

QVariant GridView::cell(int col, int row) const
{
    return m_model->cell(col, row);
}

void GridView::setCell(int col, int row, const QVariant& value)
{
    m_model->setCell(col, row, value);
}

// Repaints without any change of data, for cells whose custom drawing depends on something outside
// the model. The frozen view is a widget of its own and has to be asked separately.
void GridView::updateCell(int col, int row)
{
    const QModelIndex index = m_model->index(row, col);
    update(index);
    if (m_frozen && col < m_frozenCount)
        m_frozen->update(index);
}

// Repaints one strip from the left edge of the first column to the right edge of the last, over
// the full height, so firstCol should not lie right of lastCol.
void GridView::updateColumns(int firstCol, int lastCol)
{
    checkColumn(firstCol);
    checkColumn(lastCol);
    const int left = columnViewportPosition(firstCol);
    const int right = columnViewportPosition(lastCol) + columnWidth(lastCol);
    viewport()->update(QRect(left, 0, right - left, viewport()->height()));
}

// The stored value as text, not the displayed one: a 2.5 shown as "2.50" gives "2.5" here, and a
// check box, which displays no text, gives "True" or "False".
QString GridView::cellText(int col, int row) const
{
    const QVariant value = cell(col, row);
    if (column(col).kind == ColumnKind::CheckBox)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

bool GridView::cellChecked(int col, int row) const
{
    return cell(col, row).toBool();
}

// Sorts even when the column's sorting flag is off; that flag only governs clicks on the caption.
// Rows added or changed later are not sorted in until the next call.
void GridView::sortColumn(int col, bool ascending)
{
    checkColumn(col);
    m_sortColumn = col;
    m_sortAscending = ascending;
    m_model->sort(col, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    static_cast<SortArrowHeader*>(horizontalHeader())->setSortArrow(col, ascending);
}

// Takes the same path as a mouse click, including the check box toggle and the canClick and
// enabled tests.
void GridView::clickCell(int col, int row)
{
    onClicked(m_model->index(row, col));
}

QRect GridView::cellRect(int col, int row) const
{
    return visualRect(m_model->index(row, col));
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Space acts as a click only on a check box column; elsewhere the table's own key handling
    // applies.
    if (event->key() == Qt::Key_Space && currentIndex().isValid()) {
        if (column(currentIndex().column()).kind == ColumnKind::CheckBox) {
            onClicked(currentIndex());
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

void GridView::checkColumn(int col) const
{
    if (col < 0 || col >= columnCount())
        throw KivoException(QStringLiteral("Grid index out of bounds"), QStringLiteral("EListError"));
}

// Serves the main view and the frozen one alike: both share one model, so an index from either
// names the same cell.
void GridView::onClicked(const QModelIndex& index)
{
    if (!index.isValid() || !isEnabled())
        return;
    const int col = index.column();
    const int row = index.row();
    const GridColumn& clicked = column(col);
    if (!clicked.canClick)
        return;
    // The toggle comes before the signal, so a listener reads the new state, and an empty cell
    // becomes checked. A check box that is not editable still signals the click. Since setCell is
    // used, cellEdited is not emitted.
    if (clicked.kind == ColumnKind::CheckBox && clicked.editing)
        m_model->setCell(col, row, !cell(col, row).toBool());
    Q_EMIT cellClicked(col, row);
}

void GridView::onHeaderClicked(int section)
{
    if (section < 0 || section >= columnCount() || !column(section).sorting)
        return;
    // A first click on a caption sorts ascending, a second on the same one descending; moving to
    // another column starts ascending again.
    sortColumn(section, m_sortColumn == section ? !m_sortAscending : true);
}

// The frozen columns are a second view over the same rows laid over the left edge (the usual Qt way), so the
// match number and the teams stay in sight while the many option columns of a game scroll.
void GridView::setFrozenColumns(int count)
{
    // The count is kept even when fewer columns exist yet; columns added later are frozen until it
    // is reached.
    m_frozenCount = std::max(0, count);
    if (m_frozenCount == 0) {
        delete m_frozen;
        m_frozen = nullptr;
        return;
    }
    if (!m_frozen) {
        m_frozen = new QTableView(this);
        m_frozen->setObjectName(objectName() + QStringLiteral("Frozen"));
        m_frozen->setModel(m_model);
        m_frozen->setItemDelegate(itemDelegate());
        m_frozen->setFocusPolicy(Qt::NoFocus);
        m_frozen->verticalHeader()->hide();
        m_frozen->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->verticalHeader()->setMinimumSectionSize(8);
        m_frozen->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        m_frozen->horizontalHeader()->setHighlightSections(false);
        m_frozen->setSelectionMode(selectionMode());
        m_frozen->setSelectionBehavior(selectionBehavior());
        m_frozen->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_frozen->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Both views need the same scroll mode, because their scroll bars exchange raw values
        // below.
        m_frozen->setVerticalScrollMode(verticalScrollMode());
        m_frozen->setShowGrid(showGrid());
        m_frozen->setWordWrap(false);
        m_frozen->setFrameShape(QFrame::NoFrame);
        m_frozen->setStyleSheet(QStringLiteral("QTableView { border-right: 1px solid #808080; }"));
        // Keeps the frozen view above the main viewport, which would otherwise paint over it.
        viewport()->stackUnder(m_frozen);
        connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int size) {
            if (m_frozen && section < m_frozenCount) {
                m_frozen->setColumnWidth(section, size);
                updateFrozenGeometry();
            }
        });
        // The two scroll bars drive each other. This ends after one round, because setting a value
        // a bar already has emits nothing.
        connect(m_frozen->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(verticalScrollBar(), &QAbstractSlider::valueChanged, m_frozen->verticalScrollBar(),
                &QAbstractSlider::setValue);
        connect(m_frozen, &QAbstractItemView::clicked, this, &GridView::onClicked);
        connect(m_frozen, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { Q_EMIT cellDoubleClicked(index.column(), index.row()); });
        // A new column would appear in the frozen view by default, so the setup runs again to hide
        // it or to give it its width.
        connect(m_model, &QAbstractItemModel::columnsInserted, this, [this] {
            if (m_frozen)
                setFrozenColumns(m_frozenCount);
        });
    }
    // The frozen view hides the columns past the count instead of using a smaller model, so column
    // numbers are the same in both views.
    for (int col = 0; col < columnCount(); ++col) {
        m_frozen->setColumnHidden(col, col >= m_frozenCount);
        if (col < m_frozenCount)
            m_frozen->setColumnWidth(col, columnWidth(col));
    }
    syncFrozenRows();
    m_frozen->show();
    updateFrozenGeometry();
}

// Copies heights and hidden flags row by row, since each view keeps its own. Its cost grows with
// the row count, so it runs after a whole batch of rows is added, not after each row.
void GridView::syncFrozenRows()
{
    if (!m_frozen)
        return;
    m_frozen->verticalHeader()->setDefaultSectionSize(m_rowSize);
    for (int row = 0; row < rowCount(); ++row) {
        m_frozen->setRowHeight(row, rowHeight(row));
        m_frozen->setRowHidden(row, isRowHidden(row));
    }
}

void GridView::updateFrozenGeometry()
{
    if (!m_frozen)
        return;
    int width = 0;
    for (int col = 0; col < m_frozenCount && col < columnCount(); ++col)
        width += columnWidth(col);
    // Starts inside the grid's frame and covers header and rows, so both headers line up. Two
    // frozen columns of 60 and 80 pixels give a width of 140.
    m_frozen->setGeometry(frameWidth(), frameWidth(), width, viewport()->height() + horizontalHeader()->height());
}

void GridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    updateFrozenGeometry();
    // A change of height alone is not signalled, though the frozen view has already been fitted to
    // it.
    if (event->size().width() != event->oldSize().width())
        Q_EMIT widthChanged();
}

// Moving left can land on a cell that is inside the viewport but covered by the frozen columns,
// which the table itself regards as visible; the view is then scrolled to uncover it.
QModelIndex GridView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = QTableView::moveCursor(cursorAction, modifiers);
    if (m_frozen && cursorAction == MoveLeft && current.column() >= m_frozenCount) {
        int frozenWidth = 0;
        for (int col = 0; col < m_frozenCount; ++col)
            frozenWidth += columnWidth(col);
        if (visualRect(current).topLeft().x() < frozenWidth) {
            // With 140 frozen pixels, a cell at x 100 and the bar at 50, the new value is 50 + 100
            // - 140 = 10, which puts the cell's left edge exactly at 140.
            const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth;
            horizontalScrollBar()->setValue(newValue);
        }
    }
    return current;
}

void GridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // Only the scrolling columns move; a frozen column is always in sight.
    if (!m_frozen || index.column() >= m_frozenCount)
        QTableView::scrollTo(index, hint);
}
