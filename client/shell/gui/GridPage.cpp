/*
 * Describes grid columns, builds them into a GridView and keeps their widths in the configuration
 * as fractions of the grid's width. A GridFactory collects descriptions with addItem();
 * applyToGrid() then turns each into a column through addColumn() and the table of column classes.
 * GridFactoryRegistry finds a factory class by name, makes a short-lived instance and applies it
 * to a grid. GridPage holds one such grid, reloads the widths when the page or the grid is resized
 * and saves them when it is destroyed.
 */
#include "GridPage.h"

#include "AppConfig.h"
#include "KivoException.h"

#include <QDebug>
#include <QResizeEvent>

#include <array>

namespace {

// columnClassByName() hands out pointers into this table, which lasts for the whole run. The size
// in the type must grow with the list.
constexpr std::array<ColumnClassInfo, 12> kColumnClasses {{
    {"TNxIncrementColumn", ColumnKind::Increment},
    {"TNxTextColumn", ColumnKind::Text},
    {"TNxStringsColumn", ColumnKind::Strings},
    {"TNxCheckBoxColumn", ColumnKind::CheckBox},
    {"TNxDateColumn", ColumnKind::Date},
    {"TNxTimeColumn", ColumnKind::Time},
    {"TNxButtonColumn", ColumnKind::Button},
    {"TNxProgressColumn", ColumnKind::Progress},
    {"TNxImageColumn", ColumnKind::Image},
    {"TNxPopupColumn", ColumnKind::Popup},
    {"TNxComboBoxColumn", ColumnKind::ComboBox},
    {"TNxNumberColumn", ColumnKind::Number},
}};

QString registryKey(GridFactoryClass factoryClass)
{
    // Lower case makes lookups by name ignore case; every access to m_classes has to use the same
    // form.
    return QString::fromLatin1(factoryClass->className()).toLower();
}

} // namespace

ColumnDescription* newColumnDescription(const QString& name, const QString& caption, const QString& editClass,
                                        bool canEdit, ushort dataType)
{
    auto* item = new ColumnDescription();
    item->m_name = name;
    item->m_caption = caption;
    item->m_editClass = editClass;
    item->m_canEdit = canEdit;
    item->m_dataType = dataType;
    return item;
}

// Ends in an exception rather than null for an unknown name, so callers use the result unchecked.
ColumnClassRef columnClassByName(const QString& editClass)
{
    for (const ColumnClassInfo& info : kColumnClasses) {
        if (editClass.compare(QLatin1String(info.name), Qt::CaseInsensitive) == 0)
            return &info;
    }
    throw KivoException(QStringLiteral("Not Found ClassName %1").arg(editClass), QStringLiteral("Exception"));
}

QStringList columnClassNames()
{
    QStringList names;
    for (const ColumnClassInfo& info : kColumnClasses)
        names << QLatin1String(info.name);
    return names;
}

int addColumn(GridView& grid, const QString& name, ushort /*dataType*/, bool canEdit, const QString& editClass,
              const QString& caption)
{
    // Resolved first, so an unknown class throws before the grid gets a column.
    const ColumnClassRef columnClass = columnClassByName(editClass);
    const int col = grid.addColumn(columnClass, name, caption, canEdit);
    GridColumn& column = grid.column(col);
    column.sorting = false;
    column.canClick = true;
    column.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    return col;
}

// ---------------------------------------------------------------------------------------------------------

GridFactory::GridFactory(QObject* parent)
    : QObject(parent)
    , m_columns(std::make_unique<ColumnDescriptions>())
{ }

GridFactory::~GridFactory() = default;

void GridFactory::build()
{
    if (!m_grid)
        throw KivoException(QStringLiteral("Grid is not a TNextGrid"), QStringLiteral("Exception"));
    // Nothing is cleared first or undone: applying twice adds the columns twice, and an unknown
    // edit class leaves the columns before it in place.
    for (int i = 0; i < m_columns->count(); ++i) {
        const ColumnDescription* item = m_columns->items(i);
        addColumn(*m_grid, item->m_name, item->m_dataType, item->m_canEdit, item->m_editClass, item->m_caption);
    }
}

void GridFactory::applyToGrid(GridView* grid)
{
    m_grid = grid;
    build();
}

void GridFactory::addItem(const QString& name, const QString& caption, const QString& editClass, bool canEdit,
                          ushort dataType)
{
    m_columns->add(newColumnDescription(name, caption, editClass, canEdit, dataType));
}

// ---------------------------------------------------------------------------------------------------------

void GridFactoryRegistry::registerFactory(GridFactoryClass factoryClass)
{
    if (factoryClass)
        m_classes.insert(registryKey(factoryClass), factoryClass);
}

void GridFactoryRegistry::unregisterFactory(GridFactoryClass factoryClass) noexcept
{
    // Building the key allocates and may throw, which noexcept would turn into the end of the
    // program.
    try {
        if (factoryClass)
            m_classes.remove(registryKey(factoryClass));
    } catch (...) {
        // Unregistering happens at shutdown; nothing there may fail.
    }
}

GridFactoryClass GridFactoryRegistry::findFactory(GridFactoryClass factoryClass) const
{
    if (!factoryClass)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString()), QStringLiteral("EClassNotFound"));
    return findFactory(QString::fromLatin1(factoryClass->className()));
}

GridFactoryClass GridFactoryRegistry::findFactory(const QString& className) const
{
    const auto found = m_classes.constFind(className.toLower());
    if (found == m_classes.constEnd())
        throw KivoException(QStringLiteral("Class %1 not found").arg(className), QStringLiteral("EClassNotFound"));
    return found.value();
}

bool GridFactoryRegistry::isRegistered(GridFactoryClass factoryClass) const
{
    return factoryClass && m_classes.contains(registryKey(factoryClass));
}

void GridFactoryRegistry::applyFactory(GridView* grid, GridFactoryClass factoryClass) const
{
    const GridFactoryClass found = findFactory(factoryClass);
    // newInstance() gives null unless the class has a Q_INVOKABLE constructor without arguments;
    // the cast below then gives null too, so one test covers that and a class that is no
    // GridFactory.
    std::unique_ptr<QObject> instance(found->newInstance());
    auto* factory = qobject_cast<GridFactory*>(instance.get());
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(found->className())),
                            QStringLiteral("EClassNotFound"));
    factory->applyToGrid(grid);
}

GridFactoryRegistry& gridFactoryRegistry()
{
    // Never freed: units unregister from it while static objects go away.
    static auto* list = new GridFactoryRegistry();
    return *list;
}

// ---------------------------------------------------------------------------------------------------------

QString columnWidthSection(const GridView& grid)
{
    const QString owner = grid.owner() ? grid.owner()->objectName() : QString();
    // The names are joined without a separator: the page's own grid gets "fmeBaseNxGridnxGrid".
    // Renaming either object leads to a different section, so widths saved earlier are no longer
    // found.
    return owner + grid.objectName();
}

void loadColumnWidths(GridView& grid, IAppConfig& config)
{
    const int gridWidth = grid.width();
    // Before layout there is no width to take fractions of, and the columns would all become 0
    // wide.
    if (gridWidth <= 0)
        return;
    const QString section = columnWidthSection(grid);
    for (int col = 0; col < grid.columnCount(); ++col) {
        const QString text = config.readValue(section, grid.column(col).name).toString();
        const float ratio = static_cast<float>(kivo::textToDouble(text, kivo::ini::DefaultColumnFraction));
        // A stored 0.25 on a grid 800 wide gives 200; fractions of a pixel are cut off.
        grid.setColumnWidth(col, static_cast<int>(ratio * static_cast<float>(gridWidth)));
    }
}

void loadColumnWidths(GridView& grid)
{
    loadColumnWidths(grid, appConfig());
}

void saveColumnWidths(GridView& grid, IAppConfig& config)
{
    // A grid never laid out has no width to measure against; a division by it would store infinities.
    const int gridWidth = grid.width();
    if (gridWidth <= 0)
        return;
    const QString section = columnWidthSection(grid);
    for (int col = 0; col < grid.columnCount(); ++col) {
        // The inverse of loading: 200 of 800 is stored as 0.25, so the proportions survive a
        // different window size.
        const double ratio = static_cast<double>(grid.columnWidth(col)) / static_cast<double>(gridWidth);
        config.writeValue(section, grid.column(col).name, ratio);
    }
    config.updateFile();
}

void saveColumnWidths(GridView& grid)
{
    saveColumnWidths(grid, appConfig());
}

void seedColumnWidths(GridView& grid, IAppConfig* config, const QList<double>& ratios)
{
    if (!config || grid.columnCount() == 0)
        return;
    const QString section = columnWidthSection(grid);
    for (int col = 0; col < grid.columnCount(); ++col) {
        // One stored width is enough to stop: seeding must not overwrite what was saved.
        if (!config->readValue(section, grid.column(col).name).toString().isEmpty())
            return;
    }
    // Columns beyond the list stay unset, and loading falls back to the default fraction for them;
    // surplus ratios are ignored. updateFile() is not called here.
    for (int col = 0; col < grid.columnCount() && col < ratios.size(); ++col)
        config->writeValue(section, grid.column(col).name, ratios.at(col));
}

// ---------------------------------------------------------------------------------------------------------

GridPage::GridPage(QWidget* parent, IAppConfig* config)
    : QFrame(parent)
    , m_config(config)
{
    setObjectName(QStringLiteral("fmeBaseNxGrid"));
    m_grid = new GridView(this, this);
    m_grid->setObjectName(QStringLiteral("nxGrid"));
    m_grid->setRowSize(18);
    // A layout may give the grid its width after the frame's own resize (when the frame is first shown): the
    // fractions are applied again then, or the columns would keep the widths of a grid not yet laid out.
    connect(m_grid, &GridView::widthChanged, this, [this] {
        // Looked up at each signal, since the application's configuration may be set after the
        // page is built.
        if (IAppConfig* cfg = this->config())
            loadColumnWidths(*m_grid, *cfg);
    });
}

GridPage::~GridPage()
{
    // Must run in this body: the child grids still exist here, and QWidget's destructor deletes
    // them afterwards.
    saveDirectGrids();
}

IAppConfig* GridPage::config() const
{
    // A configuration given to the constructor wins over the application's; a null result means
    // widths are neither loaded nor saved.
    if (m_config)
        return m_config;
    return kivo::hasAppConfig() ? &appConfig() : nullptr;
}

void GridPage::frameResize()
{
    if (IAppConfig* cfg = config()) {
        for (GridView* grid : directGrids())
            loadColumnWidths(*grid, *cfg);
    }
    update();
}

void GridPage::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    frameResize();
}

QList<GridView*> GridPage::directGrids() const
{
    // Grids nested in other child widgets are left out.
    return findChildren<GridView*>(QString(), Qt::FindDirectChildrenOnly);
}

void GridPage::saveDirectGrids()
{
    if (m_saved)
        return;
    // Set before the work, so only the first call saves, even if it finds no configuration or
    // fails.
    m_saved = true;
    IAppConfig* cfg = config();
    if (!cfg)
        return;
    // Reached from the destructor, where an escaping exception would end the program.
    try {
        for (GridView* grid : directGrids())
            saveColumnWidths(*grid, *cfg);
    } catch (const std::exception& e) {
        // A frame going away cannot report; the widths are simply not kept.
        qWarning() << "column widths not saved:" << e.what();
    }
}
