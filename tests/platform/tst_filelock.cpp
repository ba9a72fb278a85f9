/*
 * Tests a lock file that has one holder at a time. tryLock reports whether the lock was taken, is
 * held elsewhere or has no folder to live in; taking it writes the holder's process id into the
 * file, and unlock or the end of the object removes the file. The tests share one temporary
 * folder, and all but missingFolder use the same path, so each depends on earlier locks having
 * been given up.
 */
#include "FileLock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using kivo::FileLock;

class TestFileLock final : public QObject
{
    Q_OBJECT

private:
    // A file that can't be opened reads as empty; since the expected note is never empty, that
    // still fails the comparison.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray ownNote() { return QByteArray::number(QCoreApplication::applicationPid()) + '\n'; }

    QTemporaryDir m_dir;

    QString lockPath() const { return m_dir.filePath(QStringLiteral("lock")); }

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    // Whatever a crash left in the file, nobody holds it: it is taken and then names its holder.
    void leftoverFileIsTaken_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray::fromHex("fffe00676172626167650a0102");
        QTest::newRow("a living process") << ownNote();
        // Taking the lock has to drop the old content: sevens left behind the short note would
        // spoil the comparison.
        QTest::newRow("longer than the note") << QByteArray(4096, '7');
    }

    void leftoverFileIsTaken()
    {
        QFETCH(QByteArray, content);
        QFile file(lockPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
        file.close();

        FileLock lock(lockPath());
        QCOMPARE(lock.tryLock(), FileLock::Result::Locked);
        QVERIFY(lock.isLocked());
        QCOMPARE(readFile(lockPath()), ownNote());
    }

    // The lock belongs to the open file: a second object, in the same process, is kept out like another program.
    void secondHolderIsBusyUntilTheFirstGivesUp()
    {
        FileLock first(lockPath());
        QCOMPARE(first.tryLock(), FileLock::Result::Locked);
        // The holder may ask again and is told Locked; it doesn't count as its own rival.
        QCOMPARE(first.tryLock(), FileLock::Result::Locked);
        FileLock second(lockPath());
        QCOMPARE(second.tryLock(), FileLock::Result::Busy);
        QVERIFY(!second.isLocked());
        QCOMPARE(second.tryLock(), FileLock::Result::Busy);

        first.unlock();
        QVERIFY(!first.isLocked());
        QVERIFY(!QFileInfo::exists(lockPath()));
        QCOMPARE(second.tryLock(), FileLock::Result::Locked);
        QCOMPARE(first.tryLock(), FileLock::Result::Busy);
    }

    void endingTheObjectGivesUp()
    {
        {
            FileLock lock(lockPath());
            QCOMPARE(lock.tryLock(), FileLock::Result::Locked);
        }
        QVERIFY(!QFileInfo::exists(lockPath()));
        FileLock again(lockPath());
        QCOMPARE(again.tryLock(), FileLock::Result::Locked);
    }

    void missingFolder()
    {
        FileLock lock(m_dir.filePath(QStringLiteral("gone/lock")));
        QCOMPARE(lock.tryLock(), FileLock::Result::NoFolder);
        QVERIFY(!lock.isLocked());
        lock.unlock();
    }

    // A relative path stays the file it named when the lock was made.
    void relativePathIsFixedAtConstruction()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        FileLock lock(QStringLiteral("lock"));
        // Back in the old folder before tryLock, so a path resolved only then would miss the
        // temporary one.
        QVERIFY(QDir::setCurrent(before));
        QCOMPARE(lock.tryLock(), FileLock::Result::Locked);
        QVERIFY(QFileInfo::exists(lockPath()));
        // Canonical paths, as the temporary folder may be reached through a symbolic link.
        // Compared before unlock: for a missing file canonicalFilePath is empty, and two empty
        // strings would match.
        QCOMPARE(QFileInfo(lock.path()).canonicalFilePath(), QFileInfo(lockPath()).canonicalFilePath());
        lock.unlock();
        QVERIFY(!QFileInfo::exists(lockPath()));
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "tst_filelock.moc"
