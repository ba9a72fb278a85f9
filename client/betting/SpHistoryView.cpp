#include "SpHistoryView.h"

#include "AppConfig.h"
#include "BaseDialog.h"
#include "BetSlipPage.h"
#include "Game.h"
#include "MatchList.h"
#include "SelectionMatrix.h"
#include "SpChartWindow.h"
#include "SpHistoryStore.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPolygonF>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace {

// The least swing the sparkline's height stands for, so that a move of a few hundredths does not fill the cell.
constexpr double MinSwing = 0.03;
constexpr qsizetype SmoothLinesUpTo = 9;

} // namespace

SpHistoryView::SpHistoryView(BetSlipPage& slip, SpHistoryStore& store)
    : QObject(&slip)
    , m_slip(slip)
    , m_store(store)
{
    GridView& grid = *slip.m_grid;
    m_column
        = addColumn(grid, ColumnName, ColumnDataType::String, false, QStringLiteral("TNxTextColumn"), ColumnCaption);
    grid.column(m_column).customDraw = true;
    grid.setColumnWidth(m_column, columnWidth);
    seedColumnWidth();

    m_showChartAction = new QAction(QStringLiteral("查看SP走势"), this);
    m_showChartAction->setObjectName(QStringLiteral("actShowSpChart"));
    connect(m_showChartAction, &QAction::triggered, this, [this] { openChart(m_menuRow); });
    m_menu = new QMenu(&slip);
    m_menu->setObjectName(QStringLiteral("SpHistoryMenu"));
    m_menu->addAction(m_showChartAction);

    // Options and the analysis link keep their clicks; a double click anywhere else opens the chart.
    connect(&grid, &GridView::cellDoubleClicked, this, [this](int col, int row) {
        if (!keepsItsClicks(col))
            openChart(row);
    });
    // The frozen columns are a view of their own over the grid.
    const QList<QTableView*> views = {&grid, grid.findChild<QTableView*>(QString(), Qt::FindDirectChildrenOnly)};
    for (QTableView* view : views) {
        if (!view)
            continue;
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            const int row = view->indexAt(pos).row();
            if (QMenu* menu = contextMenu(row))
                menu->popup(view->viewport()->mapToGlobal(pos));
        });
    }
}

SpHistoryView::~SpHistoryView()
{
    delete m_chart.data();
}

void SpHistoryView::seedColumnWidth()
{
    // Widths stored before the column existed leave it without one; it gets its own share, not the 0.4 of a
    // missing width. A row that fitted the grid keeps fitting: the option columns give up the room.
    IAppConfig* config = m_slip.config();
    if (!config)
        return;
    GridView& grid = *m_slip.m_grid;
    const QString section = columnWidthSection(grid);
    if (!config->readValue(section, ColumnName).toString().isEmpty())
        return;
    config->writeValue(section, ColumnName, ColumnRatio);
    double used = 0;
    double options = 0;
    QHash<int, double> optionRatios;
    for (int col = 0; col < grid.columnCount(); ++col) {
        bool ok = false;
        const double ratio = config->readValue(section, grid.column(col).name).toString().toDouble(&ok);
        if (!ok || col == m_column)
            continue;
        used += ratio;
        if (col >= BetSlipPage::FirstOptionColumn
            && col < BetSlipPage::FirstOptionColumn + m_slip.lotto()->optionCount()) {
            optionRatios.insert(col, ratio);
            options += ratio;
        }
    }
    const double need = used + ColumnRatio - FittingRow;
    if (used > FittingRow || need <= 0 || options <= need)
        return;
    for (auto it = optionRatios.cbegin(); it != optionRatios.cend(); ++it)
        config->writeValue(section, grid.column(it.key()).name, it.value() * (options - need) / options);
}

bool SpHistoryView::keepsItsClicks(int col) const
{
    const int options = m_slip.lotto()->optionCount();
    return col >= BetSlipPage::FirstOptionColumn && col <= BetSlipPage::FirstOptionColumn + options;
}

int SpHistoryView::scheduleIndex(int row) const
{
    const MatchTrendList& schedule = m_slip.schedule();
    return row >= 0 && row < schedule.count() && row < m_slip.m_grid->rowCount() ? row : -1;
}

void SpHistoryView::scheduleShown()
{
    m_store.recordSchedule(m_slip.lotto()->lottoID(), m_slip.schedule());
    refreshChart();
}

bool SpHistoryView::drawCell(QPainter& painter, const QRect& rect, int col, int row)
{
    if (col != m_column)
        return false;
    const int index = scheduleIndex(row);
    if (index < 0)
        return true;
    const MatchTrendList& schedule = m_slip.schedule();
    const MatchTrendRow* match = schedule.stateItem(index);
    const SpMatchHistory& history = m_store.matchHistory(m_slip.lotto()->lottoID(), schedule.m_issue, match->FID);
    const QRect area = rect.adjusted(2, 2, -2, -2);
    if (area.width() <= 2 || area.height() <= 2 || history.isEmpty())
        return true;
    Cached& cached = m_cache[match->FID];
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (cached.pixmap.isNull() || cached.revision != history.revision || cached.size != area.size()
        || cached.trends != match->spState() || !qFuzzyCompare(cached.pixmap.devicePixelRatio(), dpr)) {
        // The baseline's values are the middle line: a line ends above it exactly when its column shows red.
        QList<double> reference;
        const MatchList& baseline = m_slip.baseline();
        for (int i = 0; i < baseline.count(); ++i) {
            if (baseline.items(i)->FID == match->FID) {
                for (const float v : baseline.items(i)->betSP())
                    reference << static_cast<double>(v);
                break;
            }
        }
        // Each option in its chart colour: the trend is the grid's to show, and 25 scores in red, green and
        // black cannot be told apart.
        QList<QColor> colors;
        for (qsizetype option = 0; option < history.options.size(); ++option)
            colors << SpChartWindow::optionColor(static_cast<int>(option));
        cached.pixmap = drawSparkline(history, reference, colors, area.size(), dpr);
        cached.revision = history.revision;
        cached.size = area.size();
        cached.trends = match->spState();
    }
    painter.drawPixmap(area.topLeft(), cached.pixmap);
    return true;
}

QPixmap SpHistoryView::drawSparkline(const SpMatchHistory& history, const QList<double>& reference,
                                     const QList<QColor>& colors, const QSize& size, qreal dpr)
{
    QPixmap pixmap(size * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    if (history.isEmpty() || size.width() < 3 || size.height() < 3)
        return pixmap;
    QPainter p(&pixmap);
    const qint64 first = history.firstMs();
    const qint64 last = history.lastMs();
    const double width = size.width() - 3;
    const double middle = (size.height() - 1) / 2.0;
    // Each option's move as the logarithm of its ratio to the reference, on one scale for all options.
    const auto referenceOf = [&](qsizetype option) {
        const double r = reference.value(option, 0.0);
        return r > 0 ? r : history.options.at(option).first().sp;
    };
    double swing = std::log1p(MinSwing);
    for (qsizetype option = 0; option < history.options.size(); ++option) {
        for (const SpPoint& point : history.options.at(option)) {
            if (point.sp > 0)
                swing = std::max(swing, std::abs(std::log(point.sp / referenceOf(option))));
        }
    }
    const auto xOf = [&](qint64 ms) {
        return last > first ? 1 + width * static_cast<double>(ms - first) / static_cast<double>(last - first)
                            : 1 + width;
    };
    const auto yOf
        = [&](double sp, double ref) { return middle - (sp > 0 ? std::log(sp / ref) : 0.0) / swing * (middle - 1); };
    p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DotLine));
    p.drawLine(QPointF(0, middle), QPointF(size.width(), middle));
    // Options that never left their reference are one black line on the middle, drawn once and first: of the 25
    // scores of a match most stand still, and a tiny cell gains nothing from 25 strokes on the same pixels. The
    // options that moved are drawn over it, each in its own colour.
    QPolygonF line;
    for (const bool stillPass : {true, false}) {
        for (qsizetype option = 0; option < history.options.size(); ++option) {
            const QList<SpPoint>& points = history.options.at(option);
            if (points.isEmpty())
                continue;
            const double ref = referenceOf(option);
            const bool still = std::all_of(points.cbegin(), points.cend(),
                                           [ref](const SpPoint& pt) { return std::abs(pt.sp - ref) < 0.001; });
            if (still != stillPass)
                continue;
            const QColor color = still ? QColor(Qt::black) : colors.value(option, QColor(Qt::black));
            line.clear();
            for (const SpPoint& point : points)
                line << QPointF(xOf(point.seenAtMs), yOf(point.sp, ref));
            // The last value holds until now.
            line << QPointF(1 + width, line.last().y());
            // Smooth lines only while they are few: a full score game would spend a refresh's worth of time on them.
            p.setRenderHint(QPainter::Antialiasing, !still && history.options.size() <= SmoothLinesUpTo);
            p.setPen(QPen(color, 1.2));
            p.drawPolyline(line);
            // Where the line ends, a dot: a match seen once shows its points.
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawEllipse(line.last(), 1.5, 1.5);
            if (still)
                break;
        }
    }
    return pixmap;
}

SpChartContent SpHistoryView::contentOf(int index)
{
    const MatchTrendList& schedule = m_slip.schedule();
    const MatchRow* match = schedule.items(index);
    const Game* lotto = m_slip.lotto();
    SpChartContent content;
    content.title = QStringLiteral("SP走势 - %1 第%2期 第%3场 %4 VS %5")
                        .arg(lotto->lottoName(), schedule.m_issue)
                        .arg(match->FID)
                        .arg(match->m_hostTeam, match->m_visitTeam);
    content.optionTitles = lotto->titleList();
    const int matrixRow = match->FID - 1;
    if (matrixRow >= 0 && matrixRow < m_slip.logic().rowCount()) {
        for (int option = 0; option < lotto->optionCount(); ++option) {
            if (m_slip.logic().getSelection(matrixRow, option) == 1)
                content.chosen << option;
        }
    }
    content.history = m_store.matchHistory(lotto->lottoID(), schedule.m_issue, match->FID);
    return content;
}

SpChartContent SpHistoryView::chartContent(int row)
{
    const int index = scheduleIndex(row);
    return index < 0 ? SpChartContent() : contentOf(index);
}

SpChartWindow* SpHistoryView::openChart(int row)
{
    const int index = scheduleIndex(row);
    if (index < 0)
        return nullptr;
    const bool created = !m_chart;
    if (created) {
        m_chart = new SpChartWindow(m_slip.window());
        m_chart->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_chartMatch = m_slip.schedule().items(index)->FID;
    m_chart->setContent(contentOf(index));
    if (created) {
        // Over the middle of the main window, and wholly on its screen.
        QWidget* owner = m_slip.window();
        QRect frame = m_chart->frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        m_chart->move(frame.topLeft());
        kivo::fitOnScreen(m_chart, owner->screen());
    }
    m_chart->show();
    m_chart->raise();
    m_chart->activateWindow();
    return m_chart;
}

void SpHistoryView::refreshChart()
{
    if (!m_chart || !m_chart->isVisible())
        return;
    const MatchTrendList& schedule = m_slip.schedule();
    for (int i = 0; i < schedule.count(); ++i) {
        if (schedule.items(i)->FID == m_chartMatch) {
            m_chart->setContent(contentOf(i));
            return;
        }
    }
}

QMenu* SpHistoryView::contextMenu(int row)
{
    if (scheduleIndex(row) < 0)
        return nullptr;
    m_menuRow = row;
    return m_menu;
}

SpChartWindow* SpHistoryView::chartWindow() const
{
    return m_chart;
}
