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
class QListWidget;
class QListWidgetItem;
class QValueAxis;

// What a chart shows of one match: its captions and the recorded SP values of each option.
struct SpChartContent
{
    QString title; // the window's title
    QStringList optionTitles; // in the game's option order
    QList<int> chosen; // the options chosen on the bet slip, in option order
    SpMatchHistory history;
};

// A match's SP values over time in a window of their own: one line per option in the game's option order, each in
// a colour of its own, each recorded value a point coloured by its move (red when it rose, green when it fell), the
// time axis in local time, a point's value shown on hover. A game of a few options has a legend whose entries hide or
// show their option; one of many (单场比分's 25 scores) lists its options beside the chart, the chosen ones first,
// and shows the ticked ones: at the start the chosen ones and the likeliest, up to ShownAtStart. The value axis
// spans the options shown, in round numbers.
class SpChartWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpChartWindow)

public:
    // Games with more options than this list them beside the chart.
    static constexpr int LegendOptions = 9;
    static constexpr int ShownAtStart = 6;

    // The line colour of an option, the same in the chart and the grid's sparkline; 25 colours apart from each
    // other and from the red and green of the moves.
    static QColor optionColor(int option);

    explicit SpChartWindow(QWidget* parent = nullptr);
    ~SpChartWindow() override;

    // Shows the content (again, when new values came; the options the user picked stay picked).
    void setContent(const SpChartContent& content);

    // One series per option, in option order.
    const QList<QLineSeries*>& series() const { return m_series; }
    QDateTimeAxis* timeAxis() const { return m_timeAxis; }
    QValueAxis* spAxis() const { return m_spAxis; }
    QChartView* chartView() const { return m_view; }
    // The option list of a game of many options (hidden for the others); each item's data is its option.
    QListWidget* optionList() const { return m_optionList; }
    // The text shown for a point: option title, local time and SP.
    QString pointText(int option, int index) const;
    // The text of the last point hovered (also shown as a tool tip).
    QString hoverText() const;

private:
    void showHover(int option, const QPointF& point, bool state);
    void fillOptionList();
    void onOptionItemChanged(QListWidgetItem* item);
    // Fits the value axis to the options shown and the time axis to the whole history, in round steps.
    void fitAxes();
    void fitTimeAxis(qint64 first, qint64 last);
    void fitValueAxis();

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QListWidget* m_optionList = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_spAxis = nullptr;
    QLabel* m_hover = nullptr;
    QList<QLineSeries*> m_series;
    SpChartContent m_content;
    // The options shown, per option; kept while the same match is shown again.
    QList<bool> m_shown;
};
