#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

// A pass mode's box sits at the item's very left with its text right beside it, so that "5串26" still fits a fifth of
// the side panel; a click anywhere on the item toggles it.
class PassModeDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int BoxSize = 13;
    // Where the text starts, and the room kept clear after it before the next mode's box.
    static constexpr int TextOffset = BoxSize + 3;
    static constexpr int Gap = 3;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The pass modes in five columns of 17-pixel items, whatever width the side panel leaves the list; the slip gives it
// room for all 30 modes of a full day, so no scroll bar takes any. Where a font's wide digits would make "15串1"
// touch the next mode's box, the list's font is made a little smaller.
class PassModeList final : public QListWidget
{
public:
    using QListWidget::QListWidget;

    static constexpr int columns = 5;
    static constexpr int ItemHeight = 17;
    // Rows of the most modes a slip offers (30: 单关 to 15串1).
    static constexpr int Rows = 6;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void fitColumns();
    void fitFont(int column);

    static constexpr double MinPointSize = 6.5;
    static constexpr int MinPixelSize = 9;
};
