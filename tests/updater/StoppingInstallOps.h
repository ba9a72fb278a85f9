#pragma once

#include "InstallJournal.h"

#include <QFile>
#include <functional>

// The install's file operations, counted; at the one numbered stopAt (from 1) stop() runs instead, after half
// of the file when that step writes one. stop() ends the process or throws, as a crash would end the install.
class StoppingInstallOps final : public kivoupdate::InstallFileOps
{
public:
    StoppingInstallOps(int stopAt, std::function<void()> stop)
        : m_stopAt(stopAt)
        , m_stop(std::move(stop))
    { }

    int steps() const { return m_steps; }

    bool copy(const QString& from, const QString& to) override
    {
        if (stopsHere()) {
            QFile in(from);
            stopAfterHalf(to, in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray());
        }
        return InstallFileOps::copy(from, to);
    }
    bool keep(const QString& target, const QString& backup) override
    {
        if (stopsHere())
            m_stop();
        return InstallFileOps::keep(target, backup);
    }
    bool replace(const QString& from, const QString& to) override
    {
        if (stopsHere())
            m_stop();
        return InstallFileOps::replace(from, to);
    }
    bool remove(const QString& path) override
    {
        if (stopsHere())
            m_stop();
        return InstallFileOps::remove(path);
    }
    bool writeJournal(const QString& path, const QByteArray& content) override
    {
        if (stopsHere())
            stopAfterHalf(path + QStringLiteral(".new"), content);
        return InstallFileOps::writeJournal(path, content);
    }

private:
    bool stopsHere() { return ++m_steps == m_stopAt; }

    void stopAfterHalf(const QString& path, const QByteArray& bytes)
    {
        QFile out(path);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(bytes.left(bytes.size() / 2));
        out.close();
        m_stop();
    }

    int m_steps = 0;
    int m_stopAt = 0;
    std::function<void()> m_stop;
};
