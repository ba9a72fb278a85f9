/*
 * Plots the recorded SP values of a match over time, one line per option, with a list or a
 * clickable legend to choose the lines. setContent rebuilds the lines from the new content and
 * ends by fitting both axes. The shown flags, the lines and the history are all indexed by option
 * number, and a click in the legend or the list updates flag and line together before the axes are
 * fitted again. Hovering goes back from a place on a line to the nearest recorded value and shows
 * it in a label and a tooltip.
 */
#include "SpChartWindow.h"

#include "BetSlipPage.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

constexpr qint64 MinuteMs = 60 * 1000;

// The least round step of at least raw: 1, 2 or 5 times a power of ten.
double roundStep(double raw)
{
    // raw must be above 0 for the logarithm. For 0.034 the power is 0.01, and 0.01 and 0.02 are
    // too small, so the step is 0.05.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0}) {
        if (m * power >= raw)
            return m * power;
    }
    // Reached when raw lies above five times the power: 0.07 gives 0.1.
    return 10 * power;
}

} // namespace

// The 25 colours repeat from the start, so option 27 gets the colour of option 2. The option must
// not be negative.
QColor SpChartWindow::optionColor(int option)
{
    static const QList<QColor> colors {
        QColor(0x1f, 0x4e, 0xb4), QColor(0xe6, 0x8a, 0x00), QColor(0x6a, 0x3d, 0x9a), QColor(0x00, 0x99, 0xa8),
        QColor(0x8c, 0x56, 0x4b), QColor(0xd6, 0x3c, 0x9b), QColor(0x55, 0x55, 0x55), QColor(0x9a, 0x9a, 0x00),
        QColor(0x2f, 0x8f, 0xd8), QColor(0xb1, 0x5c, 0x28), QColor(0x00, 0x00, 0x00), QColor(0xc2, 0xb2, 0x80),
        QColor(0xaa, 0x00, 0xff), QColor(0x1d, 0xe9, 0xb6), QColor(0xff, 0x00, 0xff), QColor(0x80, 0x80, 0xff),
        QColor(0x00, 0x4d, 0x40), QColor(0x84, 0x84, 0x82), QColor(0x7c, 0xb3, 0x42), QColor(0xff, 0x7f, 0x50),
        QColor(0xc5, 0x11, 0x62), QColor(0x88, 0x2d, 0x17), QColor(0xe6, 0x8f, 0xac), QColor(0xbc, 0xbd, 0x22),
        QColor(0x00, 0xb8, 0xd4)};
    return colors.at(option % colors.size());
}

SpChartWindow::SpChartWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SpChartWindow"));
    // Closing hides the window and keeps its content and the choice of lines for the next time it
    // is shown.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_chart = new QChart;
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_timeAxis = new QDateTimeAxis;
    m_timeAxis->setTitleText(QStringLiteral("时间"));
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_spAxis = new QValueAxis;
    m_spAxis->setTitleText(QStringLiteral("SP"));
    m_spAxis->setLabelFormat(QStringLiteral("%.2f"));
    m_chart->addAxis(m_spAxis, Qt::AlignLeft);
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("chartView"));
    m_view->setRenderHint(QPainter::Antialiasing);
    // The move markers reach past what the series report as their bounds: a partial repaint after the axes change
    // would leave half markers behind.
    m_view->setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
    m_optionList = new QListWidget(this);
    m_optionList->setObjectName(QStringLiteral("lstOptions"));
    m_optionList->setToolTip(QStringLiteral("勾选要显示的选项"));
    m_optionList->setUniformItemSizes(true);
    m_optionList->hide();
    connect(m_optionList, &QListWidget::itemChanged, this, &SpChartWindow::onOptionItemChanged);
    m_hover = new QLabel(this);
    m_hover->setObjectName(QStringLiteral("lblHover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* row = new QHBoxLayout;
    row->addWidget(m_view, 1);
    row->addWidget(m_optionList);
    layout->addLayout(row, 1);
    layout->addWidget(m_hover);
    resize(760, 560);
}

SpChartWindow::~SpChartWindow() = default;

// Replaces everything drawn. The order matters: the shown flags are settled before the lines are
// made, and the lines exist before the legend markers are connected, the list is filled and the
// axes are fitted.
void SpChartWindow::setContent(const SpChartContent& content)
{
    // Compared before m_content is overwritten. New values under the same title keep the user's
    // choice of lines, as long as the number of options stays the same.
    const bool sameMatch = content.title == m_content.title;
    m_content = content;
    setWindowTitle(content.title);
    m_chart->setTitle(content.title);
    // This deletes the line objects, so the pointers in m_series must go with them.
    m_chart->removeAllSeries();
    m_series.clear();
    const SpMatchHistory& history = content.history;
    // Titles and recorded values may differ in number. An option with a title but no values still
    // gets its flag and an empty line, so the indexes agree everywhere.
    const auto optionCount = std::max(history.options.size(), content.optionTitles.size());
    const bool many = optionCount > LegendOptions;
    if (!sameMatch || m_shown.size() != optionCount) {
        m_shown = QList<bool>(optionCount, !many);
        if (many) {
            // The chosen ones, then the likeliest (the lowest last value) until a few are shown.
            QList<QPair<double, int>> likeliest;
            for (qsizetype option = 0; option < optionCount; ++option) {
                const QList<SpPoint> points = history.options.value(option);
                if (content.chosen.contains(static_cast<int>(option)))
                    m_shown[option] = true;
                else if (!points.isEmpty())
                    likeliest.append({points.constLast().sp, static_cast<int>(option)});
            }
            // Pairs sort by value first and by option number where values are equal.
            std::sort(likeliest.begin(), likeliest.end());
            // The chosen options count towards the limit but are not cut by it: if they already
            // reach it, nothing is added.
            qsizetype shown = std::count(m_shown.cbegin(), m_shown.cend(), true);
            for (const auto& [sp, option] : std::as_const(likeliest)) {
                if (shown >= ShownAtStart)
                    break;
                m_shown[option] = true;
                ++shown;
            }
        }
    }
    qsizetype mostPoints = 0;
    for (const QList<SpPoint>& points : history.options)
        mostPoints = std::max(mostPoints, points.size());
    // Points stay apart on a busy day.
    const qreal markerSize = mostPoints > 40 ? 4 : 7;
    m_chart->legend()->setVisible(!many);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    for (qsizetype option = 0; option < optionCount; ++option) {
        auto* series = new QLineSeries;
        series->setName(content.optionTitles.value(option, QString::number(option + 1)));
        QPen pen(optionColor(static_cast<int>(option)));
        pen.setWidthF(1.6);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setMarkerSize(markerSize);
        const QList<SpPoint> points = history.options.value(option);
        for (const SpPoint& p : points)
            series->append(static_cast<qreal>(p.seenAtMs), p.sp);
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_spAxis);
        series->setVisible(m_shown.at(option));
        // Each value after the first is marked by its move.
        for (qsizetype i = 1; i < points.size(); ++i) {
            // The index in the history is also the index in the line, as the points were appended
            // in the same order. With 1.85, 1.85, 1.90 the second point stays plain and the third
            // is marked as risen.
            const double before = points.at(i - 1).sp;
            const double now = points.at(i).sp;
            if (now == before)
                continue;
            series->setPointConfiguration(
                static_cast<int>(i),
                {{QXYSeries::PointConfiguration::Color, now > before ? BetSlipPage::roseColor : BetSlipPage::fellColor},
                 {QXYSeries::PointConfiguration::Size, markerSize + 2}});
        }
        const int index = static_cast<int>(option);
        // The option number is captured by value, and the connection ends with the line when the
        // next content removes it.
        connect(series, &QXYSeries::hovered, this,
                [this, index](const QPointF& point, bool state) { showHover(index, point, state); });
        m_series.append(series);
    }
    for (QLegendMarker* marker : m_chart->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [this, marker] {
            QAbstractSeries* series = marker->series();
            series->setVisible(!series->isVisible());
            // Hiding a line hides its legend marker too; the marker is shown again so that a
            // second click can bring the line back.
            marker->setVisible(true);
            marker->setLabelBrush(series->isVisible() ? QBrush(Qt::black) : QBrush(Qt::gray));
            const auto option = m_series.indexOf(static_cast<QLineSeries*>(series));
            if (option >= 0)
                m_shown[option] = series->isVisible();
            fitAxes();
        });
    }
    m_optionList->setVisible(many);
    if (many)
        fillOptionList();
    fitAxes();
    m_hover->setText(QStringLiteral("将鼠标移到点上查看SP值"));
}

void SpChartWindow::fillOptionList()
{
    // Adding items and setting their check states would otherwise emit itemChanged and run the
    // handler, with its axis fitting, while the list is half filled.
    const QSignalBlocker block(m_optionList);
    m_optionList->clear();
    // Chosen options come first, the rest follow by number: with 4 and 1 chosen out of six the
    // order is 4, 1, 0, 2, 3, 5.
    QList<int> order = m_content.chosen;
    for (int option = 0; option < m_series.size(); ++option) {
        if (!order.contains(option))
            order << option;
    }
    QFontMetrics metrics(m_optionList->font());
    int widest = 0;
    for (const int option : std::as_const(order)) {
        // The chosen numbers come from the content and may lie outside the lines there are.
        if (option < 0 || option >= m_series.size())
            continue;
        QPixmap swatch(12, 12);
        swatch.fill(optionColor(option));
        const bool chosen = m_content.chosen.contains(option);
        const QString text = m_series.at(option)->name() + (chosen ? QStringLiteral(" (已选)") : QString());
        auto* item = new QListWidgetItem(QIcon(swatch), text, m_optionList);
        // A row's position differs from its option number because of that order, so the number
        // travels with the item.
        item->setData(Qt::UserRole, option);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_shown.value(option) ? Qt::Checked : Qt::Unchecked);
        widest = std::max(widest, metrics.horizontalAdvance(text));
    }
    // Every title whole beside its box and colour, and room for a scroll bar on a small screen.
    m_optionList->setFixedWidth(widest + 60 + m_optionList->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
}

void SpChartWindow::onOptionItemChanged(QListWidgetItem* item)
{
    const int option = item->data(Qt::UserRole).toInt();
    if (option < 0 || option >= m_series.size())
        return;
    const bool shown = item->checkState() == Qt::Checked;
    m_shown[option] = shown;
    m_series.at(option)->setVisible(shown);
    fitAxes();
}

// The time axis follows the history whatever is shown, so it stays put when lines are switched on
// or off; the value axis follows the shown lines.
void SpChartWindow::fitAxes()
{
    const SpMatchHistory& history = m_content.history;
    qint64 first = history.firstMs();
    qint64 last = history.lastMs();
    // One moment (or none) spans an hour around it, so that its points stand in the middle, under the middle tick.
    if (first == last) {
        // A first moment of 0 stands for no records, and the hour is then centred on the current
        // time.
        const qint64 at = first != 0 ? first : QDateTime::currentMSecsSinceEpoch();
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(at - 30 * MinuteMs);
        const QDateTime end = QDateTime::fromMSecsSinceEpoch(at + 30 * MinuteMs);
        m_timeAxis->setRange(start, end);
        // The date joins the labels once the range crosses midnight, as with 23:15 to 00:15.
        m_timeAxis->setFormat(start.date() == end.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
        m_timeAxis->setTickCount(3);
    } else {
        fitTimeAxis(first, last);
    }
    fitValueAxis();
}

void SpChartWindow::fitTimeAxis(qint64 first, qint64 last)
{
    // Ticks on whole minutes: a round step of minutes that gives at most six intervals.
    static const QList<qint64> steps {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440};
    // The day step stays if none of the steps passes the test below, as with a span of five days
    // or more; the axis then has more intervals.
    qint64 step = steps.constLast() * MinuteMs;
    for (const qint64 minutes : steps) {
        const qint64 ms = minutes * MinuteMs;
        // The 2 covers the rounding outwards at both ends. For 50 minutes a step of 10 gives 5 + 2
        // = 7, too many, and 15 gives 3 + 2 = 5.
        if ((last - first) / ms + 2 <= 6) {
            step = ms;
            break;
        }
    }
    // Whole steps of local time.
    const qint64 offset = QDateTime::fromMSecsSinceEpoch(first).offsetFromUtc() * qint64(1000);
    // Both ends are pushed strictly past the data, so no point sits on the edge. With a step of 15
    // minutes, 10:07 to 10:57 becomes 10:00 to 11:00, and a first point at exactly 10:00 starts
    // the axis at 9:45.
    const qint64 from = ((first + offset - 1) / step) * step - offset;
    const qint64 to = ((last + offset) / step + 1) * step - offset;
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(from);
    const QDateTime end = QDateTime::fromMSecsSinceEpoch(to);
    m_timeAxis->setRange(start, end);
    m_timeAxis->setFormat(start.date() == end.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
    m_timeAxis->setTickCount(static_cast<int>((to - from) / step) + 1);
}

void SpChartWindow::fitValueAxis()
{
    const SpMatchHistory& history = m_content.history;
    double low = 0;
    double high = 0;
    bool any = false;
    for (qsizetype option = 0; option < history.options.size(); ++option) {
        if (!m_shown.value(option))
            continue;
        for (const SpPoint& p : history.options.at(option)) {
            // The first value met seeds both ends, so the initial zeros never enter the range.
            low = any ? std::min(low, p.sp) : p.sp;
            high = any ? std::max(high, p.sp) : p.sp;
            any = true;
        }
    }
    if (!any) {
        low = 1;
        high = 2;
    }
    // Round numbers a little beyond the values, about five of them.
    const double margin = std::max((high - low) * 0.08, std::max(high * 0.02, 0.05));
    const double lowest = std::max(0.0, low - margin);
    const double highest = high + margin;
    const double tick = roundStep((highest - lowest) / 5);
    const double bottom = std::floor(lowest / tick) * tick;
    const double top = std::ceil(highest / tick) * tick;
    m_spAxis->setRange(bottom, top);
    // Rounded rather than cut off, since the division may give 4.9999 where 5 is meant; five
    // intervals need six ticks.
    m_spAxis->setTickCount(static_cast<int>(std::lround((top - bottom) / tick)) + 1);
    // Just enough decimals to tell neighbouring ticks apart: none for a step of 2, one for 0.5,
    // two for 0.05.
    m_spAxis->setLabelFormat(tick >= 1 ? QStringLiteral("%.0f")
                                       : (tick >= 0.1 ? QStringLiteral("%.1f") : QStringLiteral("%.2f")));
}

// Returns an empty text for an index outside the option's values, including the -1 that showHover
// passes when there are none.
QString SpChartWindow::pointText(int option, int index) const
{
    const QList<SpPoint> points = m_content.history.options.value(option);
    if (index < 0 || index >= points.size())
        return QString();
    const SpPoint& p = points.at(index);
    return QStringLiteral("%1  %2  SP %3")
        .arg(m_content.optionTitles.value(option, QString::number(option + 1)),
             QDateTime::fromMSecsSinceEpoch(p.seenAtMs).toString(QStringLiteral("MM-dd HH:mm:ss")),
             QString::asprintf("%.2f", p.sp));
}

QString SpChartWindow::hoverText() const
{
    return m_hover->text();
}

void SpChartWindow::showHover(int option, const QPointF& point, bool state)
{
    // Leaving a line hides the tooltip, while the label keeps the last value read.
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The nearest recorded value of the option to the place hovered.
    const QList<SpPoint> points = m_content.history.options.value(option);
    int nearest = -1;
    double best = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        // Distance is measured along time alone, in milliseconds. Between records at 10:00 and
        // 10:20, hovering at 10:12 picks 10:20; on a tie the earlier entry stays.
        const double distance = std::abs(static_cast<double>(points.at(i).seenAtMs) - point.x());
        if (nearest < 0 || distance < best) {
            nearest = static_cast<int>(i);
            best = distance;
        }
    }
    const QString text = pointText(option, nearest);
    m_hover->setText(text);
    QToolTip::showText(QCursor::pos(), text, m_view);
}
