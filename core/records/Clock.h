#pragma once

#include <QDateTime>

// Time is injectable so that end of sale, refresh intervals, service windows and retry waits are testable
// without sleeping.
class IClock
{
public:
    virtual ~IClock() = default;
    virtual QDateTime now() const = 0;
    // Waits for the given time; the system clock sleeps, a test clock only advances.
    virtual void sleep(int milliseconds) = 0;
};

class SystemClock final : public IClock
{
public:
    QDateTime now() const override;
    void sleep(int milliseconds) override;
    static SystemClock& instance();
};

class ManualClock final : public IClock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
    QDateTime now() const override { return m_now; }
    void sleep(int milliseconds) override { m_now = m_now.addMSecs(milliseconds); }
    void setNow(const QDateTime& now) { m_now = now; }
    void advance(qint64 milliseconds) { m_now = m_now.addMSecs(milliseconds); }

private:
    QDateTime m_now;
};

namespace kivo {
// Day counts since 1899-12-30 with the time of day as fraction, as dates travel in the stored formats; before
// the epoch the fraction counts away from zero. The one converter of the program: every format goes through it.
double toDayCount(const QDateTime& dateTime);
// The time of day is rounded to whole units of unitMs milliseconds (1000: whole seconds, as texts show it).
QDateTime fromDayCount(double days, int unitMs = 1);
} // namespace kivo
