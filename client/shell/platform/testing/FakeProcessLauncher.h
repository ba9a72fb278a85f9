/*
 * Stores each start request in order and starts nothing. A test reads the requests through calls
 * and chooses the reported result with setResult, which holds until changed; a start reported as
 * failed is recorded too.
 */
#pragma once

#include "IProcessLauncher.h"

#include <QList>

// Records what would have been started; for tests.
class FakeProcessLauncher final : public IProcessLauncher
{
public:
    struct Call
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
    };

    bool startDetached(const QString& program, const QStringList& arguments,
                       const QString& workingDirectory = QString()) override
    {
        m_calls.push_back({program, arguments, workingDirectory});
        return m_result;
    }

    void setResult(bool started) { m_result = started; }
    const QList<Call>& calls() const { return m_calls; }

private:
    QList<Call> m_calls;
    bool m_result = true;
};
