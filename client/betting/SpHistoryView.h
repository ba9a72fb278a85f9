#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <memory>

class QAction;
class QMenu;
class QPainter;
class QRect;
class SpChartWindow;
class SpHistoryStore;
class BetSlipPage;
struct SpChartContent;
struct SpMatchHistory;

// The bet slip's SP history: records every schedule the slip shows, draws a sparkline per match in a narrow
// column of its own at the end of the match grid, and opens a match's chart on a double click or from the grid's
// context menu. The sparklines are drawn from memory and cached per match until its history or trends change,
// so a click or a refresh of the grid costs them nothing noticeable.
class SpHistoryView final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpHistoryView)

public:
    static inline const QString ColumnName = QStringLiteral("SpTrend");
    static inline const QString ColumnCaption = QStringLiteral("走势");
    static constexpr double ColumnRatio = 0.07;
    static constexpr int columnWidth = 56;
    // The share of the grid's width a row may take without a sideways scroll bar.
    static constexpr double FittingRow = 0.97;

    // Adds the sparkline column to the slip's match grid.
    SpHistoryView(BetSlipPage& slip, SpHistoryStore& store);
    ~SpHistoryView() override;

    int column() const { return m_column; }
    // Records the schedule the slip shows now; an open chart follows.
    void scheduleShown();
    // Draws the sparkline cell; false for any other column.
    bool drawCell(QPainter& painter, const QRect& rect, int col, int row);

    // The chart of the match of a grid row (opened, or brought forward and brought up to date); null without one.
    SpChartWindow* openChart(int row);
    SpChartWindow* chartWindow() const;
    // What the chart of a grid row shows.
    SpChartContent chartContent(int row);

    // The grid's context menu for a row and its command "查看SP走势".
    QMenu* contextMenu(int row);
    QAction* m_showChartAction = nullptr;

    // Draws a history into a pixmap of the given size: one line per option that moved, in option order and in its
    // colour, its moves measured against the reference values (the baseline's SP); the options that stood still
    // are one black line on the middle.
    static QPixmap drawSparkline(const SpMatchHistory& history, const QList<double>& reference,
                                 const QList<QColor>& colors, const QSize& size, qreal dpr);

private:
    struct Cached
    {
        quint64 revision = 0;
        QSize size;
        QByteArray trends;
        QPixmap pixmap;
    };

    void seedColumnWidth();
    // Option columns and the analysis link: their clicks are theirs.
    bool keepsItsClicks(int col) const;
    // The schedule index of the match of a grid row; -1 when none.
    int scheduleIndex(int row) const;
    SpChartContent contentOf(int index);
    void refreshChart();

    BetSlipPage& m_slip;
    SpHistoryStore& m_store;
    int m_column = -1;
    int m_menuRow = -1;
    int m_chartMatch = -1;
    QMenu* m_menu = nullptr;
    QPointer<SpChartWindow> m_chart;
    QHash<int, Cached> m_cache;
};
