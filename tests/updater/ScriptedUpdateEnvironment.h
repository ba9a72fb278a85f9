#pragma once

#include "IUpdateEnvironment.h"
#include "UpdateWaitWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QThread>

// Processes that end when asked, or never (stubborn).
class ScriptedProcesses final : public IProcessControl
{
public:
    QList<qint64> running;
    QList<qint64> stubborn;
    QList<QPair<qint64, bool>> ended;
    QStringList askedFor;
    bool askedOnGuiThread = false;

    QList<qint64> findProcesses(const QString& name) override
    {
        askedFor << name;
        askedOnGuiThread = askedOnGuiThread || QThread::currentThread() == QCoreApplication::instance()->thread();
        return running;
    }
    bool endProcess(qint64 pid, bool force) override
    {
        ended.append({pid, force});
        if (!stubborn.contains(pid))
            running.removeAll(pid);
        return true;
    }
};

// Records every message box and program start instead of showing or starting anything; time passes only when
// the code waits. The processes and the clock are used from the wizard's worker thread, one call at a time.
class ScriptedUpdateEnvironment final : public IUpdateEnvironment
{
public:
    struct Message
    {
        QString caption;
        QString text;
        QString kind = QStringLiteral("info"); // or "error"
    };
    struct Start
    {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QStringList environment;
        QString waitingText; // what the waiting window said at that moment
    };

    QList<Message> messages;
    QList<Start> starts;
    ScriptedProcesses scripted;
    QPointer<UpdateWaitWindow> waiting;

    void showInformation(QWidget*, const QString& caption, const QString& text) override
    {
        messages.append({caption, text});
    }
    void showError(QWidget*, const QString& caption, const QString& text) override
    {
        messages.append({caption, text, QStringLiteral("error")});
    }
    bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                      const QStringList& environment) override
    {
        starts.append({program, arguments, workingDirectory, environment,
                       waiting && waiting->isVisible() ? waiting->hint() : QString()});
        return true;
    }
    IProcessControl& processes() override { return scripted; }
    qint64 elapsedMs() override { return m_now; }
    void wait(int ms) override { m_now += ms; }

    QStringList texts() const
    {
        QStringList out;
        for (const Message& m : messages)
            out << m.text;
        return out;
    }

private:
    qint64 m_now = 0;
};
