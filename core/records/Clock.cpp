/*
 * Supplies the system and manual clocks and converts between date-times and fractional day counts.
 * toDayCount and fromDayCount share the epoch and the sign rule, so 1899-12-29 06:00 becomes -1.25
 * and is read back as the same moment.
 */
#include "Clock.h"

#include <QThread>
#include <cmath>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTime();
}

void SystemClock::sleep(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

SystemClock& SystemClock::instance()
{
    static SystemClock clock;
    return clock;
}

ManualClock::ManualClock(QDateTime start)
    : m_now(std::move(start))
{ }

namespace kivo {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
} // namespace

double toDayCount(const QDateTime& dateTime)
{
    const qint64 days = kEpoch.daysTo(dateTime.date());
    const qint64 ms = dateTime.time().msecsSinceStartOfDay();
    // Before the epoch the fraction counts away from zero, as the day-count convention has it.
    const double fraction = static_cast<double>(ms) / kMsPerDay;
    return days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
}

QDateTime fromDayCount(double days, int unitMs)
{
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    // A unit of zero or less falls back to one millisecond.
    const qint64 unit = unitMs > 0 ? unitMs : 1;
    qint64 ms = std::llround(fraction * static_cast<double>(kMsPerDay / unit)) * unit;
    qint64 day = static_cast<qint64>(whole);
    // Rounding can reach a full day: 1.999999 in whole seconds gives 86400 s, so the time becomes
    // midnight and the day moves on to 2, or from -1 to -2 for a negative count.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += (days >= 0 ? 1 : -1);
    }
    return QDateTime(kEpoch.addDays(day), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

} // namespace kivo
