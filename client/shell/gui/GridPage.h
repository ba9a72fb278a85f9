#pragma once

#include "GridView.h"
#include "Record.h"

#include <QFrame>
#include <QHash>
#include <QObject>

#include <memory>

class IAppConfig;

// One column description of a grid factory.
class ColumnDescription : public Record
{
    Q_GADGET
    KIVO_RECORD(ColumnDescription)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(ushort DataType MEMBER m_dataType)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(QString EditClass MEMBER m_editClass)
    Q_PROPERTY(bool CanEdit MEMBER m_canEdit)
public:
    QString m_name; // the column's name; by convention the record field it shows
    ushort m_dataType = 0; // variant type code: 3 integer, 4 single, 11 boolean, 256 string; descriptive only
    QString m_caption;
    QString m_editClass; // column class name (the column kind)
    bool m_canEdit = false;
};

class ColumnDescriptions : public RecordList
{
    Q_GADGET
    KIVO_RECORD(ColumnDescriptions)
public:
    ColumnDescription* items(int index) const { return itemAs<ColumnDescription>(index); }
};

// Variant type codes of the column descriptions.
namespace ColumnDataType {
inline constexpr ushort Integer = 3;
inline constexpr ushort Single = 4;
inline constexpr ushort Boolean = 11;
inline constexpr ushort String = 256;
} // namespace ColumnDataType

ColumnDescription* newColumnDescription(const QString& name, const QString& caption, const QString& editClass,
                                        bool canEdit, ushort dataType);

// The column class of a class name (compared without case); any other name raises "Not Found ClassName %s".
ColumnClassRef columnClassByName(const QString& editClass);
// The twelve column class names.
QStringList columnClassNames();

// Adds one column of the class to the grid: caption, no sorting, clickable, editable when canEdit, the name,
// left aligned. The data type is not used.
int addColumn(GridView& grid, const QString& name, ushort dataType, bool canEdit, const QString& editClass,
              const QString& caption);

// Lists column descriptions and adds the matching columns to a grid. A factory class is its meta-object; an
// instance is made through its invokable constructor.
class GridFactory : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridFactory)

public:
    Q_INVOKABLE explicit GridFactory(QObject* parent = nullptr);
    ~GridFactory() override;

    // Adds a column per description, in order. Descendants first fill the descriptions, then call this.
    virtual void build();
    // m_grid := grid; Build. A missing grid raises.
    void applyToGrid(GridView* grid);

    ColumnDescriptions& columns() { return *m_columns; }

protected:
    void addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit, ushort dataType);

    GridView* m_grid = nullptr;
    std::unique_ptr<ColumnDescriptions> m_columns;
};

using GridFactoryClass = const QMetaObject*;

// The registry of grid factory classes, by class name (compared without case).
class GridFactoryRegistry final
{
public:
    GridFactoryRegistry() = default;
    GridFactoryRegistry(const GridFactoryRegistry&) = delete;
    GridFactoryRegistry& operator=(const GridFactoryRegistry&) = delete;

    void registerFactory(GridFactoryClass factoryClass);
    // Removes the class of that name when registered; never raises.
    void unregisterFactory(GridFactoryClass factoryClass) noexcept;
    // The registered class of that class's name; an unregistered one raises "Class %s not found".
    GridFactoryClass findFactory(GridFactoryClass factoryClass) const;
    GridFactoryClass findFactory(const QString& className) const;
    bool isRegistered(GridFactoryClass factoryClass) const;
    // Finds the class, makes an instance, applies it to the grid and frees it (also when applying fails).
    void applyFactory(GridView* grid, GridFactoryClass factoryClass) const;

private:
    QHash<QString, GridFactoryClass> m_classes;
};

// The single registry; each screen's unit registers its factories at start and removes them at shutdown.
GridFactoryRegistry& gridFactoryRegistry();

template<class T>
GridFactoryClass gridFactoryClass()
{
    return &T::staticMetaObject;
}

// A unit's factory in the registry while the program runs: registered at start, removed at shutdown.
template<class T>
struct GridFactoryRegistration
{
    GridFactoryRegistration() { gridFactoryRegistry().registerFactory(gridFactoryClass<T>()); }
    ~GridFactoryRegistration() { gridFactoryRegistry().unregisterFactory(gridFactoryClass<T>()); }
    GridFactoryRegistration(const GridFactoryRegistration&) = delete;
    GridFactoryRegistration& operator=(const GridFactoryRegistration&) = delete;
};

// Column widths as fractions of the grid's width, in the section named by the grid's owner and the grid.
QString columnWidthSection(const GridView& grid);
// Each column := stored fraction (0.4 when missing or not a number) × the grid's width, truncated. A grid
// without width keeps its columns.
void loadColumnWidths(GridView& grid, IAppConfig& config);
void loadColumnWidths(GridView& grid);
// Writes each column's fraction, then the file. A grid without width writes nothing.
void saveColumnWidths(GridView& grid, IAppConfig& config);
void saveColumnWidths(GridView& grid);

// Writes the width fractions a first run starts from, unless a column of the grid has a stored width already.
void seedColumnWidths(GridView& grid, IAppConfig* config, const QList<double>& ratios);

// Base frame of the grid screens: the grid m_grid whose column widths are loaded on resize and saved when
// the frame goes. Without a configuration (none given and none opened) widths are not kept.
class GridPage : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GridPage)

public:
    explicit GridPage(QWidget* parent = nullptr, IAppConfig* config = nullptr);
    ~GridPage() override;

    GridView* m_grid = nullptr;

    IAppConfig* config() const;

    // Loads the widths of every grid that is a direct child, then repaints.
    virtual void frameResize();

protected:
    void resizeEvent(QResizeEvent* event) override;
    QList<GridView*> directGrids() const;
    // Saves the direct grids' widths; descendants call it early in their own destructor while their grids live.
    void saveDirectGrids();

private:
    IAppConfig* m_config;
    bool m_saved = false;
};
