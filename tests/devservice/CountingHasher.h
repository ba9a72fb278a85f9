#pragma once

// The service's password derivation, counted: how many keys were derived and with how many iterations in all.
// hold(true) keeps every derivation waiting inside until hold(false), so a test can fill the password checks
// and see what the service does with the next login.

#include "DevPassword.h"

#include <condition_variable>
#include <mutex>

namespace devtest {

class CountingHasher final : public dev::PasswordHasher
{
public:
    QByteArray derive(const QString& password, const QByteArray& salt, int iterations) override
    {
        {
            std::unique_lock lock(m_mutex);
            ++m_calls;
            m_iterations += iterations;
            ++m_inside;
            m_wake.wait(lock, [this] { return !m_hold; });
            --m_inside;
        }
        return dev::PasswordHasher::pbkdf2().derive(password, salt, iterations);
    }

    int calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    qint64 iterations() const
    {
        std::lock_guard lock(m_mutex);
        return m_iterations;
    }
    // Derivations waiting inside while held.
    int inside() const
    {
        std::lock_guard lock(m_mutex);
        return m_inside;
    }
    void hold(bool on)
    {
        {
            std::lock_guard lock(m_mutex);
            m_hold = on;
        }
        m_wake.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    int m_calls = 0;
    qint64 m_iterations = 0;
    int m_inside = 0;
    bool m_hold = false;
};

} // namespace devtest
