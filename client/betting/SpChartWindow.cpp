#include "SpChartWindow.h"

#include "BetSlipPage.h"

#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace {

// Line colours of the options; red and green are kept for the moves.
QColor optionColor(int option)
{
    static const QList<QColor> colors {QColor(0x1f, 0x4e, 0xb4), QColor(0xe6, 0x8a, 0x00), QColor(0x6a, 0x3d, 0x9a),
                                       QColor(0x00, 0x99, 0xa8), QColor(0x8c, 0x56, 0x4b), QColor(0xd6, 0x3c, 0x9b),
                                       QColor(0x55, 0x55, 0x55), QColor(0x9a, 0x9a, 0x00), QColor(0x2f, 0x8f, 0xd8),
                                       QColor(0xb1, 0x5c, 0x28)};
    return colors.at(option % colors.size());
}

constexpr qint64 MinuteMs = 60 * 1000;

} // namespace

SpChartWindow::SpChartWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("SpChartWindow"));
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
    m_hover = new QLabel(this);
    m_hover->setObjectName(QStringLiteral("lblHover"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_view, 1);
    layout->addWidget(m_hover);
    resize(760, 560);
}

SpChartWindow::~SpChartWindow() = default;

void SpChartWindow::setContent(const SpChartContent& content)
{
    m_content = content;
    setWindowTitle(content.title);
    m_chart->removeAllSeries();
    m_series.clear();
    const SpMatchHistory& history = content.history;
    qint64 first = history.firstMs();
    qint64 last = history.lastMs();
    double low = 0;
    double high = 0;
    bool any = false;
    const auto optionCount = std::max(history.options.size(), content.optionTitles.size());
    qsizetype mostPoints = 0;
    for (const QList<SpPoint>& points : history.options)
        mostPoints = std::max(mostPoints, points.size());
    // Points stay apart on a busy day; a game of many options lists them down the side, where all their titles fit.
    const qreal markerSize = mostPoints > 40 ? 4 : 7;
    const bool manyOptions = optionCount > 9;
    m_chart->legend()->setAlignment(manyOptions ? Qt::AlignRight : Qt::AlignBottom);
    QFont legendFont = font();
    if (manyOptions)
        legendFont.setPointSizeF(legendFont.pointSizeF() * 0.85);
    m_chart->legend()->setFont(legendFont);
    for (qsizetype option = 0; option < optionCount; ++option) {
        auto* series = new QLineSeries;
        series->setName(content.optionTitles.value(option, QString::number(option + 1)));
        const QColor color = optionColor(static_cast<int>(option));
        QPen pen(color);
        pen.setWidthF(1.6);
        series->setPen(pen);
        series->setPointsVisible(true);
        series->setMarkerSize(markerSize);
        const QList<SpPoint> points = history.options.value(option);
        for (qsizetype i = 0; i < points.size(); ++i) {
            const SpPoint& p = points.at(i);
            series->append(static_cast<qreal>(p.seenAtMs), p.sp);
            low = any ? std::min(low, p.sp) : p.sp;
            high = any ? std::max(high, p.sp) : p.sp;
            any = true;
        }
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(m_spAxis);
        // Each value after the first is marked by its move.
        for (qsizetype i = 1; i < points.size(); ++i) {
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
        connect(series, &QXYSeries::hovered, this,
                [this, index](const QPointF& point, bool state) { showHover(index, point, state); });
        m_series.append(series);
    }
    for (QLegendMarker* marker : m_chart->legend()->markers()) {
        connect(marker, &QLegendMarker::clicked, this, [marker] {
            marker->series()->setVisible(!marker->series()->isVisible());
            marker->setVisible(true);
            marker->setLabelBrush(marker->series()->isVisible() ? QBrush(Qt::black) : QBrush(Qt::gray));
        });
    }
    // One moment (or none) still spans an hour around it, so that its points stand in the middle.
    if (first == last) {
        const qint64 at = first != 0 ? first : QDateTime::currentMSecsSinceEpoch();
        first = at - 30 * MinuteMs;
        last = at + 30 * MinuteMs;
    }
    const qint64 pad = std::max<qint64>((last - first) / 20, MinuteMs);
    const QDateTime from = QDateTime::fromMSecsSinceEpoch(first - pad);
    const QDateTime to = QDateTime::fromMSecsSinceEpoch(last + pad);
    m_timeAxis->setRange(from, to);
    m_timeAxis->setFormat(from.date() == to.date() ? QStringLiteral("HH:mm") : QStringLiteral("MM-dd HH:mm"));
    m_timeAxis->setTickCount(7);
    if (!any) {
        low = 1;
        high = 2;
    }
    const double margin = std::max((high - low) * 0.08, std::max(high * 0.02, 0.05));
    m_spAxis->setRange(std::max(0.0, low - margin), high + margin);
    m_hover->setText(QStringLiteral("将鼠标移到点上查看SP值"));
}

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
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The nearest recorded value of the option to the place hovered.
    const QList<SpPoint> points = m_content.history.options.value(option);
    int nearest = -1;
    double best = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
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
