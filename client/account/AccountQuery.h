#pragma once

#include <QDate>
#include <QString>

#include <utility>

class IUserInteraction;
class QDateEdit;
class QHBoxLayout;
class QGroupBox;
class QPainter;
class QPushButton;
class QRect;
class QStyleOptionViewItem;
class QWidget;

// What the statement and the order history share: the date pickers, the range checks, the dates sent and
// the widths a first run starts from.
namespace kivo::account {

// The first error of a date range ("开始时间不能大于截至时间!", "一次最多只能查询90天的数据"), or empty.
QString checkDateRange(const QDate& start, const QDate& end);
// The day counts sent for a range: the start day's midnight and the midnight after the end day.
std::pair<double, double> queryRange(const QDate& start, const QDate& end);
// A date picker "yyyy-MM-dd" with a calendar pop-up; earliest may be invalid (no lower limit).
QDateEdit* makeDatePicker(QWidget* parent, const QString& name, const QDate& date, const QDate& earliest = {});
// "开始时间:" and "截至时间:" with their pickers, appended to a query row.
void addDateRange(QHBoxLayout& row, QDateEdit* start, QDateEdit* end);
// A failed input check: its message in the information box, the focus to the field; false.
bool refuseInput(IUserInteraction& ui, const QString& message, QWidget* field);
// The service's one rule for a password a user chooses: no blank at either end. The refusal the service
// would give (User0003's text), checked before sending; empty when the password keeps the rule.
QString passwordBlankEdgeMessage(const QString& password);
// "查询" of a query group box.
QPushButton* makeQueryButton(QWidget* parent, const QString& name);
// "yy-mm-dd hh:mm:ss" and the like, from a day count.
QString formatDayCount(double dayCount, const QString& format);
// Fills the cell and writes its text 2 pixels in from the top left corner, red when it holds "-".
void drawSignedAmount(QPainter& painter, const QRect& rect, const QString& text, const QStyleOptionViewItem& option);

} // namespace kivo::account
