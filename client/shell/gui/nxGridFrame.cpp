/*
 * Turns column descriptions into grid columns and keeps the column widths between runs. A factory
 * collects descriptions with addItem, and Build resolves each class name and adds the column; the
 * registry finds a factory by class name and applies a short-lived instance of it to a grid.
 * Widths are stored as fractions of the grid's width, so they follow a grid that changes size. The
 * frame at the end ties this to its life: it loads the fractions on each resize and saves them
 * once, while its grids still exist.
 */
#include "nxGridFrame.h"

#include "KivoException.h"
#include "ovConfig.h"

#include <QDebug>
#include <QResizeEvent>

#include <array>

namespace {

// Lookups return pointers into this table, which lives as long as the program, so callers keep
// them freely and must not delete them. ColumnClassNames lists the names in this order.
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

// Lower case makes the lookup ignore case. Two classes whose names differ only in case share one
// key, and the one registered later replaces the other.
QString registryKey(TovGridFactoryClass factoryClass)
{
    return QString::fromLatin1(factoryClass->className()).toLower();
}

} // namespace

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
    for (const TovColumnClassInfo& info : kColumnClasses) {
        if (editClass.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    }
    throw KivoException(QStringLiteral("Not Found ClassName %1").arg(editClass), QStringLiteral("Exception"));
}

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
    // Resolved before the grid is touched, so an unknown class name raises without leaving a
    // half-made column.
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

// Columns are added to those the grid already has, so a second call adds the whole set again. When
// a description has an unknown class name, the columns before it stay in the grid.
void TovGridFactory::Build()
{
    if (!m_grid)
        throw KivoException(QStringLiteral("Grid is not a TNextGrid"), QStringLiteral("Exception"));
    for (int i = 0; i < FColumns->count(); ++i) {
        const TovColumnItem* item = FColumns->items(i);
        AddColumn(*m_grid, item->FName, item->FDataType, item->FCanEdit, item->FEditClass, item->FCaption);
    }
}

void TovGridFactory::ApplyToGrid(TovNxGrid* grid)
{
    // Must be set before Build, which reads the grid from this field.
    m_grid = grid;
    Build();
}

void TovGridFactory::addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit,
                             ushort dataType)
{
    FColumns->add(NewColumnItem(name, caption, editClass, canEdit, dataType));
}

// ---------------------------------------------------------------------------------------------------------

void TovGridFactoryList::RegisterFactory(TovGridFactoryClass factoryClass)
{
    if (factoryClass)
        m_classes.insert(registryKey(factoryClass), factoryClass);
}

void TovGridFactoryList::UnregisterFactory(TovGridFactoryClass factoryClass) noexcept
{
    // Making the key allocates memory and can throw; an exception leaving a noexcept function
    // would end the program.
    try {
        if (factoryClass)
            m_classes.remove(registryKey(factoryClass));
    } catch (...) {
        // Unregistering happens at shutdown; nothing there may fail.
    }
}

// Looks up by name, not by pointer, so the result is whatever class is registered under that name.
// A null class raises the same error with an empty name.
TovGridFactoryClass TovGridFactoryList::FindFactory(TovGridFactoryClass factoryClass) const
{
    if (!factoryClass)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString()), QStringLiteral("EClassNotFound"));
    return FindFactory(QString::fromLatin1(factoryClass->className()));
}

TovGridFactoryClass TovGridFactoryList::FindFactory(const QString& className) const
{
    const auto found = m_classes.constFind(className.toLower());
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
    // newInstance gives null when the class has no matching invokable constructor. The cast passes
    // that null on, so such a class and one that is not a grid factory both end in the exception
    // below.
    std::unique_ptr<QObject> instance(found->newInstance());
    auto* factory = qobject_cast<TovGridFactory*>(instance.get());
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(found->className())),
                            QStringLiteral("EClassNotFound"));
    factory->ApplyToGrid(grid);
}

// The list is made on first use, so static registration objects can reach it in whatever order the
// units are initialized.
TovGridFactoryList& GridFactoryList()
{
    // Never freed: units unregister from it while static objects go away.
    static auto* list = new TovGridFactoryList();
    return *list;
}

// ---------------------------------------------------------------------------------------------------------

QString ColumnWidthSection(const TovNxGrid& grid)
{
    // The two names are joined without a separator: owner "fmeMain" and grid "nxGrid" give
    // "fmeMainnxGrid". Changing either object name leaves the stored widths behind under the old
    // section.
    const QString owner = grid.Owner() ? grid.Owner()->objectName() : QString();
    return owner + grid.objectName();
}

void LoadColumnWidths(TovNxGrid& grid, IAppConfig& config)
{
    const int gridWidth = grid.width();
    if (gridWidth <= 0)
        return;
    const QString section = ColumnWidthSection(grid);
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        const QString text = config.ReadValue(section, grid.Column(col).Name).toString();
        // With a grid 600 pixels wide, a stored 0.25 gives 150 pixels, and a missing value gives
        // 0.4 × 600 = 240.
        const float ratio = static_cast<float>(kivo::textToDouble(text, kivo::ini::DefaultColumnFraction));
        grid.SetColumnWidth(col, static_cast<int>(ratio * static_cast<float>(gridWidth)));
    }
}

void LoadColumnWidths(TovNxGrid& grid)
{
    LoadColumnWidths(grid, appConfig());
}

void SaveColumnWidths(TovNxGrid& grid, IAppConfig& config)
{
    // A grid never laid out has no width to measure against; a division by it would store infinities.
    const int gridWidth = grid.width();
    if (gridWidth <= 0)
        return;
    const QString section = ColumnWidthSection(grid);
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        // A 150-pixel column in a 600-pixel grid is stored as 0.25 and comes back as 200 pixels
        // when the grid is 800 wide. The column name is the key, so columns of one grid need
        // different names.
        const double ratio = static_cast<double>(grid.ColumnWidth(col)) / static_cast<double>(gridWidth);
        config.WriteValue(section, grid.Column(col).Name, ratio);
    }
    config.UpdateFile();
}

void SaveColumnWidths(TovNxGrid& grid)
{
    SaveColumnWidths(grid, appConfig());
}

void SeedColumnWidths(TovNxGrid& grid, IAppConfig* config, const QList<double>& ratios)
{
    if (!config || grid.ColumnCount() == 0)
        return;
    const QString section = ColumnWidthSection(grid);
    // All columns are checked before anything is written, so a single stored width keeps the whole
    // set as it is and seeds never mix with saved widths.
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        if (!config->ReadValue(section, grid.Column(col).Name).toString().isEmpty())
            return;
    }
    // Surplus fractions are ignored. With fewer fractions than columns, the remaining columns get
    // no stored value and load with the default fraction.
    for (int col = 0; col < grid.ColumnCount() && col < ratios.size(); ++col)
        config->WriteValue(section, grid.Column(col).Name, ratios.at(col));
}

// ---------------------------------------------------------------------------------------------------------

TfmeBaseNxGrid::TfmeBaseNxGrid(QWidget* parent, IAppConfig* config)
    : QFrame(parent)
    , m_config(config)
{
    setObjectName(QStringLiteral("fmeBaseNxGrid"));
    nxGrid = new TovNxGrid(this, this);
    nxGrid->setObjectName(QStringLiteral("nxGrid"));
    nxGrid->SetRowSize(18);
    // A layout may give the grid its width after the frame's own resize (when the frame is first shown): the
    // fractions are applied again then, or the columns would keep the widths of a grid not yet laid out.
    connect(nxGrid, &TovNxGrid::widthChanged, this, [this] {
        if (IAppConfig* cfg = this->config())
            LoadColumnWidths(*nxGrid, *cfg);
    });
}

TfmeBaseNxGrid::~TfmeBaseNxGrid()
{
    // Child widgets are deleted after this body, by the base class destructors, so nxGrid can
    // still be measured here. If a descendant has saved already, this call does nothing.
    saveDirectGrids();
}

IAppConfig* TfmeBaseNxGrid::config() const
{
    if (m_config)
        return m_config;
    // A configuration passed to the constructor wins over the application's, which is requested
    // only after the check that there is one.
    return kivo::hasAppConfig() ? &appConfig() : nullptr;
}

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
    QFrame::resizeEvent(event);
    FrameResize();
}

QList<TovNxGrid*> TfmeBaseNxGrid::directGrids() const
{
    return findChildren<TovNxGrid*>(QString(), Qt::FindDirectChildrenOnly);
}

void TfmeBaseNxGrid::saveDirectGrids()
{
    if (m_saved)
        return;
    // Set before the attempt, so there is only one, even if it fails or no configuration exists. A
    // later call from the base destructor then cannot overwrite what a descendant saved.
    m_saved = true;
    IAppConfig* cfg = config();
    if (!cfg)
        return;
    try {
        for (TovNxGrid* grid : directGrids())
            SaveColumnWidths(*grid, *cfg);
    } catch (const std::exception& e) {
        // A frame going away cannot report; the widths are simply not kept.
        qWarning() << "column widths not saved:" << e.what();
    }
}
