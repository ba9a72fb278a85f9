#pragma once

#include "PrizeRange.h"

#include <QTableWidget>

#include <vector>

// Under the bet slip's "理论奖金:" line: per number of lines hit, from the fewest that can win to all of them,
// the least and the most the slip pays. A few rows show at once and the rest scroll, so the side panel keeps
// its room at 1024 x 768; hidden without bets.
class PrizeByHitsTable final : public QTableWidget
{
    Q_OBJECT

public:
    // Rows shown without scrolling.
    static constexpr int VisibleRows = 4;

    explicit PrizeByHitsTable(QWidget* parent = nullptr);

    void setRows(const std::vector<kivo::PrizeForHits>& rows);
    // The cells' texts, row by row: "中3场", "3.60", "16.64".
    QList<QStringList> rowTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
};
