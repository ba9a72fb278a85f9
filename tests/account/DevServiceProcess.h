/*
 * Starts the back end program on a database in a temporary folder and collects the name=value
 * lines it prints. The getters read from that collection, so they return empty strings until
 * start() has succeeded. The ini functions turn the addresses into a client settings file with
 * enciphered values, and the destructor ends the process.
 */
#pragma once

#include "AppSecrets.h"
#include "ValueCipher.h"

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The reference back end as a process on a loopback port of its own, with the demo seed.
class DevServiceProcess
{
public:
    DevServiceProcess() = default;
    // The body runs before the members are destroyed, so the process has been stopped before m_dir
    // removes the folder with its database.
    ~DevServiceProcess() { stop(); }
    DevServiceProcess(const DevServiceProcess&) = delete;
    DevServiceProcess& operator=(const DevServiceProcess&) = delete;

    // Extra arguments follow the usual ones. False (with the reason in error()) when it did not come up.
    bool start(const QStringList& extraArguments = {})
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return false;
        }
        // Keeps stderr out of the name=value lines and lets its text be quoted in the error.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        // With port 0 the number is not known here; the real address arrives in the printed lines.
        QStringList arguments {QStringLiteral("--db"),   m_dir.filePath(QStringLiteral("dev.sqlite")),
                               QStringLiteral("--port"), QStringLiteral("0"),
                               QStringLiteral("--seed"), QStringLiteral("demo")};
        arguments << extraArguments;
        m_process.start(QStringLiteral(KIVO_DEVSERVICE), arguments);
        if (!m_process.waitForStarted(15000)) {
            m_error = m_process.errorString();
            return false;
        }
        // It prints name=value lines once it listens: the addresses, then the demo account.
        while (!m_values.contains(QStringLiteral("main-url")) || !m_values.contains(QStringLiteral("demo-password"))) {
            // Lines already buffered are taken first, as waiting would need new output. The 30
            // seconds apply to each wait, not to the whole start.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(30000)) {
                m_error = QStringLiteral("no address from devservice: ")
                    + QString::fromLocal8Bit(m_process.readAllStandardError());
                return false;
            }
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                const qsizetype eq = line.indexOf(u'=');
                // Splits at the first '=', so "a=b=c" gives name a and value "b=c". Lines without
                // a name are skipped.
                if (eq > 0)
                    m_values.insert(line.left(eq), line.mid(eq + 1));
            }
        }
        // Output printed after this point is no longer collected.
        return true;
    }

    void stop()
    {
        // Makes repeated calls and a process that never started harmless.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString value(const QString& name) const { return m_values.value(name); }
    QString matchUrl() const { return value(QStringLiteral("match-url")); }
    QString mainUrl() const { return value(QStringLiteral("main-url")); }
    QString demoUser() const { return value(QStringLiteral("demo-user")); }
    QString demoPassword() const { return value(QStringLiteral("demo-password")); }
    QString error() const { return m_error; }
    // The file passed as --db, so that a second process can open the same database.
    QString dbPath() const { return m_dir.filePath(QStringLiteral("dev.sqlite")); }

    // The settings file a client uses for this back end; the update address is a fixed test value.
    QString iniText(const QString& updateUrl = QStringLiteral("http://127.0.0.1:9/update/")) const
    {
        const QString key = AppSecrets().cipherKey;
        // One arg() call with three texts replaces all places in a single pass, so a '%' in an
        // enciphered value is not taken for a place marker.
        return QStringLiteral("[Common]\nMatchServiceAddress=%1\nMainServiceAddress=%2\nUpdateUrl=%3\nDebug=False\n")
            .arg(encryptValue(key, matchUrl(), 0), encryptValue(key, mainUrl(), 0), encryptValue(key, updateUrl, 0));
    }

    bool writeIni(const QString& fileName,
                  const QString& updateUrl = QStringLiteral("http://127.0.0.1:9/update/")) const
    {
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(iniText(updateUrl).toUtf8());
        return true;
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QMap<QString, QString> m_values;
    QString m_error;
};
