#pragma once

// The devservice executable started by a test, with the key=value lines it printed once it listened.

#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <memory>

namespace devtest {

struct Running
{
    std::unique_ptr<QProcess> process;
    QMap<QString, QString> values;
};

inline Running startProcess(const QString& program, const QStringList& args,
                            const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    Running r;
    r.process = std::make_unique<QProcess>();
    r.process->setProcessEnvironment(environment);
    r.process->start(program, args);
    if (!r.process->waitForStarted(60000))
        return r;
    // Lines appear once the service listens; wait for both addresses and, when seeded, the demo account.
    const bool seeded = args.contains(QStringLiteral("--seed"));
    while (!r.values.contains(QStringLiteral("main-url")) || !r.values.contains(QStringLiteral("match-url"))
           || (seeded && !r.values.contains(QStringLiteral("demo-password")))) {
        if (!r.process->canReadLine() && !r.process->waitForReadyRead(30000))
            break;
        while (r.process->canReadLine()) {
            const QString line = QString::fromUtf8(r.process->readLine()).trimmed();
            const qsizetype eq = line.indexOf(u'=');
            if (eq > 0)
                r.values.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return r;
}

} // namespace devtest
