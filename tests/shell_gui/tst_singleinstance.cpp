#include "FileLock.h"
#include "SingleInstanceGuard.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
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

    // The id of a process that has ended.
    static qint64 endedProcessId()
    {
        QProcess ended;
        ended.start(QStringLiteral(KIVO_INSTANCE_HELPER), {});
        if (!ended.waitForStarted(60000))
            return -1;
        const qint64 pid = ended.processId();
        return ended.waitForFinished(60000) ? pid : -1;
    }

    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

    // The same for real programs: an empty file left by a crash keeps nobody out, and the program that took it
    // over holds it against the next start.
    void programStartsOverAnEmptyLeftover()
    {
        const SingleInstanceGuard names(m_key, nullptr, m_dir.path());
        QFile leftover(names.lockFilePath());
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();

        QProcess first;
        startHelper(first, m_key, m_dir.path());
        QCOMPARE(readLine(first), QStringLiteral("primary"));
        QProcess later;
        startHelper(later, m_key, m_dir.path());
        QVERIFY(later.waitForFinished(60000));
        QCOMPARE(later.exitCode(), 3);
        QCOMPARE(readLine(first), QStringLiteral("activate"));
        QCOMPARE(readFile(names.lockFilePath()).trimmed(), QByteArray::number(first.processId()));
        stop(first);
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

    // What a start finds after an instance was killed right after making its lock file, a power cut that took
    // the file's bytes, or a file of an earlier version: no running instance holds the lock, whatever the file
    // holds, so the start goes ahead. Only a held lock keeps it out.
    void leftoverLockFileIsTaken_data()
    {
        QTest::addColumn<QByteArray>("content"); // "<dead>" stands for the id of a process that has ended
        QTest::addColumn<bool>("held"); // a running holder has the lock
        QTest::addColumn<bool>("primary");
        QTest::newRow("empty") << QByteArray() << false << true;
        QTest::newRow("garbage") << QByteArray::fromHex("fffe00676172626167650a0102") << false << true;
        QTest::newRow("dead process") << QByteArrayLiteral("<dead>\n") << false << true;
        QTest::newRow("dead process on another host")
            << QByteArrayLiteral("<dead>\nkivo_instance_helper\nelsewhere\n") << false << true;
        QTest::newRow("living process that holds no lock") << QByteArrayLiteral("<self>\n") << false << true;
        QTest::newRow("held") << QByteArray() << true << false;
    }

    void leftoverLockFileIsTaken()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, held);
        QFETCH(bool, primary);
        if (content.contains("<dead>")) {
            const qint64 dead = endedProcessId();
            QVERIFY(dead > 0);
            content.replace("<dead>", QByteArray::number(dead));
        }
        content.replace("<self>", QByteArray::number(QCoreApplication::applicationPid()));

        SingleInstanceGuard guard(m_key, nullptr, m_dir.path());
        QFile file(guard.lockFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();
        // The lock belongs to the open file, not to the process: a holder in this process is as good as another
        // instance.
        kivo::FileLock holder(guard.lockFilePath());
        if (held)
            QCOMPARE(holder.tryLock(), kivo::FileLock::Result::Locked);

        QCOMPARE(guard.claim(200), primary);
        QCOMPARE(guard.isPrimary(), primary);
        // Whoever has the lock keeps it: the next start finds it taken.
        kivo::FileLock next(guard.lockFilePath());
        QCOMPARE(next.tryLock(), kivo::FileLock::Result::Busy);
        QCOMPARE(readFile(guard.lockFilePath()), QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    }

    void orderlyEndReleasesTheGuard()
    {
        QString lockPath;
        {
            SingleInstanceGuard guard(m_key, nullptr, m_dir.path());
            QVERIFY(guard.claim());
            QVERIFY(guard.isPrimary());
            lockPath = guard.lockFilePath();
            QVERIFY(QFileInfo::exists(lockPath));
        }
        QVERIFY(!QFileInfo::exists(lockPath));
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
