#pragma once

#include "PrizeRange.h"

#include <QTableWidget>

#include <vector>

// Under the bet slip's "理论奖金:" line: per number of lines hit, from the fewest that can win to all of them,
// the least and the most the slip pays; a least of 0 (hits that leave out a banker) says so. Three rows show at
// once and the rest scroll; its room is the same with or without rows, so that the side panel does not move when
// it appears (hidden without bets). Its columns always fit its width.
class PrizeByHitsTable final : public QTableWidget
{
    Q_OBJECT

public:
    // Rows shown without scrolling.
    static constexpr int VisibleRows = 3;

    explicit PrizeByHitsTable(QWidget* parent = nullptr);

    // The note after a least of 0.
    static QString noBankerNote();

    void setRows(const std::vector<kivo::PrizeForHits>& rows);
    // The cells' texts, row by row: "中3场", "3.60", "16.64"; "中2场", "0.00 设胆未中", "9.10".
    QList<QStringList> rowTexts() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();

    QList<QStringList> m_texts;
};
