#include "AccountQuery.h"

#include "Clock.h"
#include "nxGridFrame.h"
#include "ovConfig.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>

namespace kivo::account {

QString checkDateRange(const QDate& start, const QDate& end)
{
    if (start > end)
        return QStringLiteral("开始时间不能大于截至时间!");
    if (start.daysTo(end) > 90)
        return QStringLiteral("一次最多只能查询90天的数据");
    return {};
}

std::pair<double, double> queryRange(const QDate& start, const QDate& end)
{
    return {kivo::toDayCount(start.startOfDay()), kivo::toDayCount(end.addDays(1).startOfDay())};
}

QDateEdit* makeDatePicker(QWidget* parent, const QString& name, const QDate& date, const QDate& earliest)
{
    auto* picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    if (earliest.isValid())
        picker->setMinimumDate(earliest);
    picker->setDate(date);
    picker->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    picker->setMinimumWidth(110);
    return picker;
}

QPushButton* makeQueryButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(QStringLiteral("查询"), parent);
    button->setObjectName(name);
    button->setMinimumWidth(75);
    return button;
}

void seedColumnWidths(TovNxGrid& grid, IAppConfig* config, const QList<double>& ratios)
{
    if (!config || grid.ColumnCount() == 0)
        return;
    const QString section = ColumnWidthSection(grid);
    for (int col = 0; col < grid.ColumnCount(); ++col) {
        if (!config->ReadValue(section, grid.Column(col).Name).toString().isEmpty())
            return;
    }
    for (int col = 0; col < grid.ColumnCount() && col < ratios.size(); ++col)
        config->WriteValue(section, grid.Column(col).Name, ratios.at(col));
}

QString formatDayCount(double dayCount, const QString& format)
{
    return kivo::fromDayCount(dayCount).toString(format);
}

void drawSignedAmount(QPainter& painter, const QRect& rect, const QString& text, const QStyleOptionViewItem& option)
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter.fillRect(rect, selected ? option.palette.highlight() : option.palette.base());
    if (text.contains(u'-'))
        painter.setPen(Qt::red);
    else
        painter.setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter.setFont(option.font);
    const QRect inner = rect.adjusted(2, 2, 0, 0);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace kivo::account
