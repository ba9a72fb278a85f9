#pragma once

#include "SpHistoryStore.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QChart;
class QChartView;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

// What a chart shows of one match: its captions and the recorded SP values of each option.
struct SpChartContent
{
    QString title; // the window's title
    QStringList optionTitles; // in the game's option order
    SpMatchHistory history;
};

// A match's SP values over time in a window of their own: one line per option in the game's option order, each
// recorded value a point coloured by its move (red when it rose, green when it fell), the time axis in local
// time, a point's value shown on hover. A legend entry hides or shows its option.
class SpChartWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpChartWindow)

public:
    explicit SpChartWindow(QWidget* parent = nullptr);
    ~SpChartWindow() override;

    // Shows the content (again, when new values came).
    void setContent(const SpChartContent& content);

    // One series per option, in option order.
    const QList<QLineSeries*>& series() const { return m_series; }
    QDateTimeAxis* timeAxis() const { return m_timeAxis; }
    QValueAxis* spAxis() const { return m_spAxis; }
    QChartView* chartView() const { return m_view; }
    // The text shown for a point: option title, local time and SP.
    QString pointText(int option, int index) const;
    // The text of the last point hovered (also shown as a tool tip).
    QString hoverText() const;

private:
    void showHover(int option, const QPointF& point, bool state);

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_spAxis = nullptr;
    QLabel* m_hover = nullptr;
    QList<QLineSeries*> m_series;
    SpChartContent m_content;
};
