#include "SingleInstanceGuard.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

class TestSingleInstance final : public QObject
{
    Q_OBJECT

private:
    static QString readLine(QProcess& process)
    {
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(60000))
                return QString();
        }
        return QString::fromLatin1(process.readLine()).trimmed();
    }

    static void startHelper(QProcess& process, const QString& key, const QString& dir)
    {
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start(QStringLiteral(KIVO_INSTANCE_HELPER), {key, dir});
        QVERIFY2(process.waitForStarted(60000), qPrintable(process.errorString()));
    }

    static void stop(QProcess& process)
    {
        process.kill();
        process.waitForFinished();
    }

    QTemporaryDir m_dir;
    QString m_key;

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A key of its own per test, so runs in parallel and leftovers never meet.
        m_key = QUuid::createUuid().toString();
    }

    void secondStartHandsOverAndEnds()
    {
        QProcess first;
        startHelper(first, m_key, m_dir.path());
        QCOMPARE(readLine(first), QStringLiteral("primary"));

        QProcess second;
        startHelper(second, m_key, m_dir.path());
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitCode(), 3);
        QCOMPARE(QString::fromLatin1(second.readAllStandardOutput()).trimmed(), QStringLiteral("secondary"));

        QCOMPARE(readLine(first), QStringLiteral("activate"));
        QCOMPARE(first.state(), QProcess::Running);
        stop(first);
    }

    void everyLaterStartIsRefused()
    {
        QProcess first;
        startHelper(first, m_key, m_dir.path());
        QCOMPARE(readLine(first), QStringLiteral("primary"));
        for (int i = 0; i < 2; ++i) {
            QProcess later;
            startHelper(later, m_key, m_dir.path());
            QVERIFY(later.waitForFinished(15000));
            QCOMPARE(later.exitCode(), 3);
            QCOMPARE(readLine(first), QStringLiteral("activate"));
        }
        stop(first);
    }

    void crashedInstanceDoesNotBlock()
    {
        QProcess first;
        startHelper(first, m_key, m_dir.path());
        QCOMPARE(readLine(first), QStringLiteral("primary"));
        // Killed: neither its lock file nor its socket is cleaned up.
        stop(first);

        QProcess next;
        startHelper(next, m_key, m_dir.path());
        QCOMPARE(readLine(next), QStringLiteral("primary"));

        // And the new first instance is the one a later start finds.
        QProcess later;
        startHelper(later, m_key, m_dir.path());
        QVERIFY(later.waitForFinished(15000));
        QCOMPARE(later.exitCode(), 3);
        QCOMPARE(readLine(next), QStringLiteral("activate"));
        stop(next);
    }

    void otherKeysDoNotMeet()
    {
        QProcess first;
        startHelper(first, m_key, m_dir.path());
        QCOMPARE(readLine(first), QStringLiteral("primary"));
        QProcess other;
        startHelper(other, QUuid::createUuid().toString(), m_dir.path());
        QCOMPARE(readLine(other), QStringLiteral("primary"));
        stop(other);
        stop(first);
    }

    void orderlyEndReleasesTheGuard()
    {
        {
            SingleInstanceGuard guard(m_key, nullptr, m_dir.path());
            QVERIFY(guard.claim());
            QVERIFY(guard.isPrimary());
        }
        SingleInstanceGuard again(m_key, nullptr, m_dir.path());
        QVERIFY(again.claim());
    }

    void unusableLockFolderNeverReportsAnotherInstance()
    {
        SingleInstanceGuard guard(m_key, nullptr, m_dir.filePath(QStringLiteral("missing/folder")));
        QVERIFY(guard.claim(100));
    }

    void namesArePerKeyAndShort()
    {
        const SingleInstanceGuard a(kivo::singleInstanceKey());
        const SingleInstanceGuard b(m_key);
        QVERIFY(a.serverName() != b.serverName());
        QVERIFY(a.serverName().size() < 40);
        QVERIFY(!a.serverName().contains(QLatin1Char('{')));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
