/*
 * Checks and converts the input of the account queries and builds the widgets they share. A
 * query's dates come from two pickers, pass the range check and are then turned into day counts; a
 * failed check shows its message and puts the focus back on the field. The checks return an empty
 * string for valid input, and the functions keep no state between calls.
 */
#include "AccountQuery.h"

#include "Clock.h"
#include "ErrorMessages.h"
#include "IUserInteraction.h"
#include "SoftKeyboard.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>

namespace kivo::account {

QString checkDateRange(const QDate& start, const QDate& end)
{
    if (start > end)
        return QStringLiteral("开始时间不能大于截至时间!");
    // The limit is on the difference: in a common year 1 January to 1 April is 90 and passes, 2
    // April is 91 and is refused.
    if (start.daysTo(end) > 90)
        return QStringLiteral("一次最多只能查询90天的数据");
    return {};
}

std::pair<double, double> queryRange(const QDate& start, const QDate& end)
{
    // The end day is included whole: 3 May to 3 May gives the midnights of 3 and 4 May.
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
    // calendarWidget() returns null unless the pop-up is switched on, so setCalendarPopup has to
    // come first.
    picker->calendarWidget()->setFirstDayOfWeek(Qt::Monday);
    picker->setMinimumWidth(110);
    return picker;
}

void addDateRange(QHBoxLayout& row, QDateEdit* start, QDateEdit* end)
{
    QWidget* parent = start->parentWidget();
    row.addWidget(new QLabel(QStringLiteral("开始时间:"), parent));
    row.addWidget(start);
    row.addSpacing(12);
    row.addWidget(new QLabel(QStringLiteral("截至时间:"), parent));
    row.addWidget(end);
    row.addSpacing(12);
}

bool refuseInput(IUserInteraction& ui, const QString& message, QWidget* field)
{
    showInfo(ui, message);
    field->setFocus();
    return false;
}

QString passwordBlankEdgeMessage(const QString& password)
{
    // Blank as the value cipher trims it: control characters too, and any other white space.
    const auto blank = [](QChar c) { return c.unicode() <= u' ' || c.isSpace(); };
    // The empty test also guards front() and back(). An empty password is refused, while a blank
    // inside, as in "a b", is allowed.
    if (!password.isEmpty() && !blank(password.front()) && !blank(password.back()))
        return {};
    return errorMessage(QStringLiteral("User0003"));
}

QPushButton* makeQueryButton(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(QStringLiteral("查询"), parent);
    button->setObjectName(name);
    button->setMinimumWidth(75);
    return button;
}

QString formatDayCount(double dayCount, const QString& format)
{
    return kivo::fromDayCount(dayCount).toString(format);
}

void drawSignedAmount(QPainter& painter, const QRect& rect, const QString& text, const QStyleOptionViewItem& option)
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter.fillRect(rect, selected ? option.palette.highlight() : option.palette.base());
    // A minus sign anywhere in the text makes it red, on a selected row too.
    if (text.contains(u'-'))
        painter.setPen(Qt::red);
    else
        painter.setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
    painter.setFont(option.font);
    const QRect inner = rect.adjusted(2, 2, 0, 0);
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace kivo::account
