#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs a program to its end and keeps what it wrote; code stays -1 when it hung or crashed.
struct KivoctlResult
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// Standard input gets the given bytes and is then closed, so a command that reads it never waits.
inline KivoctlResult runProgram(const QString& program, const QStringList& args, const QByteArray& input = {})
{
    QProcess process;
    process.start(program, args);
    process.write(input);
    process.closeWriteChannel();
    KivoctlResult r;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = process.exitCode();
    r.out = process.readAllStandardOutput();
    r.err = process.readAllStandardError();
    return r;
}

inline KivoctlResult kivoctl(const QStringList& args, const QByteArray& input = {})
{
    return runProgram(QStringLiteral(KIVOCTL_PATH), args, input);
}
