/*
 * Tests the update installer and its small helpers (size and percent values, MD5 digests, file
 * copying) on real files in temporary folders. A Program lays out installed files, downloads and
 * the plan that ties them together. A test then installs, makes one file operation fail, or lets a
 * separate helper process die at a chosen step, and compares the whole folder with its old or new
 * state. After such a death, recovery or a new install works from what is left on disk. The rule
 * behind the install tests is all or nothing: the folder must end up wholly old or wholly new.
 */
#include "FileLock.h"
#include "FileMd5.h"
#include "InstallJournal.h"
#include "UpdateTestFiles.h"
#include "UpdateUtils.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using updatetest::readFile;
using updatetest::writeFile;

// Qt Test runs the private slots as tests and feeds a test from the slot of the same name ending
// in _data, once for each row. The helpers sit in a plain private section, so they are not taken
// for tests.
class TestUpdateInstall final : public QObject
{
    Q_OBJECT

private:
    // Four installed files with old contents and four downloads with new ones.
    struct Program
    {
        // Deleted with its contents when the Program goes out of scope, so a fresh Program in a
        // loop starts from nothing.
        QTemporaryDir dir;
        // One entry for each name, in the same order: plan[2] belongs to names[2].
        QList<kivoupdate::PlannedFile> plan;
        QStringList names {QStringLiteral("KivoClient"), QStringLiteral("Resource.rcc"), QStringLiteral("data/a.txt"),
                           QStringLiteral("data/b.txt")};

        // Targets below plugins/ get a download but no installed file: they stand for files that
        // the update adds. Without targets the four default names stay.
        explicit Program(const QStringList& targets = {})
        {
            if (!targets.isEmpty())
                names = targets;
            for (const QString& name : std::as_const(names)) {
                if (!name.startsWith(QStringLiteral("plugins/")))
                    writeFile(dir.filePath(name), "old " + name.toUtf8());
                // The downloads lie flat in tmp, so slashes become underscores: data/a.txt is
                // found as tmp/data_a.txt. Two names that differ just there, such as a/b and a_b,
                // would overwrite each other's download.
                const QString download = dir.filePath(QStringLiteral("tmp/") + QString(name).replace(u'/', u'_'));
                writeFile(download, "new " + name.toUtf8());
                // The hash is that of the new content, so the plan is valid as built. A test that
                // wants a file refused has to spoil the hash or a file afterwards.
                plan.append({download, dir.filePath(name), md5("new " + name.toUtf8())});
            }
            // The first name plays the program itself. Its old file gets the owner's execute right
            // so that tests can check that the right is still there after an install or a
            // rollback.
            if (QFileInfo::exists(dir.filePath(names[0])))
                QFile::setPermissions(dir.filePath(names[0]),
                                      QFile::permissions(dir.filePath(names[0])) | QFile::ExeOwner);
        }

        QString path() const { return dir.path(); }

        // Every file and folder of the program folder but the downloads, with the content of the files.
        QMap<QString, QByteArray> contents() const
        {
            QMap<QString, QByteArray> found;
            // Hidden entries are listed because a name with a leading dot, such as .kivo-update,
            // would otherwise be skipped and a work folder left behind would go unnoticed.
            QDirIterator it(dir.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                const QString relative = QDir(dir.path()).relativeFilePath(path);
                if (relative == QStringLiteral("tmp") || relative.startsWith(QStringLiteral("tmp/")))
                    continue;
                // A folder gets the same fixed marker that expected() uses, so even an empty
                // folder left behind counts as a difference.
                found.insert(relative, it.fileInfo().isDir() ? QByteArray("<folder>") : readFile(path));
            }
            return found;
        }

        // What the folder holds before the install and after it.
        QMap<QString, QByteArray> expected(const QByteArray& version) const
        {
            QMap<QString, QByteArray> files;
            for (const QString& name : names) {
                // Before the update neither the plugin nor its folders exist, so a rollback that
                // leaves an empty plugins/x behind does not match.
                if (version == "old" && name.startsWith(QStringLiteral("plugins/")))
                    continue;
                files.insert(name, version + ' ' + name.toUtf8());
                // Adds the parents up to the program folder: plugins/x/extra.so gives plugins/x,
                // then plugins, whose own path is "." and ends the loop. Names must be relative,
                // as an absolute one would never reach ".".
                for (QString folder = QFileInfo(name).path(); folder != QStringLiteral(".");
                     folder = QFileInfo(folder).path())
                    files.insert(folder, "<folder>");
            }
            return files;
        }
    };

    // Lower-case hex, computed with Qt directly and not with the digest functions under test.
    static QString md5(const QByteArray& data)
    {
        return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
    }

    // Runs the crashing helper on a copy of the plan; its exit code and output.
    static int runCrasher(const Program& p, int step, QByteArray* output = nullptr)
    {
        // Callers pass 0 to let the install run through, or a step from 1 up to have the helper
        // die there, which they recognise by exit code 86. The files follow as three arguments
        // each, in the order download, target, hash.
        QStringList args {p.path(), QString::number(step)};
        for (const kivoupdate::PlannedFile& f : p.plan)
            args << f.download << f.target << f.hash;
        QProcess helper;
        helper.start(QStringLiteral(KIVO_INSTALL_CRASHER), args);
        // This is also false when the helper could not be started. That case and a run of more
        // than 60 seconds both come back as -1, a value no test expects.
        if (!helper.waitForFinished(60000))
            return -1;
        if (output)
            *output = helper.readAllStandardOutput();
        // The exit code means nothing after a real crash, so that becomes -1 too. The planned
        // death must therefore be a normal exit with its own code.
        return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -1;
    }

    // The install's file operations with the one numbered failAt of the named kind failing; "damage" spoils
    // the second target right after it was put in place.
    class FailingOps final : public kivoupdate::InstallFileOps
    {
    public:
        FailingOps(QString operation, int failAt)
            : m_operation(std::move(operation))
            , m_failAt(failAt)
        { }
        // pass() comes first, so on the chosen call the real operation does not run at all and the
        // disk stays as it was before that call.
        bool copy(const QString& a, const QString& b) override { return pass("copy") && InstallFileOps::copy(a, b); }
        bool keep(const QString& a, const QString& b) override { return pass("keep") && InstallFileOps::keep(a, b); }
        bool replace(const QString& a, const QString& b) override
        {
            if (!pass("replace") || !InstallFileOps::replace(a, b))
                return false;
            // "damage" is never handed to pass(), so here m_calls counts finished replacements.
            // With failAt 2 the second target is overwritten after its swap and the call still
            // reports success, so the installer has to find the damage by checking the file
            // itself.
            if (m_operation == QStringLiteral("damage") && ++m_calls == m_failAt)
                writeFile(b, "damaged");
            return true;
        }
        bool writeJournal(const QString& a, const QByteArray& b) override
        {
            return pass("journal") && InstallFileOps::writeJournal(a, b);
        }

    private:
        // Counts just the calls of the chosen kind, because || stops when its left side is true.
        // For "copy" with 3, calls 1 and 2 pass, the third fails and later ones pass again.
        bool pass(const char* operation) { return m_operation != QLatin1String(operation) || ++m_calls != m_failAt; }

        QString m_operation;
        int m_failAt;
        int m_calls = 0;
    };

private slots:
    // The unit follows from the byte count before rounding: 1048575 is below 1048576 and stays in
    // KB, where 1023.999 is printed as 1024.00. There is no step above GB, so 5 TiB reads
    // 5120.00GB. Negative sizes pick their unit by magnitude: -2048 gives -2.00KB.
    void formatSize_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << QStringLiteral("0B");
        QTest::newRow("1023") << qint64(1023) << QStringLiteral("1023B");
        QTest::newRow("1024") << qint64(1024) << QStringLiteral("1.00KB");
        QTest::newRow("1536") << qint64(1536) << QStringLiteral("1.50KB");
        QTest::newRow("just below 1 MiB") << qint64(1048575) << QStringLiteral("1024.00KB");
        QTest::newRow("1048576") << qint64(1048576) << QStringLiteral("1.00MB");
        QTest::newRow("1073741823") << qint64(1073741823) << QStringLiteral("1024.00MB");
        QTest::newRow("1073741824") << qint64(1073741824) << QStringLiteral("1.00GB");
        QTest::newRow("5 TiB") << (qint64(5) << 40) << QStringLiteral("5120.00GB");
        QTest::newRow("-1") << qint64(-1) << QStringLiteral("-1B");
        QTest::newRow("-2048") << qint64(-2048) << QStringLiteral("-2.00KB");
    }

    void formatSize()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(kivoupdate::formatSize(n), text);
    }

    // A maximum of 0 or -1 gives 0, and 300 of 100 is held at 100. Fractions are cut: 999 of 1000
    // is 99.9 and gives 99, so 100 does not appear before the end. The low 32 bits of both values
    // in the last row are zero, so narrowing them to int would lose the 75.
    void percentNeverDividesByZero_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<int>("percent");
        QTest::newRow("half") << qint64(50) << qint64(100) << 50;
        QTest::newRow("rounds down") << qint64(999) << qint64(1000) << 99;
        QTest::newRow("zero maximum") << qint64(500) << qint64(0) << 0;
        QTest::newRow("unknown length") << qint64(500) << qint64(-1) << 0;
        QTest::newRow("beyond the maximum") << qint64(300) << qint64(100) << 100;
        QTest::newRow("large") << (qint64(3) << 40) << (qint64(4) << 40) << 75;
    }

    void percentNeverDividesByZero()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, maximum);
        QFETCH(int, percent);
        QCOMPARE(kivoupdate::percentOf(position, maximum), percent);
    }

    // The short rows hold well-known digests as fixed text, while Qt computes the long one. Its 7
    // extra bytes make 3145735, an odd size, so reading in blocks of an even size ends with a
    // partly filled one.
    void md5OfFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("md5");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
        QTest::newRow("abc") << QByteArray("abc") << QStringLiteral("900150983cd24fb0d6963f7d28e17f72");
        // Longer than one read block.
        QTest::newRow("3 MiB")
            << QByteArray(3 * 1024 * 1024 + 7, 'k')
            << QString::fromLatin1(
                   QCryptographicHash::hash(QByteArray(3 * 1024 * 1024 + 7, 'k'), QCryptographicHash::Md5).toHex());
    }

    void md5OfFiles()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, md5);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("f")), content));
        QCOMPARE(kivoupdate::fileMd5Hex(dir.filePath(QStringLiteral("f"))), md5);
        kivoupdate::Md5Stream stream;
        // Cut at byte 5 to show that the digest does not depend on how the data is split. "empty"
        // and "abc" are shorter than that, so mid(5) is empty and adding no bytes must change
        // nothing.
        stream.add(content.left(5));
        stream.add(content.mid(5));
        QCOMPARE(stream.hex(), md5);
    }

    // A missing file gives the digest of zero bytes, just as an empty file does. The digest alone
    // cannot tell the two apart, so a caller that cares must check that the file exists.
    void missingFileHasTheEmptyDigest()
    {
        QCOMPARE(kivoupdate::fileMd5Hex(QStringLiteral("/nonexistent/kivo")),
                 QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

    // The same digest in upper and lower case must match, while a single different digit must not.
    // An empty hash does not match a real digest, so a missing hash is not taken as a successful
    // check.
    void hashComparisonIgnoresCase()
    {
        QVERIFY(kivoupdate::sameHash(QStringLiteral("900150983cd24fb0d6963f7d28e17f72"),
                                     QStringLiteral("900150983CD24FB0D6963F7D28E17F72")));
        QVERIFY(!kivoupdate::sameHash(QStringLiteral("900150983cd24fb0d6963f7d28e17f72"),
                                      QStringLiteral("900150983cd24fb0d6963f7d28e17f73")));
        QVERIFY(!kivoupdate::sameHash(QStringLiteral("900150983cd24fb0d6963f7d28e17f72"), QString()));
    }

    void copyFileTo()
    {
        QTemporaryDir dir;
        const QByteArray content(70000, 'x');
        QVERIFY(writeFile(dir.filePath(QStringLiteral("s")), content));
        // The old target is longer than the source, 100000 bytes against 70000, so any old bytes
        // left after the new end would make the comparison fail.
        QVERIFY(writeFile(dir.filePath(QStringLiteral("d")), QByteArray(100000, 'y')));
        QVERIFY(kivoupdate::copyFileTo(dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("d"))));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("d"))), content);
        QVERIFY(!kivoupdate::copyFileTo(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("d2"))));
        // The folder "no" does not exist. The copy fails and does not create it, so making folders
        // is up to the caller.
        QVERIFY(!kivoupdate::copyFileTo(dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("no/d"))));
    }

    // The comparison covers the complete folder, so this also fails when the install leaves its
    // work folder or another stray file behind.
    void installReplacesEveryFile()
    {
        Program p;
        QVERIFY(kivoupdate::installFiles(p.path(), p.plan));
        QCOMPARE(p.contents(), p.expected("new"));
        QVERIFY(QFileInfo(p.dir.filePath(QStringLiteral("KivoClient"))).isExecutable());
    }

    // The second target has no old file to keep, and its folders plugins and plugins/x have to be
    // made by the install.
    void installCreatesNewFilesAndFolders()
    {
        Program p({QStringLiteral("KivoClient"), QStringLiteral("plugins/x/extra.so")});
        QVERIFY(kivoupdate::installFiles(p.path(), p.plan));
        QCOMPARE(p.contents(), p.expected("new"));
    }

    void targetsNamedLikeTemporaryFiles()
    {
        // Names a manifest may give that other installs used for their own copies: each is just a file.
        Program p({QStringLiteral("KivoClient"), QStringLiteral("KivoClient.kivo-new"),
                   QStringLiteral("KivoClient.kivo-old"), QStringLiteral("KivoClient.new")});
        QVERIFY(kivoupdate::installFiles(p.path(), p.plan));
        QCOMPARE(p.contents(), p.expected("new"));
    }

    // The swaps come after the copies, the backups and the journal, so in the copy, keep and
    // journal rows no swap has begun. When the third swap fails, two new files are already in
    // place and must be put back.
    void failureLeavesEveryOldFile_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("failAt"); // 1-based call of that operation
        QTest::newRow("first copy") << QStringLiteral("copy") << 1;
        QTest::newRow("third copy") << QStringLiteral("copy") << 3;
        QTest::newRow("last copy") << QStringLiteral("copy") << 4;
        QTest::newRow("keeping the second old file") << QStringLiteral("keep") << 2;
        QTest::newRow("journal") << QStringLiteral("journal") << 1;
        QTest::newRow("first swap") << QStringLiteral("replace") << 1;
        QTest::newRow("third swap") << QStringLiteral("replace") << 3;
        QTest::newRow("last swap") << QStringLiteral("replace") << 4;
        QTest::newRow("installed file spoilt") << QStringLiteral("damage") << 2;
    }

    void failureLeavesEveryOldFile()
    {
        QFETCH(QString, operation);
        QFETCH(int, failAt);
        Program p;
        FailingOps ops(operation, failAt);
        QString failed;
        QVERIFY(!kivoupdate::installFiles(p.path(), p.plan, ops, &failed));
        QVERIFY(!failed.isEmpty());
        // The old state has no work folder in it, so a failed install must clean up after itself
        // as well as restore the files.
        QCOMPARE(p.contents(), p.expected("old"));
        QVERIFY(QFileInfo(p.dir.filePath(QStringLiteral("KivoClient"))).isExecutable());
        // The downloads stay for the next try.
        QCOMPARE(readFile(p.plan[0].download), QByteArray("new KivoClient"));
    }

    void aStagedFileThatDoesNotMatchIsNotInstalled()
    {
        Program p;
        // Spoils the third entry of four. The others still match their hashes, yet none of them
        // may be installed.
        p.plan[2].hash = md5("something else");
        QVERIFY(!kivoupdate::installFiles(p.path(), p.plan));
        QCOMPARE(p.contents(), p.expected("old"));
    }

    // The second pair has a target that does not exist before the update, so recovery must also
    // cope with a file that has no old version and with its new folders.
    void crashAtEveryStep_data()
    {
        QTest::addColumn<QStringList>("targets");
        QTest::addColumn<bool>("damageStaged"); // a staged copy spoilt while the program was down
        const QStringList twoOld {QStringLiteral("KivoClient"), QStringLiteral("data/a.txt")};
        const QStringList oneNew {QStringLiteral("KivoClient"), QStringLiteral("plugins/x/extra.so")};
        QTest::newRow("two old files") << twoOld << false;
        QTest::newRow("one new file in a new folder") << oneNew << false;
        QTest::newRow("two old files, staged copy spoilt") << twoOld << true;
        QTest::newRow("one new file, staged copy spoilt") << oneNew << true;
    }

    void crashAtEveryStep()
    {
        QFETCH(QStringList, targets);
        QFETCH(bool, damageStaged);
        QByteArray output;
        {
            // A run that does not die reports how many steps it took, which sets the range of the
            // loop below.
            Program whole(targets);
            QCOMPARE(runCrasher(whole, 0, &output), 0);
            QVERIFY2(output.contains("installed=1"), output.constData());
            QCOMPARE(whole.contents(), whole.expected("new"));
        }
        // Skips the 6 characters of "steps=" and reads up to the end of that line; text that is no
        // number gives 0.
        const int steps = output.mid(output.indexOf("steps=") + 6).split('\n').first().toInt();
        // The lower bound is 6: two steps for each of the two files, the journal and a first swap.
        // With a count of 0 the loop below would not run once and the test would pass without
        // checking anything.
        QVERIFY(steps >= 2 * 2 + 1 + 1);

        for (int step = 1; step <= steps; ++step) {
            Program p(targets);
            // 86 marks the planned death; 0 would mean that the install ran through, and -1 that
            // the helper itself broke.
            QCOMPARE(runCrasher(p, step), 86);
            const QString work = p.dir.filePath(kivoupdate::installWorkFolderName());
            // Looked up before the recovery, because that removes the work folder.
            const bool journal = QFileInfo::exists(work + QStringLiteral("/journal"));
            // Copies that were good when the journal was written are ruined now, so recovery
            // cannot rely on the journal alone and has to check them again. If nothing was staged
            // yet, the loop finds no files.
            if (damageStaged) {
                QDirIterator it(work + QStringLiteral("/staged"), QDir::Files);
                while (it.hasNext())
                    writeFile(it.next(), "spoilt");
            }

            // The next start of either program.
            const kivoupdate::Recovery recovery = kivoupdate::finishInterruptedInstall(p.path());
            const QMap<QString, QByteArray> now = p.contents();
            const QString where = QStringLiteral("died at step %1 of %2").arg(step).arg(steps);
            // Either state is right here, depending on how far the install got and whether the
            // copies are still good; a mix of the two is not.
            QVERIFY2(now == p.expected("old") || now == p.expected("new"),
                     qPrintable(where + QStringLiteral(": ") + QStringList(now.keys()).join(u' ')));
            if (journal && !damageStaged) {
                // Every staged file was complete and checked before the journal was written.
                QVERIFY2(now == p.expected("new"), qPrintable(where));
                QCOMPARE(recovery, kivoupdate::Recovery::RolledForward);
            }
            QVERIFY2(!QFileInfo::exists(work), qPrintable(where));
            // A second recovery finds nothing to do, which shows that the first one finished its
            // work.
            QCOMPARE(kivoupdate::finishInterruptedInstall(p.path()), kivoupdate::Recovery::Nothing);
            if (now == p.expected("new"))
                QVERIFY(QFileInfo(p.dir.filePath(QStringLiteral("KivoClient"))).isExecutable());

            // A new install runs on what the recovery left.
            QVERIFY2(kivoupdate::installFiles(p.path(), p.plan), qPrintable(where));
            QCOMPARE(p.contents(), p.expected("new"));
        }
    }

    // The dead helper leaves a journal, and the test then takes the lock as a living program
    // would. While it is held, recovery answers Busy and a new install refuses; once it is
    // released, the same folder rolls forward.
    void aRunningInstallIsLeftAlone()
    {
        Program p;
        QCOMPARE(runCrasher(p, 2 * 4 + 1 + 1), 86); // four copies, four backups, the journal, then the first swap
        const QString work = p.dir.filePath(kivoupdate::installWorkFolderName());
        QVERIFY(QFileInfo::exists(work + QStringLiteral("/journal")));
        // A living program holds the lock: the install is its own, not a leftover.
        kivo::FileLock lock(work + QStringLiteral("/lock"));
        QCOMPARE(lock.tryLock(), kivo::FileLock::Result::Locked);
        QCOMPARE(kivoupdate::finishInterruptedInstall(p.path()), kivoupdate::Recovery::Busy);
        QVERIFY(!kivoupdate::installFiles(p.path(), p.plan));
        QVERIFY(QFileInfo::exists(work + QStringLiteral("/journal")));
        // Still being refused here shows that the two calls above neither removed the lock file
        // nor freed the lock. It also needs two FileLock objects to exclude each other within one
        // process.
        kivo::FileLock second(work + QStringLiteral("/lock"));
        QCOMPARE(second.tryLock(), kivo::FileLock::Result::Busy);
        lock.unlock();
        QCOMPARE(kivoupdate::finishInterruptedInstall(p.path()), kivoupdate::Recovery::RolledForward);
        QCOMPARE(p.contents(), p.expected("new"));
    }

    // What a program killed right after making the lock file leaves (or a power cut before its bytes reached
    // the disk): the file is no program's lock, whatever it holds.
    void aLeftoverLockFileIsNoLock_data()
    {
        QTest::addColumn<QString>("content"); // "<dead>" stands for the id of a process that has ended
        QTest::addColumn<bool>("journal"); // the crash came after the journal was written
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("empty, journal written") << QString() << true;
        QTest::newRow("dead process") << QStringLiteral("<dead>") << false;
        QTest::newRow("dead process, journal written") << QStringLiteral("<dead>") << true;
        QTest::newRow("dead process, with name and host") << QStringLiteral("<dead>\nKivoUpdate\nhost\n") << true;
        QTest::newRow("not a number") << QStringLiteral("\xff\xfe garbage") << false;
    }

    void aLeftoverLockFileIsNoLock()
    {
        QFETCH(QString, content);
        QFETCH(bool, journal);
        // Starting a process and waiting for its end gives an id that was real but is no longer in
        // use. The id must be read before waitForFinished(), because QProcess reports 0 once the
        // process has ended.
        if (content.contains(QStringLiteral("<dead>"))) {
            QProcess ended;
            ended.start(QStringLiteral(KIVO_INSTALL_CRASHER), {});
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            content.replace(QStringLiteral("<dead>"), QString::number(pid));
        }
        Program p;
        const QString work = p.dir.filePath(kivoupdate::installWorkFolderName());
        // With a journal, the lock file lies beside a half-done install that installFiles has to
        // deal with itself, as no recovery is called first. Without one, the work folder holds
        // nothing but the lock file.
        if (journal)
            QCOMPARE(runCrasher(p, 2 * 4 + 1 + 1), 86);
        else
            QVERIFY(QDir().mkpath(work));
        // Written after the helper has ended, so that this content replaces any lock file the
        // helper left.
        QVERIFY(writeFile(work + QStringLiteral("/lock"), content.toUtf8()));

        QVERIFY(kivoupdate::installFiles(p.path(), p.plan));
        QCOMPARE(p.contents(), p.expected("new"));
        QVERIFY(!QFileInfo::exists(work));
    }

    // Here recovery, not a new install, meets the leftover: an empty lock file must not make it
    // answer Busy, and the journal beside it must still be rolled forward.
    void aLeftoverLockFileIsNoLockAtStart()
    {
        Program p;
        QCOMPARE(runCrasher(p, 2 * 4 + 1 + 1), 86);
        const QString work = p.dir.filePath(kivoupdate::installWorkFolderName());
        QVERIFY(writeFile(work + QStringLiteral("/lock"), QByteArray()));
        QCOMPARE(kivoupdate::finishInterruptedInstall(p.path()), kivoupdate::Recovery::RolledForward);
        QCOMPARE(p.contents(), p.expected("new"));
        QVERIFY(!QFileInfo::exists(work));
    }
};

// Makes a main() without an application object. QProcess still works, because the tests wait for
// the helper with blocking calls and need no event loop. The .moc file is included because the
// Q_OBJECT class is defined in a source file; without its code the program would not link.
QTEST_APPLESS_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
