#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <vector>

// Column kinds of the grid (the twelve column classes a factory may name).
enum class ColumnKind
{
    Increment,
    Text,
    Strings,
    CheckBox,
    Date,
    Time,
    Button,
    Progress,
    Image,
    Popup,
    ComboBox,
    Number,
};

// A column class: its registered name and the kind of cells it holds.
struct ColumnClassInfo
{
    const char* name;
    ColumnKind kind;
};
using ColumnClassRef = const ColumnClassInfo*;

// One column of a grid.
struct GridColumn
{
    QString name;
    QString caption;
    ColumnClassRef columnClass = nullptr;
    ColumnKind kind = ColumnKind::Text;
    bool canClick = true;
    bool editing = false; // the column accepts input
    bool sorting = false; // a click on its header sorts the rows
    bool customDraw = false; // cells are finished by the grid's draw handler
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

class GridView;

// The rows of one grid: a list of cell values per row, one value per column.
class GridModel final : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridModel)

public:
    explicit GridModel(GridView* grid);
    ~GridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order) override;

    void columnAdded();
    void clearColumns();
    void clearRows();
    int addRows(int count);
    // Appends or drops rows at the end; the rows that stay keep their values.
    void setRows(int count);
    QVariant cell(int col, int row) const;
    void setCell(int col, int row, const QVariant& value);
    // Between the two, changed cells are collected and announced as one change at the end.
    void beginUpdate();
    void endUpdate();

private:
    void cellChanged(int col, int row);

    GridView* m_grid;
    std::vector<std::vector<QVariant>> m_rows;
    int m_updating = 0;
    // The rectangle of the cells changed since beginUpdate; empty while none.
    int m_top = 0;
    int m_left = 0;
    int m_bottom = -1;
    int m_right = -1;
};

// Paints the column kinds: check boxes, progress bars, text; then the grid's draw handler for custom columns.
class GridDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridDelegate)

public:
    explicit GridDelegate(GridView* grid);
    ~GridDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    GridView* m_grid;
};

// The grid of every list screen: columns added by a grid factory, rows of cell values, per-column editing,
// custom cell drawing and sorting. Check-box cells of an editable column toggle on click, before the
// cell-click signal goes out.
class GridView final : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridView)

public:
    // Draws over a custom column's cell after the grid painted it.
    using DrawCellHandler
        = std::function<void(QPainter& painter, const QRect& rect, int col, int row, const QStyleOptionViewItem& opt)>;

    // owner: the frame the grid belongs to (its name starts the grid's section of stored widths).
    explicit GridView(QWidget* parent, QWidget* owner = nullptr);
    ~GridView() override;

    QWidget* owner() const { return m_owner; }
    void setOwner(QWidget* owner) { m_owner = owner; }

    int addColumn(ColumnClassRef columnClass, const QString& name, const QString& caption, bool canEdit);
    void clearColumns();
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    GridColumn& column(int col);
    const GridColumn& column(int col) const;
    // Index of the column with this name (first match), -1 when absent.
    int columnByName(const QString& name) const;
    int columnWidth(int col) const;
    void setColumnWidth(int col, int width);

    void clearRows();
    // Appends rows of empty cells; returns the index of the first.
    int addRow(int count = 1);
    // Grows or shrinks the rows at the end; the rows that stay keep their values, and the view its scroll
    // position and current cell.
    void setRowCount(int count);
    int rowCount() const;
    void setRowVisible(int row, bool visible);
    bool rowVisible(int row) const;
    void setRowSize(int size);
    int rowSize() const { return m_rowSize; }

    QVariant cell(int col, int row) const;
    void setCell(int col, int row, const QVariant& value);
    // Repaints a cell whose drawing changed while its value did not (a custom-drawn column).
    void updateCell(int col, int row);
    // The same for every visible cell of the scrolling columns firstCol..lastCol, as one area.
    void updateColumns(int firstCol, int lastCol);
    // Many cells set between the two repaint once; the calls nest.
    void beginUpdate() { m_model->beginUpdate(); }
    void endUpdate() { m_model->endUpdate(); }
    QString cellText(int col, int row) const;
    bool cellChecked(int col, int row) const;

    void setDrawCellHandler(DrawCellHandler handler) { m_drawHandler = std::move(handler); }
    const DrawCellHandler& drawCellHandler() const { return m_drawHandler; }
    // What a screen reader reads for a cell whose drawing says more than its value (a custom-drawn column); an
    // empty text leaves the cell's written text.
    using CellTextHandler = std::function<QString(int col, int row)>;
    void setAccessibleTextHandler(CellTextHandler handler) { m_accessibleTextHandler = std::move(handler); }

    // Sorts the rows by a column's values (numbers as numbers, the rest as text).
    void sortColumn(int col, bool ascending);
    // The column the rows were last sorted by (-1: none) and its direction; the header's arrow shows them.
    int sortedColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    // The same path as a user's click on the cell: toggles an editable check box, then signals the click.
    void clickCell(int col, int row);
    // The cell's rectangle in the viewport (empty for a hidden row).
    QRect cellRect(int col, int row) const;

    GridModel* gridModel() const { return m_model; }

    // Keeps the first columns in place while the others scroll sideways (0: none).
    void setFrozenColumns(int count);
    int frozenColumns() const { return m_frozenCount; }

Q_SIGNALS:
    void cellClicked(int col, int row);
    void cellDoubleClicked(int col, int row);
    void columnResized(int col);
    void cellEdited(int col, int row);
    // The grid's own width changed (its column widths are fractions of it).
    void widthChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

public:
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

private:
private:
    void checkColumn(int col) const;
    void onClicked(const QModelIndex& index);
    void onHeaderClicked(int section);
    void updateFrozenGeometry();
    void syncFrozenRows();

    QPointer<QWidget> m_owner;
    QTableView* m_frozen = nullptr;
    int m_frozenCount = 0;
    GridModel* m_model;
    std::vector<GridColumn> m_columns;
    DrawCellHandler m_drawHandler;
    CellTextHandler m_accessibleTextHandler;
    int m_rowSize = 18;
    int m_sortColumn = -1;
    bool m_sortAscending = true;

    friend class GridModel;
};
