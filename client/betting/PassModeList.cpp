/*
 * Lays a check list out in a fixed number of columns and draws each item as a small box with its
 * text close beside it. The delegate paints an item and turns a click anywhere in it, or a key
 * press, into a new check state in the model. The list works its grid out again after a resize or
 * an insertion, and the column width found there decides how large the font may be. Both halves
 * share the delegate's text offset, so the width measured matches what is painted.
 */
#include "PassModeList.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>

void PassModeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    // The text and the indicator are taken out of the option before the style draws it, or they
    // would appear a second time beneath the ones drawn by hand below.
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    QStyleOptionButton box;
    box.rect = QRect(opt.rect.left() + 1, opt.rect.top() + (opt.rect.height() - BoxSize) / 2, BoxSize, BoxSize);
    box.state = QStyle::State_Enabled
        | (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, opt.widget);
    painter->save();
    painter->setPen(opt.palette.color(QPalette::Text));
    painter->drawText(opt.rect.adjusted(TextOffset, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

bool PassModeDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (!(index.flags() & Qt::ItemIsUserCheckable) || !(index.flags() & Qt::ItemIsEnabled))
        return false;
    bool toggle = false;
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        toggle = mouse->button() == Qt::LeftButton && option.rect.contains(mouse->position().toPoint());
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // A press or double-click counts as handled but changes nothing; the release toggles, so
        // one click flips the state once.
        return option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
    } else if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
    }
    if (!toggle)
        return false;
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

void PassModeList::resizeEvent(QResizeEvent* event)
{
    QListWidget::resizeEvent(event);
    fitColumns();
}

void PassModeList::rowsInserted(const QModelIndex& parent, int start, int end)
{
    QListWidget::rowsInserted(parent, start, end);
    fitColumns();
}

void PassModeList::fitColumns()
{
    // Rounded up: 30 modes give (30 + 4) / 5 = 6 rows, 102 pixels high, and a 31st would start a
    // seventh.
    const int rows = (count() + columns - 1) / columns;
    const bool bar = rows * ItemHeight > contentsRect().height();
    // The flow keeps the bar's room free whenever the bar may appear.
    const int room
        = contentsRect().width() - (bar ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0);
    const Qt::ScrollBarPolicy policy = bar ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    // Policy and grid are set on a real change alone, since either setter can lay the list out
    // again and lead back here through resizeEvent.
    if (verticalScrollBarPolicy() != policy)
        setVerticalScrollBarPolicy(policy);
    const QSize size(std::max(1, room / columns), ItemHeight);
    if (size != gridSize())
        setGridSize(size);
    fitFont(size.width());
}

// Starts again from the parent's font on each call, so that the text grows back when the column
// widens; starting from the list's own font could only shrink it.
void PassModeList::fitFont(int column)
{
    // The panel's font, a little smaller where a font's wide digits would make "15串1" touch the next box.
    const QFont base = parentWidget() ? parentWidget()->font() : QApplication::font();
    QFont fitted = base;
    const auto widest = [this](const QFontMetrics& metrics) {
        int w = 0;
        for (int i = 0; i < count(); ++i)
            w = std::max(w, metrics.horizontalAdvance(item(i)->text()));
        return w;
    };
    // A font sized in pixels reports a point size of -1, so it has to be reduced by its pixel
    // size.
    const bool pixels = fitted.pointSizeF() <= 0;
    const auto smaller = [&fitted, pixels] {
        if (pixels && fitted.pixelSize() > MinPixelSize)
            fitted.setPixelSize(fitted.pixelSize() - 1);
        else if (!pixels && fitted.pointSizeF() > MinPointSize)
            fitted.setPointSizeF(fitted.pointSizeF() - 0.5);
        else
            return false;
        return true;
    };
    while (PassModeDelegate::TextOffset + widest(QFontMetrics(fitted)) + PassModeDelegate::Gap > column && smaller()) {
    }
    if (fitted != font())
        setFont(fitted);
}
