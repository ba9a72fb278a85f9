/*
 * Turns lists of column descriptions into grid columns and keeps those columns' widths as
 * fractions between runs. A registry maps a class name to a factory's meta-object; applying a
 * factory creates a temporary instance, hands it the grid and calls its virtual Build, which fills
 * the description list and then lets the base class add the columns through a fixed table of
 * column kinds. The widths take a separate path: a frame loads them from the configuration
 * whenever it or its grid changes size, and writes them back once, while its grids still exist.
 * Column names link the two halves, being the configuration keys too.
 */
#include "nxLib.h"

#include "KivoException.h"
#include "ovConfig.h"

#include <QDebug>
#include <QResizeEvent>

#include <array>

namespace {

// ColumnClassByName returns pointers into this array, so it must stay at namespace scope, where it
// lives as long as the program. The size is written out: an added kind needs the 12 raised as
// well, or the code does not compile.
constexpr std::array<TovColumnClassInfo, 12> kColumnClasses {{
    {"TNxIncrementColumn", TovColumnKind::Increment},
    {"TNxTextColumn", TovColumnKind::Text},
    {"TNxStringsColumn", TovColumnKind::Strings},
    {"TNxCheckBoxColumn", TovColumnKind::CheckBox},
    {"TNxDateColumn", TovColumnKind::Date},
    {"TNxTimeColumn", TovColumnKind::Time},
    {"TNxButtonColumn", TovColumnKind::Button},
    {"TNxProgressColumn", TovColumnKind::Progress},
    {"TNxImageColumn", TovColumnKind::Image},
    {"TNxPopupColumn", TovColumnKind::Popup},
    {"TNxComboBoxColumn", TovColumnKind::ComboBox},
    {"TNxNumberColumn", TovColumnKind::Number},
}};

// These spellings have to match entries of kColumnClasses. A mismatch is not noticed when an item
// is described, but raises from ColumnClassByName once Build reaches that column.
const QString kText = QStringLiteral("TNxTextColumn");
const QString kNumber = QStringLiteral("TNxNumberColumn");
const QString kCheckBox = QStringLiteral("TNxCheckBoxColumn");
const QString kProgress = QStringLiteral("TNxProgressColumn");

// Folds the class name to lower case for the registry's hash. FindFactory by name folds its
// argument the same way, and both must stay alike or registered classes would not be found.
// Callers check for null first, since the pointer is dereferenced here.
QString registryKey(TovGridFactoryClass factoryClass)
{
    return QString::fromLatin1(factoryClass->className()).toLower();
}

// Counts from one: numberedNames(4) gives r1, r2, r3, r4. A count of zero or less gives an empty
// list.
QStringList numberedNames(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names << QStringLiteral("r%1").arg(i);
    return names;
}

} // namespace

// The object is allocated with new and returned raw, so the caller has to hand it on; addItem
// passes it straight to FColumns.
TovColumnItem* NewColumnItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit,
                             ushort dataType)
{
    auto* item = new TovColumnItem();
    item->FName = name;
    item->FCaption = caption;
    item->FEditClass = editClass;
    item->FCanEdit = canEdit;
    item->FDataType = dataType;
    return item;
}

TovColumnClass ColumnClassByName(const QString& editClass)
{
    // Iterating by reference matters: the address returned below must be that of the table entry,
    // not of a loop copy that dies with the iteration.
    for (const TovColumnClassInfo& info : kColumnClasses) {
        if (editClass.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    }
    throw KivoException(QStringLiteral("Not Found ClassName %1").arg(editClass), QStringLiteral("Exception"));
}

// Names come in table order, spelled as in the table.
QStringList ColumnClassNames()
{
    QStringList names;
    for (const TovColumnClassInfo& info : kColumnClasses)
        names << QLatin1String(info.name);
    return names;
}

int AddColumn(TovNxGrid& grid, const QString& name, ushort /*dataType*/, bool canEdit, const QString& editClass,
              const QString& caption)
{
    // The lookup comes first so that an unknown class name raises before the grid has been
    // changed.
    const TovColumnClass columnClass = ColumnClassByName(editClass);
    const int col = grid.AddColumn(columnClass, name, caption, canEdit);
    TovNxColumn& column = grid.Column(col);
    column.Sorting = false;
    column.CanClick = true;
    column.Alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return col;
}

// ---------------------------------------------------------------------------------------------------------

TovGridFactory::TovGridFactory(QObject* parent)
    : QObject(parent)
    , FColumns(std::make_unique<TovColumnList>())
{ }

TovGridFactory::~TovGridFactory() = default;

// Appends to whatever columns the grid already has; nothing is removed here. If one description
// names an unknown column class, the exception leaves the columns before it in the grid.
void TovGridFactory::Build()
{
    if (!FGrid)
        throw KivoException(QStringLiteral("Grid is not a TNextGrid"), QStringLiteral("Exception"));
    for (int i = 0; i < FColumns->Count(); ++i) {
        const TovColumnItem* item = FColumns->Items(i);
        AddColumn(*FGrid, item->FName, item->FDataType, item->FCanEdit, item->FEditClass, item->FCaption);
    }
}

// The grid pointer is borrowed and stays set afterwards. Build is virtual, so a descendant fills
// its descriptions here; a null grid is noticed only when the base Build is reached.
void TovGridFactory::ApplyToGrid(TovNxGrid* grid)
{
    FGrid = grid;
    Build();
}

void TovGridFactory::addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit,
                             ushort dataType)
{
    FColumns->Add(NewColumnItem(name, caption, editClass, canEdit, dataType));
}

// ---------------------------------------------------------------------------------------------------------

void TovGridFactoryList::RegisterFactory(TovGridFactoryClass factoryClass)
{
    // A null class is ignored. Registering a second class whose name differs at most in case
    // replaces the first, because the hash keeps one value per key.
    if (factoryClass)
        m_classes.insert(registryKey(factoryClass), factoryClass);
}

void TovGridFactoryList::UnregisterFactory(TovGridFactoryClass factoryClass) noexcept
{
    // The function is noexcept, so an exception escaping from building the key or from the hash
    // would terminate the program.
    try {
        if (factoryClass)
            m_classes.remove(registryKey(factoryClass));
    } catch (...) {
        // Unregistering happens at shutdown; nothing there may fail.
    }
}

// Goes by name rather than by pointer: the result is whichever meta-object was registered last
// under that name, which need not be the one passed in.
TovGridFactoryClass TovGridFactoryList::FindFactory(TovGridFactoryClass factoryClass) const
{
    if (!factoryClass)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString()), QStringLiteral("EClassNotFound"));
    return FindFactory(QString::fromLatin1(factoryClass->className()));
}

TovGridFactoryClass TovGridFactoryList::FindFactory(const QString& className) const
{
    const auto found = m_classes.constFind(className.toLower());
    // The message carries the name as the caller spelled it, not the lower-case key.
    if (found == m_classes.constEnd())
        throw KivoException(QStringLiteral("Class %1 not found").arg(className), QStringLiteral("EClassNotFound"));
    return found.value();
}

bool TovGridFactoryList::IsRegistered(TovGridFactoryClass factoryClass) const
{
    return factoryClass && m_classes.contains(registryKey(factoryClass));
}

void TovGridFactoryList::ApplyFactory(TovNxGrid* grid, TovGridFactoryClass factoryClass) const
{
    const TovGridFactoryClass found = FindFactory(factoryClass);
    // Called without arguments, newInstance needs an invokable constructor whose parent has a
    // default. The instance then has no parent, which leaves the unique_ptr as its sole owner.
    std::unique_ptr<QObject> instance(found->newInstance());
    // One check covers two failures: newInstance returns null when no constructor fits, and a
    // registered meta-object may belong to a class that is not a grid factory.
    auto* factory = qobject_cast<TovGridFactory*>(instance.get());
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(found->className())),
                            QStringLiteral("EClassNotFound"));
    factory->ApplyToGrid(grid);
}

TovGridFactoryList& GridFactoryList()
{
    // Initialised once, even when several threads arrive together. The list is deliberately never
    // deleted, so it can still be used while other static objects are destroyed at exit.
    static TovGridFactoryList* list = [] {
        auto* created = new TovGridFactoryList();
        RegisterBettingFactories(*created);
        return created;
    }();
    return *list;
}

// A class returned by MatchFactoryOfGame has to be listed here too, since ApplyFactory refuses one
// that is not registered.
void RegisterBettingFactories(TovGridFactoryList& list)
{
    list.RegisterFactory(gridFactoryClass<TovGmLotto44Factory>());
    list.RegisterFactory(gridFactoryClass<TovGmLotto45Factory>());
    list.RegisterFactory(gridFactoryClass<TovGmLotto46Factory>());
    list.RegisterFactory(gridFactoryClass<TovGmLotto47Factory>());
    list.RegisterFactory(gridFactoryClass<TovGmLotto48Factory>());
    list.RegisterFactory(gridFactoryClass<TovGmLottoOrderFactory>());
    list.RegisterFactory(gridFactoryClass<TovGmLottoPassFactory>());
    list.RegisterFactory(gridFactoryClass<TovGmLottoChipInfoFactory>());
    list.RegisterFactory(gridFactoryClass<TovJoinTogetherFactory>());
}

// Mirrors RegisterBettingFactories, so a factory added there belongs here as well. After this runs
// on the shared registry, GridFactoryList does not fill it again: its initialiser runs just once.
void UnregisterBettingFactories(TovGridFactoryList& list)
{
    list.UnregisterFactory(gridFactoryClass<TovGmLotto44Factory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLotto45Factory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLotto46Factory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLotto47Factory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLotto48Factory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLottoOrderFactory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLottoPassFactory>());
    list.UnregisterFactory(gridFactoryClass<TovGmLottoChipInfoFactory>());
    list.UnregisterFactory(gridFactoryClass<TovJoinTogetherFactory>());
}

// ---------------------------------------------------------------------------------------------------------

TovGmLottoMatchFactory::TovGmLottoMatchFactory(QObject* parent)
    : TovGridFactory(parent)
{ }

TovGmLottoMatchFactory::~TovGmLottoMatchFactory() = default;

// With no names the match grid has just its common head and tail; descendants override this
// together with optionCaptions, as the two lists are paired by position.
QStringList TovGmLottoMatchFactory::optionNames() const
{
    return {};
}

QStringList TovGmLottoMatchFactory::optionCaptions() const
{
    return {};
}

// Five head columns, one check box per option, two tail columns: three options give 10 columns, 25
// options give 32.
void TovGmLottoMatchFactory::Build()
{
    // Without clearing, a second Build of the same instance would describe, and so add, each
    // column twice.
    FColumns->Clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("赛事"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("客队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("StopTime"), QStringLiteral("截至时间"), kText, false, ColumnDataType::String);
    const QStringList names = optionNames();
    const QStringList captions = optionCaptions();
    // The names decide how many option columns there are. A caption list that is too short yields
    // empty captions, because value() tolerates an index past the end where at() does not; surplus
    // captions are ignored.
    for (qsizetype i = 0; i < names.size(); ++i)
        addItem(names.at(i), captions.value(i), kCheckBox, true, ColumnDataType::Boolean);
    addItem(QStringLiteral("Analyse"), QStringLiteral("分析"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("rq"), QStringLiteral("人气"), kText, false, ColumnDataType::String);
    // Has to come last, as it adds only what is described by then. The qualified name selects the
    // base version; an unqualified call would recurse into this method.
    TovGridFactory::Build();
}

// The list arguments are wrapped in parentheses where the macro is used, since the preprocessor
// would otherwise split a braced list at its commas.
#define KIVO_MATCH_FACTORY_BODY(Class, names, captions)                                                                \
    Class::Class(QObject* parent)                                                                                      \
        : TovGmLottoMatchFactory(parent)                                                                               \
    { }                                                                                                                \
    Class::~Class() = default;                                                                                         \
    QStringList Class::optionNames() const                                                                             \
    {                                                                                                                  \
        return names;                                                                                                  \
    }                                                                                                                  \
    QStringList Class::optionCaptions() const                                                                          \
    {                                                                                                                  \
        return captions;                                                                                               \
    }

// Captions follow the option order and must match the name count. Numbering starts at r1, so in
// the eight-option grid r1 is captioned 0 and r8 is 7+; in the 25-option grid r11 is 平其他, r12 is
// 0:0 and r25 is 2:4.
KIVO_MATCH_FACTORY_BODY(TovGmLotto44Factory,
                        (QStringList {QStringLiteral("Win"), QStringLiteral("ping"), QStringLiteral("Lost")}),
                        (QStringList {QStringLiteral("胜"), QStringLiteral("平"), QStringLiteral("负")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto45Factory, numberedNames(8),
                        (QStringList {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                                      QStringLiteral("3"), QStringLiteral("4"), QStringLiteral("5"),
                                      QStringLiteral("6"), QStringLiteral("7+")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto46Factory, numberedNames(4),
                        (QStringList {QStringLiteral("上单"), QStringLiteral("上双"), QStringLiteral("下单"),
                                      QStringLiteral("下双")}))
KIVO_MATCH_FACTORY_BODY(
    TovGmLotto47Factory, numberedNames(25),
    (QStringList {QStringLiteral("胜其他"), QStringLiteral("1:0"), QStringLiteral("2:0"),    QStringLiteral("2:1"),
                  QStringLiteral("3:0"),    QStringLiteral("3:1"), QStringLiteral("3:2"),    QStringLiteral("4:0"),
                  QStringLiteral("4:1"),    QStringLiteral("4:2"), QStringLiteral("平其他"), QStringLiteral("0:0"),
                  QStringLiteral("1:1"),    QStringLiteral("2:2"), QStringLiteral("3:3"),    QStringLiteral("负其他"),
                  QStringLiteral("0:1"),    QStringLiteral("0:2"), QStringLiteral("1:2"),    QStringLiteral("0:3"),
                  QStringLiteral("1:3"),    QStringLiteral("2:3"), QStringLiteral("0:4"),    QStringLiteral("1:4"),
                  QStringLiteral("2:4")}))
KIVO_MATCH_FACTORY_BODY(TovGmLotto48Factory, numberedNames(9),
                        (QStringList {QStringLiteral("胜-胜"), QStringLiteral("胜-平"), QStringLiteral("胜-负"),
                                      QStringLiteral("平-胜"), QStringLiteral("平-平"), QStringLiteral("平-负"),
                                      QStringLiteral("负-胜"), QStringLiteral("负-平"), QStringLiteral("负-负")}))

#undef KIVO_MATCH_FACTORY_BODY

#define KIVO_PLAIN_FACTORY_CTOR(Class)                                                                                 \
    Class::Class(QObject* parent)                                                                                      \
        : TovGridFactory(parent)                                                                                       \
    { }                                                                                                                \
    Class::~Class() = default;

KIVO_PLAIN_FACTORY_CTOR(TovGmLottoOrderFactory)
KIVO_PLAIN_FACTORY_CTOR(TovGmLottoPassFactory)
KIVO_PLAIN_FACTORY_CTOR(TovGmLottoChipInfoFactory)
KIVO_PLAIN_FACTORY_CTOR(TovJoinTogetherFactory)

#undef KIVO_PLAIN_FACTORY_CTOR

void TovGmLottoOrderFactory::Build()
{
    FColumns->Clear();
    addItem(QStringLiteral("ID"), QStringLiteral("场次"), kNumber, false, ColumnDataType::Integer);
    addItem(QStringLiteral("RobinName"), QStringLiteral("主队"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("HostTeam"), QStringLiteral("投注内容"), kText, false, ColumnDataType::String);
    // Code that looks up a column needs the name, not the caption: here VisitTeam is the check box
    // and HostTeam holds the chosen options. It is the one column of this grid the user can edit.
    addItem(QStringLiteral("VisitTeam"), QStringLiteral("设胆"), kCheckBox, true, ColumnDataType::Boolean);
    TovGridFactory::Build();
}

void TovGmLottoPassFactory::Build()
{
    FColumns->Clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("过关方式"), kText, false, ColumnDataType::String);
    // The name doubles as the key of the stored width, so changing its spelling would drop a saved
    // width back to the default.
    addItem(QStringLiteral("Mulitple"), QStringLiteral("倍数"), kNumber, true, ColumnDataType::Integer);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("金额"), kText, false, ColumnDataType::String);
    TovGridFactory::Build();
}

void TovGmLottoChipInfoFactory::Build()
{
    FColumns->Clear();
    addItem(QStringLiteral("PassType"), QStringLiteral("投注场数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("PassType"), QStringLiteral("注数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("Mulitple"), QStringLiteral("选项数"), kText, false, ColumnDataType::String);
    addItem(QStringLiteral("UseMoney"), QStringLiteral("投注金额"), kText, false, ColumnDataType::String);
    TovGridFactory::Build();
}

// The type codes end up in the descriptions only; what kind of column appears is decided by the
// edit class, which is text for all but the progress column.
void TovJoinTogetherFactory::Build()
{
    FColumns->Clear();
    addItem(QStringLiteral("ID"), QStringLiteral("方案编号"), kText, false, 3);
    addItem(QStringLiteral("InitiateBuyer"), QStringLiteral("发起人"), kText, false, 256);
    addItem(QStringLiteral("explanation"), QStringLiteral("战绩"), kText, false, 256);
    addItem(QStringLiteral("together_multiple"), QStringLiteral("倍数"), kText, false, 4);
    addItem(QStringLiteral("Pass"), QStringLiteral("类型"), kText, false, 11);
    addItem(QStringLiteral("Money"), QStringLiteral("方案金额"), kText, false, 11);
    addItem(QStringLiteral("ShareMoney"), QStringLiteral("每份"), kText, false, 11);
    addItem(QStringLiteral("LeftShares"), QStringLiteral("剩余份数"), kText, false, 11);
    addItem(QStringLiteral("Shares"), QStringLiteral("总份数"), kText, false, 11);
    addItem(QStringLiteral("Progress"), QStringLiteral("进度"), kProgress, false, 3);
    TovGridFactory::Build();
}

// Gives the meta-object without consulting the registry; passing it to ApplyFactory is what checks
// the registration.
TovGridFactoryClass MatchFactoryOfGame(int lottoID)
{
    switch (lottoID) {
    case 44:
        return gridFactoryClass<TovGmLotto44Factory>();
    case 45:
        return gridFactoryClass<TovGmLotto45Factory>();
    case 46:
        return gridFactoryClass<TovGmLotto46Factory>();
    case 47:
        return gridFactoryClass<TovGmLotto47Factory>();
    case 48:
        return gridFactoryClass<TovGmLotto48Factory>();
    default:
        throw KivoException(QStringLiteral("not support Lottoid"), QStringLiteral("Exception"));
    }
}

// ---------------------------------------------------------------------------------------------------------

QString ColumnWidthSection(const TovNxGrid& grid)
{
    // The two names are joined without a separator, for example fmeBaseNxGridnxGrid. A grid
    // without an owner uses its own name alone. Grids with the same pair of names share one
    // section and overwrite each other's widths.
    const QString owner = grid.Owner() ? grid.Owner()->objectName() : QString();
    return owner + grid.objectName();
}

void LoadColumnWidths(TovNxGrid& grid, IAppConfig& config)
{
    const int gridWidth = grid.width();
    // Before layout the width can be zero, and multiplying by it would collapse the columns to
    // nothing.
    if (gridWidth <= 0)
        return;
    const QString section = ColumnWidthSection(grid);
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        const QString text = config.ReadValue(section, grid.Column(col).Name).toString();
        // On a grid 800 wide a stored 0.25 gives 200 pixels, and a missing or unreadable entry
        // gives 0.4 × 800 = 320. The fractions are not normalised, so the columns together may be
        // wider or narrower than the grid.
        const float ratio = static_cast<float>(kivo::textToDouble(text, kivo::ini::DefaultColumnFraction));
        grid.SetColumnWidth(col, static_cast<int>(ratio * static_cast<float>(gridWidth)));
    }
}

void LoadColumnWidths(TovNxGrid& grid)
{
    LoadColumnWidths(grid, AppConfig());
}

void SaveColumnWidths(TovNxGrid& grid, IAppConfig& config)
{
    // A grid never laid out has no width to measure against; a division by it would store infinities.
    const int gridWidth = grid.width();
    if (gridWidth <= 0)
        return;
    const QString section = ColumnWidthSection(grid);
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        // Measured from the actual pixel width, so the truncation done on loading carries over:
        // 0.335 of a 100 pixel grid loads as 33 and is saved as 0.33.
        const double ratio = static_cast<double>(grid.ColumnWidth(col)) / static_cast<double>(gridWidth);
        config.WriteValue(section, grid.Column(col).Name, ratio);
    }
    // Called once after the loop, so the columns' values go out together instead of with one file
    // update per column.
    config.UpdateFile();
}

void SaveColumnWidths(TovNxGrid& grid)
{
    SaveColumnWidths(grid, AppConfig());
}

// ---------------------------------------------------------------------------------------------------------

TfmeBaseNxGrid::TfmeBaseNxGrid(QWidget* parent, IAppConfig* config)
    : QFrame(parent)
    , m_config(config)
{
    // This name and the grid's form the configuration section, so renaming either leaves widths
    // stored earlier unread.
    setObjectName(QStringLiteral("fmeBaseNxGrid"));
    nxGrid = new TovNxGrid(this, this);
    nxGrid->setObjectName(QStringLiteral("nxGrid"));
    nxGrid->SetRowSize(18);
    // A layout may give the grid its width after the frame's own resize (when the frame is first shown): the
    // fractions are applied again then, or the columns would keep the widths of a grid not yet laid out.
    connect(nxGrid, &TovNxGrid::widthChanged, this, [this] {
        // The explicit this-> is needed: a plain config would name the constructor's parameter,
        // which the lambda does not capture. Asking on each signal also picks up a configuration
        // opened after the frame was made.
        if (IAppConfig* cfg = this->config())
            LoadColumnWidths(*nxGrid, *cfg);
    });
}

// Child widgets are deleted by the base destructors after this body, so the grids can still be
// measured here. Grids held as members of a descendant are already gone by now, which is why it
// saves them itself earlier.
TfmeBaseNxGrid::~TfmeBaseNxGrid()
{
    saveDirectGrids();
}

// The configuration given to the constructor wins over the application's. The result is not
// cached, and callers must expect null.
IAppConfig* TfmeBaseNxGrid::config() const
{
    if (m_config)
        return m_config;
    return kivo::hasAppConfig() ? &AppConfig() : nullptr;
}

// May set the same widths that the widthChanged handler sets; repeating it is harmless, because
// the result depends only on the stored fractions and the current grid width.
void TfmeBaseNxGrid::FrameResize()
{
    if (IAppConfig* cfg = config()) {
        for (TovNxGrid* grid : directGrids())
            LoadColumnWidths(*grid, *cfg);
    }
    update();
}

void TfmeBaseNxGrid::resizeEvent(QResizeEvent* event)
{
    // The base class handles the event first; FrameResize is virtual, so a descendant's version
    // runs from here.
    QFrame::resizeEvent(event);
    FrameResize();
}

// Grids nested deeper, for instance inside a child frame, are left out; such a frame looks after
// its own.
QList<TovNxGrid*> TfmeBaseNxGrid::directGrids() const
{
    return findChildren<TovNxGrid*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfmeBaseNxGrid::saveDirectGrids()
{
    // When a descendant has saved early, the base destructor's call must do nothing: by then some
    // grids may be gone.
    if (m_saved)
        return;
    // Set before the attempt, so a missing configuration or a failed write is not tried again.
    m_saved = true;
    IAppConfig* cfg = config();
    if (!cfg)
        return;
    // This runs from destructors, where an escaping exception would end the program. A failure at
    // one grid also skips the grids after it.
    try {
        for (TovNxGrid* grid : directGrids())
            SaveColumnWidths(*grid, *cfg);
    } catch (const std::exception& e) {
        // A frame going away cannot report; the widths are simply not kept.
        qWarning() << "column widths not saved:" << e.what();
    }
}
