#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class DevStore;
class QSqlDatabase;

// What keeps password work from starving everybody else, and guessing within bounds.
namespace dev {

// Password and certificate checks: at most `threads` run at once and `queue` wait for their turn; one more is
// turned away at once. A waiting login holds one of the HTTP workers, so threads + queue stays below their
// number and the calls of logged-in users always find one.
class PasswordGate
{
public:
    void configure(int threads, int queue);
    // Runs work once its turn comes; false, without running it, when every place is taken.
    bool run(const std::function<void()>& work);
    // Checks running and waiting now.
    int running() const;
    int waiting() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_free;
    int m_threads = 2;
    int m_queue = 8;
    int m_running = 0;
    int m_waiting = 0;
};

// Logins per client address: a token bucket of `burst` tokens refilled at `perMinute`, taken before any
// other work. Kept by each instance for itself.
class LoginRate
{
public:
    using Clock = std::chrono::steady_clock;
    bool take(const QString& address, double perMinute, int burst, Clock::time_point now = Clock::now());

private:
    struct Bucket
    {
        double tokens = 0;
        Clock::time_point at;
    };
    std::mutex m_mutex;
    QHash<QString, Bucket> m_buckets;
};

// Wrong passwords per login name (lower case, names that do not exist too) from all addresses, in the store so
// that every instance counts them. A try reserves its place before the password is checked, so no more than
// the limit are ever checked in an hour, however many instances and threads guess at once.
namespace guesses {
// The reservation's id, or 0 when the name has had `perHour` wrong passwords in the last hour (now in days).
qint64 reserve(DevStore& store, const QString& name, int perHour, double now);
// The try turned out not to be a wrong password (a success, or a refusal that checked nothing).
void release(DevStore& store, qint64 reservation);
// Whether the address has logged in to the account before, and noting that it has.
bool isKnownAddress(DevStore& store, qint64 userId, const QString& address);
void noteLoginAddress(QSqlDatabase& tx, qint64 userId, const QString& address, double now);
} // namespace guesses

} // namespace dev
