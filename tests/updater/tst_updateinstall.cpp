#include "Md5HashUnit.h"
#include "UpdateTestFiles.h"
#include "UpdateUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using updatetest::readFile;
using updatetest::writeFile;

class TestUpdateInstall final : public QObject
{
    Q_OBJECT

private:
    // Four installed files with old contents and four downloads with new ones.
    struct Program
    {
        QTemporaryDir dir;
        QList<kivoupdate::PlannedFile> plan;
        QStringList names {QStringLiteral("KivoClient"), QStringLiteral("Resource.rcc"), QStringLiteral("data/a.txt"),
                           QStringLiteral("data/b.txt")};

        Program()
        {
            for (const QString& name : std::as_const(names)) {
                writeFile(dir.filePath(name), "old " + name.toUtf8());
                const QString download = dir.filePath(QStringLiteral("tmp/") + QString(name).replace(u'/', u'_'));
                writeFile(download, "new " + name.toUtf8());
                plan.append({download, dir.filePath(name)});
            }
            QFile::setPermissions(dir.filePath(names[0]), QFile::permissions(dir.filePath(names[0])) | QFile::ExeOwner);
        }

        QStringList leftovers() const
        {
            QStringList found;
            for (const QString& sub : {QString(), QStringLiteral("data")}) {
                const QStringList entries = QDir(dir.filePath(sub)).entryList(QDir::Files);
                for (const QString& e : entries)
                    if (e.contains(QStringLiteral(".kivo-")))
                        found << e;
            }
            return found;
        }
    };

private slots:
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
        QCOMPARE(kivoupdate::FormatSize(n), text);
    }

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
        QCOMPARE(kivoupdate::FileMD5Hex(dir.filePath(QStringLiteral("f"))), md5);
        kivoupdate::Md5Stream stream;
        stream.add(content.left(5));
        stream.add(content.mid(5));
        QCOMPARE(stream.hex(), md5);
    }

    void missingFileHasTheEmptyDigest()
    {
        QCOMPARE(kivoupdate::FileMD5Hex(QStringLiteral("/nonexistent/kivo")),
                 QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    }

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
        QVERIFY(writeFile(dir.filePath(QStringLiteral("d")), QByteArray(100000, 'y')));
        QVERIFY(kivoupdate::CopyFileTo(dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("d"))));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("d"))), content);
        QVERIFY(!kivoupdate::CopyFileTo(dir.filePath(QStringLiteral("none")), dir.filePath(QStringLiteral("d2"))));
        QVERIFY(!kivoupdate::CopyFileTo(dir.filePath(QStringLiteral("s")), dir.filePath(QStringLiteral("no/d"))));
    }

    void installReplacesEveryFile()
    {
        Program p;
        QVERIFY(kivoupdate::installFiles(p.plan));
        for (const QString& name : std::as_const(p.names))
            QCOMPARE(readFile(p.dir.filePath(name)), "new " + name.toUtf8());
        QVERIFY(QFileInfo(p.dir.filePath(QStringLiteral("KivoClient"))).isExecutable());
        QVERIFY2(p.leftovers().isEmpty(), qPrintable(p.leftovers().join(u' ')));
    }

    void installCreatesNewFilesAndFolders()
    {
        Program p;
        const QString download = p.dir.filePath(QStringLiteral("tmp/extra"));
        QVERIFY(writeFile(download, "extra"));
        p.plan.append({download, p.dir.filePath(QStringLiteral("plugins/x/extra.so"))});
        QVERIFY(kivoupdate::installFiles(p.plan));
        QCOMPARE(readFile(p.dir.filePath(QStringLiteral("plugins/x/extra.so"))), QByteArray("extra"));
    }

    void failureLeavesEveryOldFile_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("failAt"); // 1-based call of that operation
        QTest::newRow("third copy") << QStringLiteral("copy") << 3;
        QTest::newRow("first copy") << QStringLiteral("copy") << 1;
        QTest::newRow("last copy") << QStringLiteral("copy") << 4;
        // Renames go old-aside, new-in-place per file: the 6th is the third file's new one.
        QTest::newRow("third swap") << QStringLiteral("rename") << 6;
        QTest::newRow("last swap") << QStringLiteral("rename") << 8;
        QTest::newRow("keeping an old file") << QStringLiteral("rename") << 5;
    }

    void failureLeavesEveryOldFile()
    {
        QFETCH(QString, operation);
        QFETCH(int, failAt);
        Program p;
        int calls = 0;
        kivoupdate::InstallOps ops;
        const auto failing = [&calls, failAt](auto real) {
            return
                [&calls, failAt, real](const QString& a, const QString& b) { return ++calls != failAt && real(a, b); };
        };
        if (operation == QStringLiteral("copy"))
            ops.copy = failing(kivoupdate::CopyFileTo);
        else
            ops.rename = failing(kivoupdate::renameFile);
        QString failed;
        QVERIFY(!kivoupdate::installFiles(p.plan, ops, &failed));
        QVERIFY(!failed.isEmpty());
        for (const QString& name : std::as_const(p.names))
            QCOMPARE(readFile(p.dir.filePath(name)), "old " + name.toUtf8());
        QVERIFY(QFileInfo(p.dir.filePath(QStringLiteral("KivoClient"))).isExecutable());
        QVERIFY2(p.leftovers().isEmpty(), qPrintable(p.leftovers().join(u' ')));
        // The downloads stay for the next try.
        QCOMPARE(readFile(p.plan[0].download), QByteArray("new KivoClient"));
    }
};

QTEST_APPLESS_MAIN(TestUpdateInstall)
#include "tst_updateinstall.moc"
