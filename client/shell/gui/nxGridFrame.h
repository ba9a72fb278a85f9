#pragma once

#include "Record.h"
#include "nxGrid.h"

#include <QFrame>
#include <QHash>
#include <QObject>

#include <memory>

class IAppConfig;

// One column description of a grid factory.
class TovColumnItem : public Record
{
    Q_GADGET
    KIVO_RECORD(TovColumnItem)
    Q_PROPERTY(QString Name MEMBER FName)
    Q_PROPERTY(ushort DataType MEMBER FDataType)
    Q_PROPERTY(QString Caption MEMBER FCaption)
    Q_PROPERTY(QString EditClass MEMBER FEditClass)
    Q_PROPERTY(bool CanEdit MEMBER FCanEdit)
public:
    QString FName; // the column's name; by convention the record field it shows
    ushort FDataType = 0; // variant type code: 3 integer, 4 single, 11 boolean, 256 string; descriptive only
    QString FCaption;
    QString FEditClass; // column class name (the column kind)
    bool FCanEdit = false;
};

class TovColumnList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(TovColumnList)
public:
    TovColumnItem* items(int index) const { return itemAs<TovColumnItem>(index); }
};

// Variant type codes of the column descriptions.
namespace ColumnDataType {
inline constexpr ushort Integer = 3;
inline constexpr ushort Single = 4;
inline constexpr ushort Boolean = 11;
inline constexpr ushort String = 256;
} // namespace ColumnDataType

TovColumnItem* NewColumnItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit,
                             ushort dataType);

// The column class of a class name (compared without case); any other name raises "Not Found ClassName %s".
TovColumnClass ColumnClassByName(const QString& editClass);
// The twelve column class names.
QStringList ColumnClassNames();

// Adds one column of the class to the grid: caption, no sorting, clickable, editable when canEdit, the name,
// left aligned. The data type is not used.
int AddColumn(TovNxGrid& grid, const QString& name, ushort dataType, bool canEdit, const QString& editClass,
              const QString& caption);

// Lists column descriptions and adds the matching columns to a grid. A factory class is its meta-object; an
// instance is made through its invokable constructor.
class TovGridFactory : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TovGridFactory)

public:
    Q_INVOKABLE explicit TovGridFactory(QObject* parent = nullptr);
    ~TovGridFactory() override;

    // Adds a column per description, in order. Descendants first fill the descriptions, then call this.
    virtual void Build();
    // m_grid := grid; Build. A missing grid raises.
    void ApplyToGrid(TovNxGrid* grid);

    TovColumnList& Columns() { return *FColumns; }

protected:
    void addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit, ushort dataType);

    TovNxGrid* m_grid = nullptr;
    std::unique_ptr<TovColumnList> FColumns;
};

using TovGridFactoryClass = const QMetaObject*;

// The registry of grid factory classes, by class name (compared without case).
class TovGridFactoryList final
{
public:
    TovGridFactoryList() = default;
    TovGridFactoryList(const TovGridFactoryList&) = delete;
    TovGridFactoryList& operator=(const TovGridFactoryList&) = delete;

    void RegisterFactory(TovGridFactoryClass factoryClass);
    // Removes the class of that name when registered; never raises.
    void UnregisterFactory(TovGridFactoryClass factoryClass) noexcept;
    // The registered class of that class's name; an unregistered one raises "Class %s not found".
    TovGridFactoryClass FindFactory(TovGridFactoryClass factoryClass) const;
    TovGridFactoryClass FindFactory(const QString& className) const;
    bool IsRegistered(TovGridFactoryClass factoryClass) const;
    // Finds the class, makes an instance, applies it to the grid and frees it (also when applying fails).
    void ApplyFactory(TovNxGrid* grid, TovGridFactoryClass factoryClass) const;

private:
    QHash<QString, TovGridFactoryClass> m_classes;
};

// The single registry; each screen's unit registers its factories at start and removes them at shutdown.
TovGridFactoryList& GridFactoryList();

template<class T>
TovGridFactoryClass gridFactoryClass()
{
    return &T::staticMetaObject;
}

// A unit's factory in the registry while the program runs: registered at start, removed at shutdown.
template<class T>
struct GridFactoryRegistration
{
    GridFactoryRegistration() { GridFactoryList().RegisterFactory(gridFactoryClass<T>()); }
    ~GridFactoryRegistration() { GridFactoryList().UnregisterFactory(gridFactoryClass<T>()); }
    GridFactoryRegistration(const GridFactoryRegistration&) = delete;
    GridFactoryRegistration& operator=(const GridFactoryRegistration&) = delete;
};

// Column widths as fractions of the grid's width, in the section named by the grid's owner and the grid.
QString ColumnWidthSection(const TovNxGrid& grid);
// Each column := stored fraction (0.4 when missing or not a number) × the grid's width, truncated. A grid
// without width keeps its columns.
void LoadColumnWidths(TovNxGrid& grid, IAppConfig& config);
void LoadColumnWidths(TovNxGrid& grid);
// Writes each column's fraction, then the file. A grid without width writes nothing.
void SaveColumnWidths(TovNxGrid& grid, IAppConfig& config);
void SaveColumnWidths(TovNxGrid& grid);

// Writes the width fractions a first run starts from, unless a column of the grid has a stored width already.
void SeedColumnWidths(TovNxGrid& grid, IAppConfig* config, const QList<double>& ratios);

// Base frame of the grid screens: the grid nxGrid whose column widths are loaded on resize and saved when
// the frame goes. Without a configuration (none given and none opened) widths are not kept.
class TfmeBaseNxGrid : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfmeBaseNxGrid)

public:
    explicit TfmeBaseNxGrid(QWidget* parent = nullptr, IAppConfig* config = nullptr);
    ~TfmeBaseNxGrid() override;

    TovNxGrid* nxGrid = nullptr;

    IAppConfig* config() const;

    // Loads the widths of every grid that is a direct child, then repaints.
    virtual void FrameResize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QList<TovNxGrid*> directGrids() const;
    // Saves the direct grids' widths; descendants call it early in their own destructor while their grids live.
    void saveDirectGrids();

private:
    IAppConfig* m_config;
    bool m_saved = false;
};
