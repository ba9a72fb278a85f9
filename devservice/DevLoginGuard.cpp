/*
 * Limits login work in three independent ways: a gate on how many checks run at once, a token
 * bucket per address in memory, and a count of tries per name in the database. The first two guard
 * their state with a mutex of their own; the third relies on a transaction and a key lock. The id
 * from guesses::reserve must be kept, since release needs it to take the try back.
 */
#include "DevLoginGuard.h"

#include "DevStore.h"
#include "KivoException.h"

#include <QRandomGenerator>
#include <algorithm>

namespace dev {

void PasswordGate::configure(int threads, int queue)
{
    std::lock_guard lock(m_mutex);
    // At least one thread, or every caller would wait for a place that never comes free.
    m_threads = std::max(1, threads);
    m_queue = std::max(0, queue);
}

bool PasswordGate::run(const std::function<void()>& work)
{
    {
        std::unique_lock lock(m_mutex);
        if (m_running >= m_threads) {
            // With 2 threads and 8 waiting places, the eleventh caller is refused at once.
            if (m_waiting >= m_queue)
                return false;
            ++m_waiting;
            m_free.wait(lock, [this] { return m_running < m_threads; });
            --m_waiting;
        }
        ++m_running;
    }
    // Gives the place back in a destructor, so that it also happens when work throws; otherwise
    // each exception would cost a place for good.
    struct Done
    {
        PasswordGate& gate;
        ~Done()
        {
            {
                std::lock_guard lock(gate.m_mutex);
                --gate.m_running;
            }
            gate.m_free.notify_one();
        }
    } done {*this};
    // Runs without the mutex, or the checks would go one at a time.
    work();
    return true;
}

int PasswordGate::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

int PasswordGate::waiting() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting;
}

bool LoginRate::take(const QString& address, double perMinute, int burst, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    // Full buckets say nothing a new one would not: dropped now and then, so the table holds only the busy.
    if (m_buckets.size() > 10000) {
        for (auto it = m_buckets.begin(); it != m_buckets.end();) {
            const double minutes = std::chrono::duration<double, std::ratio<60>>(now - it->at).count();
            if (it->tokens + minutes * perMinute >= burst)
                it = m_buckets.erase(it);
            else
                ++it;
        }
    }
    auto it = m_buckets.find(address);
    if (it == m_buckets.end())
        it = m_buckets.insert(address, Bucket {static_cast<double>(burst), now});
    Bucket& b = *it;
    const double minutes = std::chrono::duration<double, std::ratio<60>>(now - b.at).count();
    // At 2 per minute an empty bucket has a whole token again after 30 seconds.
    b.tokens = std::min<double>(burst, b.tokens + std::max(0.0, minutes) * perMinute);
    // The default now is taken before the lock, so calls can arrive out of order; at never goes
    // back, or the same stretch of time would refill twice.
    b.at = std::max(b.at, now);
    if (b.tokens < 1)
        return false;
    b.tokens -= 1;
    return true;
}

namespace guesses {

qint64 reserve(DevStore& store, const QString& name, int perHour, double now)
{
    const double hourAgo = now - 1.0 / 24.0;
    qint64 id = 0;
    store.transaction([&](QSqlDatabase& tx) {
        // Tries at one name are counted one after another on every instance.
        lockKey(tx, LockSpace::Account, QStringLiteral("guesses ") + name);
        // Old rows go first, so the count below covers just the last hour: with perHour 10 the
        // tenth try gets a row and the eleventh leaves id at 0.
        exec(tx, QStringLiteral("DELETE FROM account_guesses WHERE name = ? AND at < ?"), {name, hourAgo});
        const int recent
            = scalar(tx, QStringLiteral("SELECT COUNT(*) FROM account_guesses WHERE name = ?"), {name}).toInt();
        if (recent >= perHour)
            return;
        id = insertId(tx, QStringLiteral("INSERT INTO account_guesses (name, at) VALUES (?, ?) RETURNING id"),
                      {name, now});
    });
    // Names nobody tries again are forgotten now and then, outside the name's lock.
    if (QRandomGenerator::global()->bounded(64) == 0) {
        QSqlDatabase db = store.connection();
        try {
            exec(db, QStringLiteral("DELETE FROM account_guesses WHERE at < ?"), {hourAgo});
        } catch (const KivoException&) {
            // Another instance is at it: the next one tries again.
        }
    }
    return id;
}

void release(DevStore& store, qint64 reservation)
{
    // 0 is what reserve returns when it has stored no row.
    if (reservation == 0)
        return;
    QSqlDatabase db = store.connection();
    exec(db, QStringLiteral("DELETE FROM account_guesses WHERE id = ?"), {reservation});
}

bool isKnownAddress(DevStore& store, qint64 userId, const QString& address)
{
    QSqlDatabase db = store.connection();
    return scalar(db, QStringLiteral("SELECT 1 FROM login_addresses WHERE user_id = ? AND address = ?"),
                  {userId, address})
        .isValid();
}

void noteLoginAddress(QSqlDatabase& tx, qint64 userId, const QString& address, double now)
{
    // A repeated login replaces last_login instead of adding a row; ON CONFLICT needs a unique key
    // on these two columns.
    exec(tx,
         QStringLiteral("INSERT INTO login_addresses (user_id, address, last_login) VALUES (?, ?, ?) ON CONFLICT "
                        "(user_id, address) DO UPDATE SET last_login = excluded.last_login"),
         {userId, address, now});
}

} // namespace guesses

} // namespace dev
