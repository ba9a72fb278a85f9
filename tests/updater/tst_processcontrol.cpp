/*
 * Checks the routine that ends all processes of a program, mostly against scripted processes and a
 * clock that moves only when waited on, so that timeouts of seconds cost no real time. Those tests
 * judge it by the returned list of survivors, the recorded end requests and the clock's reading.
 * The last test uses the system's process control and real child processes instead, with a scope
 * folder to limit which ones are found.
 */
#include "IProcessControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// Time that passes only when the code under test waits.
class SteppingClock final : public IUpdateClock
{
public:
    qint64 elapsedMs() override { return m_now; }
    void wait(int ms) override { m_now += ms; }

private:
    qint64 m_now = 0;
};

// Processes that end when asked, or never.
class ScriptedProcesses final : public IProcessControl
{
public:
    QList<qint64> running;
    // Pids listed here stay in running after any request, forced or not.
    QList<qint64> stubborn;
    // Requests in call order as pid and force flag, including those that had no effect.
    QList<QPair<qint64, bool>> ended;

    QList<qint64> findProcesses(const QString& name) override
    {
        return name == QStringLiteral("KivoClient") ? running : QList<qint64>();
    }
    bool endProcess(qint64 pid, bool force) override
    {
        ended.append({pid, force});
        if (!stubborn.contains(pid))
            running.removeAll(pid);
        // Success is reported for a stubborn pid too, so a caller learns that it survived only by
        // calling findProcesses again.
        return true;
    }
};

} // namespace

class TestProcessControl final : public QObject
{
    Q_OBJECT

private slots:
    void endsEveryProcessOfTheProgram()
    {
        ScriptedProcesses processes;
        processes.running = {11, 12};
        SteppingClock clock;
        QVERIFY(endProgramProcesses(processes, clock, QStringLiteral("KivoClient")).isEmpty());
        // One unforced request each, in the order found: a process that ended at the first request
        // gets no second one.
        QCOMPARE(processes.ended, (QList<QPair<qint64, bool>> {{11, false}, {12, false}}));
        QVERIFY(clock.elapsedMs() < 1000);
    }

    void nothingRunningNeedsNoWait()
    {
        ScriptedProcesses processes;
        SteppingClock clock;
        QVERIFY(endProgramProcesses(processes, clock, QStringLiteral("KivoClient")).isEmpty());
        QCOMPARE(clock.elapsedMs(), 0);
    }

    void oneThatWillNotEndIsForcedThenReported()
    {
        ScriptedProcesses processes;
        processes.running = {11, 12};
        processes.stubborn = {12};
        SteppingClock clock;
        QCOMPARE(endProgramProcesses(processes, clock, QStringLiteral("KivoClient"), 10000, 3000), QList<qint64> {12});
        QVERIFY(processes.ended.contains(qMakePair(qint64(12), true)));
        // The 3000 does not add to the 10000: a run of 13000 ms would break the upper bound.
        QVERIFY(clock.elapsedMs() >= 10000 && clock.elapsedMs() < 11000);
    }

    void systemFindsCopiesInAnyFolderOfTheScope()
    {
        // Two copies of a program named like the client, in two folders under one scope, and one outside it.
        QTemporaryDir scope;
        QTemporaryDir elsewhere;
        QVERIFY(scope.isValid() && elsewhere.isValid());
        const QString name = QStringLiteral("KivoClient");
        const QStringList programs {scope.filePath(QStringLiteral("a/") + name),
                                    scope.filePath(QStringLiteral("b/") + name), elsewhere.filePath(name)};
        QList<QProcess*> started;
        for (const QString& program : programs) {
            QVERIFY(QDir().mkpath(QFileInfo(program).path()));
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), program));
            // Owned by the test object, because a failing check returns early from this function.
            auto* process = new QProcess(this);
            process->start(program, {QStringLiteral("60")});
            QVERIFY(process->waitForStarted(60000));
            started.append(process);
        }
        auto control = createProcessControl(scope.path());
        QList<qint64> found = control->findProcesses(name);
        // No order is promised for the pids found, so both lists are sorted before they are
        // compared.
        std::sort(found.begin(), found.end());
        QList<qint64> expected {started[0]->processId(), started[1]->processId()};
        std::sort(expected.begin(), expected.end());
        // The third copy has the same name, so its absence shows that the folder decides what is
        // found.
        QCOMPARE(found, expected);

        struct RealClock final : IUpdateClock
        {
            QElapsedTimer timer;
            RealClock() { timer.start(); }
            qint64 elapsedMs() override { return timer.elapsed(); }
            void wait(int ms) override { QThread::msleep(static_cast<unsigned long>(ms)); }
        } clock;
        QVERIFY(endProgramProcesses(*control, clock, name).isEmpty());
        QVERIFY(started[0]->waitForFinished(60000));
        QVERIFY(started[1]->waitForFinished(60000));
        QCOMPARE(started[2]->state(), QProcess::Running);
        started[2]->kill();
        started[2]->waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestProcessControl)
#include "tst_processcontrol.moc"
