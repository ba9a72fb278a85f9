// The SP recorder against scripted refreshes of a schedule, and the file it keeps across runs.

#include "Clock.h"
#include "KivoException.h"
#include "MatchList.h"
#include "ScriptedSchedule.h"
#include "SpHistoryStore.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Issue = QStringLiteral("26121");
// UTC keeps every day 24 hours long, so adding days or minutes never meets a clock change.
const QDateTime Start(QDate(2026, 12, 15), QTime(12, 0), Qt::UTC);

// The key is the match number and the text its SP values separated by commas. A value's position,
// counted from 0, is the option number found in the history.
std::unique_ptr<MatchList> schedule(const QMap<int, QString>& matches, const QString& issue = Issue)
{
    return scriptedSchedule(issue, matches);
}

// The moment the given number of minutes after Start, in the milliseconds that SpPoint holds.
qint64 at(int minutes)
{
    return Start.addSecs(minutes * 60).toMSecsSinceEpoch();
}

QString rowText(const SpHistoryRow& r)
{
    return QStringLiteral("%1/%2/%3/%4@%5=%6")
        .arg(r.gameId)
        .arg(r.issue)
        .arg(r.matchNo)
        .arg(r.option)
        .arg((r.seenAtMs - Start.toMSecsSinceEpoch()) / 60000)
        .arg(r.sp);
}

// A filter left out does not restrict the rows. They keep the order in which readRows returns
// them, so comparisons check that order too.
QStringList rowsOf(const QString& file, const std::optional<QString>& issue = {}, const std::optional<int>& match = {})
{
    QStringList rows;
    for (const SpHistoryRow& r : SpHistoryStore::readRows(file, issue, match))
        rows << rowText(r);
    return rows;
}

// Replaces the whole content. The file is closed when f goes out of scope, so the bytes are
// written before the caller opens it again.
void writeBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each test works in its own temporary folder and moves its own clock, so no test depends on
// another. recordSchedule() returns how many values it added, which lets a test check a refresh
// without reading the file.
class TestSpHistoryStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scriptedRefreshes();
    void survivesARestart();
    void keepsFourteenDays();
    void valuesAsTheyRead();
    void unusableFileIsReplaced_data();
    void unusableFileIsReplaced();
    void readingLeavesAFileAsItIs();
};

void TestSpHistoryStore::scriptedRefreshes()
{
    QTemporaryDir dir;
    const QString file = SpHistoryStore::fileNameIn(dir.path());
    ManualClock clock(Start);
    SpHistoryStore store(file, &clock);
    QVERIFY(store.isPersistent());

    // The first schedule: everything is new.
    QCOMPARE(store.recordSchedule(
                 44, *schedule({{1, QStringLiteral("2.00,3.00,4.00")}, {2, QStringLiteral("1.50,3.80,5.20")}})),
             6);
    // The same values a minute later: nothing.
    clock.advance(60000);
    QCOMPARE(store.recordSchedule(
                 44, *schedule({{1, QStringLiteral("2.00,3.00,4.00")}, {2, QStringLiteral("1.50,3.80,5.20")}})),
             0);
    // One value moves and a match joins the issue.
    clock.advance(60000);
    // Four additions: option 0 of match 1 moves from 2.00 to 2.10, and match 3 brings three
    // values. The five unchanged values add nothing.
    QCOMPARE(store.recordSchedule(44,
                                  *schedule({{1, QStringLiteral("2.10,3.00,4.00")},
                                             {2, QStringLiteral("1.50,3.80,5.20")},
                                             {3, QStringLiteral("2.50,3.10,2.60")}})),
             4);
    // The value goes back to what it was before: a change again.
    clock.advance(60000);
    // The comparison is with the latest value only, so 2.00 after 2.10 counts although 2.00 is
    // already in the history.
    QCOMPARE(store.recordSchedule(44,
                                  *schedule({{1, QStringLiteral("2.00,3.00,4.00")},
                                             {2, QStringLiteral("1.50,3.80,5.20")},
                                             {3, QStringLiteral("2.50,3.10,2.60")}})),
             1);
    // Another game's issue of the same number is its own history.
    QCOMPARE(store.recordSchedule(45, *schedule({{1, QStringLiteral("9.00,4.50")}})), 2);
    // The file is written behind the refresh; reading it waits for the writer.
    store.flush();

    // Thirteen rows, the sum of the counts above: 6 + 0 + 4 + 1 + 2. They are ordered by game,
    // issue, match and option, and then by time.
    const QStringList expected {
        QStringLiteral("44/26121/1/0@0=2"),   QStringLiteral("44/26121/1/0@2=2.1"),
        QStringLiteral("44/26121/1/0@3=2"),   QStringLiteral("44/26121/1/1@0=3"),
        QStringLiteral("44/26121/1/2@0=4"),   QStringLiteral("44/26121/2/0@0=1.5"),
        QStringLiteral("44/26121/2/1@0=3.8"), QStringLiteral("44/26121/2/2@0=5.2"),
        QStringLiteral("44/26121/3/0@2=2.5"), QStringLiteral("44/26121/3/1@2=3.1"),
        QStringLiteral("44/26121/3/2@2=2.6"), QStringLiteral("45/26121/1/0@3=9"),
        QStringLiteral("45/26121/1/1@3=4.5"),
    };
    QCOMPARE(rowsOf(file), expected);
    // Entries 8 to 10 are the three rows of match 3. Game is not part of the filter, but game 45
    // has no match 3 to add.
    QCOMPARE(rowsOf(file, Issue, 3), expected.mid(8, 3));

    // What the grid draws from is what the file holds.
    const SpMatchHistory& history = store.matchHistory(44, Issue, 1);
    QCOMPARE(history.options.size(), 3);
    // There is no point at minute 1, because that refresh brought the same value.
    QCOMPARE(history.options.at(0), (QList<SpPoint> {{at(0), 2.0}, {at(2), 2.1}, {at(3), 2.0}}));
    QCOMPARE(history.firstMs(), at(0));
    QCOMPARE(history.lastMs(), at(3));
    // An unknown match gives an empty history, not an error.
    QVERIFY(store.matchHistory(44, Issue, 99).isEmpty());
}

// The first store ends with its scope and is never flushed by hand, so its destructor has to bring
// the pending rows to the file before the second store reads them.
void TestSpHistoryStore::survivesARestart()
{
    QTemporaryDir dir;
    const QString file = SpHistoryStore::fileNameIn(dir.path());
    ManualClock clock(Start);
    quint64 revision = 0;
    {
        SpHistoryStore store(file, &clock);
        store.recordSchedule(47, *schedule({{5, QStringLiteral("6.50,7.25")}}));
        clock.advance(60000);
        store.recordSchedule(47, *schedule({{5, QStringLiteral("6.40,7.25")}}));
        revision = store.matchHistory(47, Issue, 5).revision;
    }
    clock.advance(60000);
    SpHistoryStore store(file, &clock);
    const SpMatchHistory& history = store.matchHistory(47, Issue, 5);
    QCOMPARE(history.options.value(0), (QList<SpPoint> {{at(0), 6.5}, {at(1), 6.4}}));
    QCOMPARE(history.options.value(1), (QList<SpPoint> {{at(0), 7.25}}));
    // The last value of the earlier run counts: the same schedule again adds nothing.
    QCOMPARE(store.recordSchedule(47, *schedule({{5, QStringLiteral("6.40,7.25")}})), 0);
    // Only option 1 moves, from 7.25 to 7.30. Option 0 still matches the value loaded from the
    // file.
    QCOMPARE(store.recordSchedule(47, *schedule({{5, QStringLiteral("6.40,7.30")}})), 1);
    QVERIFY(store.matchHistory(47, Issue, 5).revision > 0);
    QVERIFY(revision > 0);
}

void TestSpHistoryStore::keepsFourteenDays()
{
    QTemporaryDir dir;
    const QString file = SpHistoryStore::fileNameIn(dir.path());
    ManualClock clock(Start);
    {
        SpHistoryStore store(file, &clock);
        store.recordSchedule(44, *schedule({{1, QStringLiteral("2.00,3.00,4.00")}}, QStringLiteral("26120")));
        clock.advance(2LL * 24 * 3600 * 1000);
        // All three values count as new though 3.00 and 4.00 are unchanged, because each issue has
        // its own history. That makes six rows, three of them two days younger.
        store.recordSchedule(44, *schedule({{1, QStringLiteral("2.20,3.00,4.00")}}, QStringLiteral("26121")));
    }
    // Thirteen days after the first values all is kept; a day and a minute later the first issue is gone.
    clock.setNow(Start.addDays(SpHistoryStore::KeepDays));
    // A store opened and closed at once: opening it is what drops old rows. At an age of exactly
    // KeepDays the first rows still stay.
    SpHistoryStore(file, &clock);
    QCOMPARE(rowsOf(file).size(), 6);
    // One minute past the limit the rows of 26120 go, while those of 26121 are nearly two days
    // short of it.
    clock.setNow(Start.addDays(SpHistoryStore::KeepDays).addSecs(60));
    SpHistoryStore(file, &clock);
    QCOMPARE(rowsOf(file, QStringLiteral("26120")), QStringList());
    QCOMPARE(rowsOf(file, QStringLiteral("26121")).size(), 3);
}

void TestSpHistoryStore::valuesAsTheyRead()
{
    // SP travel as floats; the history keeps the decimal they stand for.
    QTemporaryDir dir;
    const QString file = SpHistoryStore::fileNameIn(dir.path());
    ManualClock clock(Start);
    SpHistoryStore store(file, &clock);
    store.recordSchedule(47, *schedule({{1, QStringLiteral("1.85,150.00,0.95,12.345")}}));
    // Rows are written behind the call, so without this the file could be read too early.
    store.flush();
    const QList<SpHistoryRow> rows = SpHistoryStore::readRows(file);
    QCOMPARE(rows.size(), 4);
    // As a float 1.85 widens to about 1.8500000238, which QCOMPARE tells apart from 1.85. The
    // comparison holds only if the store goes back to the short decimal.
    QCOMPARE(rows.at(0).sp, 1.85);
    QCOMPARE(rows.at(1).sp, 150.0);
    QCOMPARE(rows.at(2).sp, 0.95);
    QCOMPARE(rows.at(3).sp, 12.345);
}

void TestSpHistoryStore::unusableFileIsReplaced_data()
{
    // The word picks the branch that spoils the file; anything but the first three ends in the
    // locking branch.
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database") << QStringLiteral("garbage");
    QTest::newRow("cut short") << QStringLiteral("truncated");
    QTest::newRow("another program's file") << QStringLiteral("foreign");
    QTest::newRow("held by another program") << QStringLiteral("locked");
}

void TestSpHistoryStore::unusableFileIsReplaced()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString file = SpHistoryStore::fileNameIn(dir.path());
    ManualClock clock(Start);
    {
        SpHistoryStore store(file, &clock);
        // Option 0 climbs from 2 to 3.99 in steps of 0.01 while the others stand still, giving 202
        // rows. The file must grow enough that more than 4096 bytes remain after the cut below.
        for (int i = 0; i < 200; ++i) {
            clock.advance(60000);
            store.recordSchedule(44, *schedule({{1, QStringLiteral("%1,3.00,4.00").arg(2 + i / 100.0)}}));
        }
    }
    const QString holder = QStringLiteral("holder");
    if (damage == QLatin1String("garbage")) {
        writeBytes(file, QByteArray(4096, 'x'));
    } else if (damage == QLatin1String("truncated")) {
        QFile f(file);
        // ReadWrite keeps the content; WriteOnly alone would empty the file on opening.
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The extra 100 bytes make the file end in the middle of a page.
        QVERIFY(f.resize(f.size() / 2 + 100));
        // What is left of the pages past the header is noise.
        f.seek(4096);
        f.write(QByteArray(f.size() - 4096, '\x5a'));
    } else if (damage == QLatin1String("foreign")) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The file remains a sound database with all its rows. The changed user_version alone has
        // to make the store turn it down.
        QVERIFY(q.exec(QStringLiteral("PRAGMA user_version = 7")));
        db.close();
    } else {
        // The named connection stays registered with Qt and open after db goes out of scope, so
        // the lock lasts while the store tries the file.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
        db.setDatabaseName(file);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
        QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
        // Never committed, so this row must not show up later. The statement fills all six columns
        // and has to follow any change to the table.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO sp_history VALUES (1, 'x', 1, 0, 0, 1.0)")));
    }

    // Has to come before the store is created, since the warning is given on opening. The test
    // also fails if the warning never comes.
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression(QStringLiteral("^SP history file .* cannot be used: .* - starting a new one$")));
    {
        SpHistoryStore store(file, &clock);
        QVERIFY(store.isPersistent());
        QVERIFY(store.matchHistory(44, Issue, 1).isEmpty());
        // All three values are new, because nothing of the 200 earlier refreshes may be carried
        // over.
        QCOMPARE(store.recordSchedule(44, *schedule({{1, QStringLiteral("2.00,3.00,4.00")}})), 3);
    }
    // In the locked case the holder is still connected here, so these rows come from a new file
    // under the same name.
    QCOMPARE(rowsOf(file).size(), 3);
    // Only the last two kinds of damage open this connection. It is removed after the branch's db
    // and query are gone, as Qt requires that nothing still uses a connection being removed.
    if (QSqlDatabase::contains(holder)) {
        QSqlDatabase::database(holder).close();
        QSqlDatabase::removeDatabase(holder);
    }
}

// Unlike a store, which starts a new file, readRows throws and leaves the disk alone.
void TestSpHistoryStore::readingLeavesAFileAsItIs()
{
    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("garbage.sqlite"));
    writeBytes(garbage, QByteArray(4096, 'x'));
    QVERIFY_THROWS_EXCEPTION(KivoException, SpHistoryStore::readRows(garbage));
    QCOMPARE(QFileInfo(garbage).size(), 4096);
    QVERIFY_THROWS_EXCEPTION(KivoException, SpHistoryStore::readRows(dir.filePath(QStringLiteral("missing"))));
    // SQLite creates a missing file by default when opening it, so a plain open would leave an
    // empty one behind.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing"))));
}

// No window is needed, but Qt loads its SQL drivers as plugins and wants an application object for
// that.
QTEST_GUILESS_MAIN(TestSpHistoryStore)
#include "tst_sphistorystore.moc"
