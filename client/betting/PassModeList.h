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

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The pass modes in five columns of 17-pixel items, whatever width the side panel leaves the list. The room of a
// scroll bar is kept aside when the modes need one, so that "15串1" of a full day's slip keeps its whole width
// while the list has room and a long list does not fall back to four columns when its bar appears.
class PassModeList final : public QListWidget
{
public:
    using QListWidget::QListWidget;

    static constexpr int columns = 5;
    static constexpr int ItemHeight = 17;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;

private:
    void fitColumns();
};
