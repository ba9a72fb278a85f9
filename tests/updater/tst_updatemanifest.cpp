/*
 * Tests how an update manifest is read, how its version is compared with the client's, and how its
 * entries become a plan of downloads and targets. The manifests are XML text built in memory. The
 * path tests use real temporary folders with links, because a path can look right as text and
 * still lead outside. Reading and planning follow the same rule: one fault refuses the whole input
 * and empties the output, so nothing from an earlier call or a partly read text survives.
 */
#include "UpdateManifest.h"
#include "UpdatePaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestUpdateManifest final : public QObject
{
    Q_OBJECT

private:
    // All three arguments go in as raw XML, so a caller must escape special characters itself. The
    // tests pass with a root called Anything, so the reader does not depend on the root's name.
    static QByteArray manifest(const QByteArray& files, const QByteArray& version = "1.91",
                               const QByteArray& message = "新版本")
    {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Anything><NewVer>" + version + "</NewVer><UpdateMessage>"
            + message + "</UpdateMessage><UpdateFiles>" + files + "</UpdateFiles></Anything>";
    }

private slots:
    void readsTheSixAttributesInOrder()
    {
        // Entries are found by their place, not by their element name: File and Other are direct
        // children of UpdateFiles and count, while Child lies one level deeper and does not. That
        // makes two items, not three. The extra attribute is ignored.
        const QByteArray text = manifest(
            "<File FileName=\"a.bin\" Url=\"http://h/a\" HashCode=\"ABC\" Filesize=\"12\" Caption=\"主程序\" "
            "DestDir=\"KivoClient\" Extra=\"x\"/>"
            "<Other filename=\"lower\" FileName=\"b.bin\"><Child FileName=\"nested\"/></Other>");
        UpdateManifest list;
        QVERIFY(kivoupdate::readManifest(text, list));
        QCOMPARE(list.NewVer, QStringLiteral("1.91"));
        QCOMPARE(list.UpdateMessage, QStringLiteral("新版本"));
        QCOMPARE(list.items.size(), 2);
        const ManifestFile& a = list.items[0];
        QCOMPARE(a.FileName, QStringLiteral("a.bin"));
        QCOMPARE(a.Url, QStringLiteral("http://h/a"));
        QCOMPARE(a.HashCode, QStringLiteral("ABC"));
        QCOMPARE(a.Filesize, 12);
        QCOMPARE(a.Caption, QStringLiteral("主程序"));
        QCOMPARE(a.DestDir, QStringLiteral("KivoClient"));
        // Names differ in letter case are not found; absent attributes are empty.
        QCOMPARE(list.items[1].FileName, QStringLiteral("b.bin"));
        QVERIFY(list.items[1].Url.isEmpty());
        QCOMPARE(list.items[1].Filesize, 0);
    }

    // A manifest without entries is still valid, so true does not tell a caller that there is
    // something to install.
    void emptyUpdateFilesAndMessage()
    {
        UpdateManifest list;
        QVERIFY(kivoupdate::readManifest(manifest("", "2", ""), list));
        QVERIFY(list.items.isEmpty());
        QVERIFY(list.UpdateMessage.isEmpty());
        QCOMPARE(list.NewVer, QStringLiteral("2"));
    }

    // The line break inside the element must reach the caller as it is, neither trimmed nor turned
    // into a blank.
    void messageKeepsItsLines()
    {
        UpdateManifest list;
        QVERIFY(kivoupdate::readManifest(manifest("", "2", "第一行\n第二行"), list));
        QCOMPARE(list.UpdateMessage, QStringLiteral("第一行\n第二行"));
    }

    void readingTwiceKeepsOnlyTheSecond()
    {
        UpdateManifest list;
        QVERIFY(kivoupdate::readManifest(manifest("<F FileName=\"1\"/><F FileName=\"2\"/>"), list));
        // The version is empty this time, so the 1.91 from the first manifest has to be cleared
        // and not merely overwritten when a new value turns up.
        QVERIFY(kivoupdate::readManifest(manifest("<F FileName=\"3\"/>", "", ""), list));
        QCOMPARE(list.items.size(), 1);
        QCOMPARE(list.items[0].FileName, QStringLiteral("3"));
        QVERIFY(list.NewVer.isEmpty());
    }

    // The 80 bytes of "truncated" end inside the opening UpdateMessage tag, after NewVer with its
    // 1.91 is complete, so values already read must be dropped. "two roots" goes wrong after a
    // complete document, so the text has to be read to its end before success is reported.
    void malformedGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body>");
        QTest::newRow("truncated") << manifest("<F FileName=\"1\"/>").left(80);
        QTest::newRow("two roots") << manifest("") + "<Again/>";
        // The length is given because the data begins with a zero byte; without it the array would
        // be empty and repeat the first row.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe<", 4);
    }

    void malformedGivesNothing()
    {
        QFETCH(QByteArray, text);
        UpdateManifest list;
        // Fills the list first, so the checks below show that a failed read clears it and does not
        // just leave it alone.
        QVERIFY(kivoupdate::readManifest(manifest("<F FileName=\"1\"/>"), list));
        QString error;
        QVERIFY(!kivoupdate::readManifest(text, list, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(list.items.isEmpty());
        QVERIFY(list.NewVer.isEmpty());
    }

    // The return value is left unchecked, as refusing the document and passing over the entity are
    // both fine. What counts is that no file content reaches NewVer; "root" is an account name
    // found in /etc/passwd.
    void externalEntitiesAreNotRead()
    {
        UpdateManifest list;
        kivoupdate::readManifest("<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a><NewVer>&e;</NewVer></a>",
                                 list);
        QVERIFY(!list.NewVer.contains(QStringLiteral("root")));
    }

    // The results are those of comparing decimal numbers: 2 is above 1.90, and 1.9 is no newer
    // than 1.90. A manifest version that is no finite number never asks for an update; "inf" needs
    // care, since as a number it would beat any client. An unreadable client version does not
    // block an update: 0.1 is newer than "x".
    void versionTest_data()
    {
        QTest::addColumn<QString>("newVer");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("update");
        QTest::newRow("greater") << QStringLiteral("1.91") << QStringLiteral("1.90") << true;
        QTest::newRow("whole") << QStringLiteral("2") << QStringLiteral("1.90") << true;
        QTest::newRow("equal") << QStringLiteral("1.90") << QStringLiteral("1.90") << false;
        QTest::newRow("same number") << QStringLiteral("1.9") << QStringLiteral("1.90") << false;
        QTest::newRow("lower") << QStringLiteral("1.5") << QStringLiteral("1.90") << false;
        QTest::newRow("missing") << QString() << QStringLiteral("1.90") << false;
        QTest::newRow("not a number") << QStringLiteral("abc") << QStringLiteral("1.90") << false;
        QTest::newRow("comma") << QStringLiteral("1,95") << QStringLiteral("1.90") << false;
        QTest::newRow("client not a number") << QStringLiteral("0.1") << QStringLiteral("x") << true;
        QTest::newRow("blanks") << QStringLiteral(" 1.95\n") << QStringLiteral("1.90") << true;
        QTest::newRow("nan") << QStringLiteral("nan") << QStringLiteral("1.90") << false;
        QTest::newRow("inf") << QStringLiteral("inf") << QStringLiteral("1.90") << false;
    }

    void versionTest()
    {
        QFETCH(QString, newVer);
        QFETCH(QString, client);
        QFETCH(bool, update);
        QCOMPARE(kivoupdate::isNewerVersion(newVer, client), update);
    }

    // Backslashes count as separators and drive letters are refused on any platform, since a
    // manifest may use either style. Dots are resolved before the check: data/../c.txt stays
    // inside as c.txt, while data/../../x climbs out. A path that names a folder is refused too,
    // as the target must be a file.
    void pathsInsideTheFolder_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // relative to the folder; empty: refused
        QTest::newRow("plain") << QStringLiteral("KivoClient") << QStringLiteral("KivoClient");
        QTest::newRow("sub") << QStringLiteral("data/a.txt") << QStringLiteral("data/a.txt");
        QTest::newRow("backslash") << QStringLiteral("data\\b.txt") << QStringLiteral("data/b.txt");
        QTest::newRow("dot dot inside") << QStringLiteral("data/../c.txt") << QStringLiteral("c.txt");
        QTest::newRow("new folder") << QStringLiteral("new/deep/d.txt") << QStringLiteral("new/deep/d.txt");
        QTest::newRow("climbs out") << QStringLiteral("../../.bashrc") << QString();
        QTest::newRow("climbs out backslash") << QStringLiteral("..\\x.dll") << QString();
        QTest::newRow("climbs out late") << QStringLiteral("data/../../x") << QString();
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << QString();
        QTest::newRow("drive") << QStringLiteral("C:\\Windows\\x.dll") << QString();
        QTest::newRow("drive relative") << QStringLiteral("C:x.dll") << QString();
        QTest::newRow("network") << QStringLiteral("\\\\host\\share\\x") << QString();
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("folder itself") << QStringLiteral(".") << QString();
        QTest::newRow("a folder") << QStringLiteral("data/") << QString();
        QTest::newRow("existing folder") << QStringLiteral("data") << QString();
        QTest::newRow("link out") << QStringLiteral("out/x.txt") << QString();
        QTest::newRow("file link out") << QStringLiteral("passwd") << QString();
        QTest::newRow("link inside") << QStringLiteral("in/a.txt") << QStringLiteral("in/a.txt");
    }

    void pathsInsideTheFolder()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QTemporaryDir outside;
        QTemporaryDir dir;
        QVERIFY(dir.isValid() && outside.isValid());
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data")));
        // Three links for the link rows: "out" leads to another folder, "passwd" to a file
        // elsewhere, and "in" back to data. The first two contain no dots or absolute parts, so
        // checking the text alone would let them through.
        QVERIFY(QFile::link(outside.path(), dir.filePath(QStringLiteral("out"))));
        QVERIFY(QFile::link(QStringLiteral("/etc/passwd"), dir.filePath(QStringLiteral("passwd"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("data")), dir.filePath(QStringLiteral("in"))));
        const QString resolved = kivoupdate::resolveInside(dir.path(), path);
        // An allowed path keeps its link name: in/a.txt comes back as in/a.txt below the folder,
        // not as data/a.txt. A refusal is an empty string.
        QCOMPARE(resolved, expected.isEmpty() ? QString() : QDir::cleanPath(dir.filePath(expected)));
    }

    void planRefusesTheWholeUpdate()
    {
        QTemporaryDir program;
        QVERIFY(program.isValid());
        QVERIFY(QDir(program.path()).mkpath(QStringLiteral("tmp")));
        const QString tmp = program.filePath(QStringLiteral("tmp"));
        UpdateManifest list;
        // In each entry the first value names the download inside tmp and the last one the target
        // inside the program folder. The folder sub does not exist, and planning accepts that.
        list.items = {{QStringLiteral("a"), {}, {}, 0, {}, QStringLiteral("a.txt")},
                      {QStringLiteral("b"), {}, {}, 0, {}, QStringLiteral("sub/b.txt")}};
        QList<kivoupdate::PlannedFile> plan;
        QString bad;
        QVERIFY(kivoupdate::planUpdate(list, program.path(), tmp, plan, bad));
        QCOMPARE(plan.size(), 2);
        QCOMPARE(plan[1].download, QDir(tmp).filePath(QStringLiteral("b")));
        QCOMPARE(plan[1].target, program.filePath(QStringLiteral("sub/b.txt")));

        // One bad entry anywhere refuses all of them.
        list.items.append({QStringLiteral("c"), {}, {}, 0, {}, QStringLiteral("../../.bashrc")});
        QVERIFY(!kivoupdate::planUpdate(list, program.path(), tmp, plan, bad));
        QCOMPARE(bad, QStringLiteral("../../.bashrc"));
        // The plan held two entries from the successful call, so this shows that a refusal empties
        // it.
        QVERIFY(plan.isEmpty());

        // Replacing the last entry leaves one fault at a time. Here the target is fine and the
        // download name climbs out of tmp, so bad carries that name instead.
        list.items.last() = {QStringLiteral("../c"), {}, {}, 0, {}, QStringLiteral("c.txt")};
        QVERIFY(!kivoupdate::planUpdate(list, program.path(), tmp, plan, bad));
        QCOMPARE(bad, QStringLiteral("../c"));

        // Two entries for one target or one download cannot both be installed.
        list.items.last() = {QStringLiteral("c"), {}, {}, 0, {}, QStringLiteral("sub/../a.txt")};
        QVERIFY(!kivoupdate::planUpdate(list, program.path(), tmp, plan, bad));
        list.items.last() = {QStringLiteral("a"), {}, {}, 0, {}, QStringLiteral("c.txt")};
        QVERIFY(!kivoupdate::planUpdate(list, program.path(), tmp, plan, bad));
    }

    // The install keeps its journal and its copies in .kivo-update, so an entry that wrote there
    // could replace them during the install. The folder must be recognised with backslashes and
    // after a detour through data/.. as well. The comparison goes by whole path parts, which is
    // why .kivo-update2/x is allowed.
    void noTargetInTheInstallsOwnFolder_data()
    {
        QTest::addColumn<QString>("dest");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("journal") << QStringLiteral(".kivo-update/journal") << false;
        QTest::newRow("staged copy") << QStringLiteral(".kivo-update\\staged\\0") << false;
        QTest::newRow("through a subfolder") << QStringLiteral("data/../.kivo-update/backup/1") << false;
        QTest::newRow("the folder itself") << QStringLiteral(".kivo-update") << false;
        // Names that only look like the install's are ordinary files.
        QTest::newRow("old staging name") << QStringLiteral("KivoClient.kivo-new") << true;
        QTest::newRow("similar folder") << QStringLiteral(".kivo-update2/x") << true;
    }

    void noTargetInTheInstallsOwnFolder()
    {
        QFETCH(QString, dest);
        QFETCH(bool, allowed);
        QTemporaryDir program;
        const QString tmp = program.filePath(QStringLiteral("tmp"));
        QVERIFY(QDir().mkpath(tmp));
        UpdateManifest list;
        list.items = {{QStringLiteral("a"), {}, {}, 0, {}, dest}};
        QList<kivoupdate::PlannedFile> plan;
        QString bad;
        QCOMPARE(kivoupdate::planUpdate(list, program.path(), tmp, plan, bad), allowed);
        // The refused path is reported as the manifest wrote it, with its backslashes and dots,
        // not in its resolved form.
        if (!allowed)
            QCOMPARE(bad, dest);
    }
};

// No application object is made, as these tests need no event loop. The .moc file included next
// belongs to the Q_OBJECT class above, which is defined in this source file.
QTEST_APPLESS_MAIN(TestUpdateManifest)
#include "tst_updatemanifest.moc"
