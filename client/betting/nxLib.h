#pragma once

#include "nxGrid.h"
#include "ovClasses.h"

#include <QFrame>
#include <QHash>
#include <QObject>

#include <memory>

class IAppConfig;

// One column description of a grid factory.
class TovColumnItem : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TovColumnItem)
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

class TovColumnList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TovColumnList)
public:
    TovColumnItem* Items(int index) const { return itemAs<TovColumnItem>(index); }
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
    // FGrid := grid; Build. A missing grid raises.
    void ApplyToGrid(TovNxGrid* grid);

    TovColumnList& Columns() { return *FColumns; }

protected:
    void addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit, ushort dataType);

    TovNxGrid* FGrid = nullptr;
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

// The single registry; on first use the bet slip's factories and the group-buy list factory are registered.
TovGridFactoryList& GridFactoryList();

template<class T>
TovGridFactoryClass gridFactoryClass()
{
    return &T::staticMetaObject;
}

// Registers / unregisters the bet slip's eight factories and the group-buy list factory.
void RegisterBettingFactories(TovGridFactoryList& list);
void UnregisterBettingFactories(TovGridFactoryList& list);

// The match grids' common head (ID, league, teams, end of sale) and tail (analysis, popularity).
class TovGmLottoMatchFactory : public TovGridFactory
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TovGmLottoMatchFactory)

public:
    Q_INVOKABLE explicit TovGmLottoMatchFactory(QObject* parent = nullptr);
    ~TovGmLottoMatchFactory() override;
    void Build() override;

protected:
    // Option column names and captions.
    virtual QStringList optionNames() const;
    virtual QStringList optionCaptions() const;
};

#define KIVO_MATCH_FACTORY(Class)                                                                                      \
    class Class final : public TovGmLottoMatchFactory                                                                  \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
        Q_DISABLE_COPY_MOVE(Class)                                                                                     \
    public:                                                                                                            \
        Q_INVOKABLE explicit Class(QObject* parent = nullptr);                                                         \
        ~Class() override;                                                                                             \
                                                                                                                       \
    protected:                                                                                                         \
        QStringList optionNames() const override;                                                                      \
        QStringList optionCaptions() const override;                                                                   \
    };

KIVO_MATCH_FACTORY(TovGmLotto44Factory)
KIVO_MATCH_FACTORY(TovGmLotto45Factory)
KIVO_MATCH_FACTORY(TovGmLotto46Factory)
KIVO_MATCH_FACTORY(TovGmLotto47Factory)
KIVO_MATCH_FACTORY(TovGmLotto48Factory)

#undef KIVO_MATCH_FACTORY

#define KIVO_PLAIN_FACTORY(Class)                                                                                      \
    class Class final : public TovGridFactory                                                                          \
    {                                                                                                                  \
        Q_OBJECT                                                                                                       \
        Q_DISABLE_COPY_MOVE(Class)                                                                                     \
    public:                                                                                                            \
        Q_INVOKABLE explicit Class(QObject* parent = nullptr);                                                         \
        ~Class() override;                                                                                             \
        void Build() override;                                                                                         \
    };

// The bet slip's order grid: match number, home team, chosen options, banker box.
KIVO_PLAIN_FACTORY(TovGmLottoOrderFactory)
KIVO_PLAIN_FACTORY(TovGmLottoPassFactory)
KIVO_PLAIN_FACTORY(TovGmLottoChipInfoFactory)
// The group-buy list.
KIVO_PLAIN_FACTORY(TovJoinTogetherFactory)

#undef KIVO_PLAIN_FACTORY

// The grid factory of a game (44 to 48); raises "not support Lottoid" for any other.
TovGridFactoryClass MatchFactoryOfGame(int lottoID);

// Column widths as fractions of the grid's width, in the section named by the grid's owner and the grid.
QString ColumnWidthSection(const TovNxGrid& grid);
// Each column := stored fraction (0.4 when missing or not a number) × the grid's width, truncated. A grid
// without width keeps its columns.
void LoadColumnWidths(TovNxGrid& grid, IAppConfig& config);
void LoadColumnWidths(TovNxGrid& grid);
// Writes each column's fraction, then the file. A grid without width writes nothing.
void SaveColumnWidths(TovNxGrid& grid, IAppConfig& config);
void SaveColumnWidths(TovNxGrid& grid);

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
