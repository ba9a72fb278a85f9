/*
 * Keeps the SP values of each issue's matches in memory as series of changes and mirrors them to
 * an SQLite file. Opening the store checks the file, replaces it or falls back to memory when it
 * is unusable, drops old rows and starts a writer thread. recordSchedule compares a schedule with
 * the last known values, extends the series and queues only the changed values for the writer.
 * Reads come from the cached series, which an issue fills from the file on first use. The store's
 * own connection and the writer's are separate, and the mutex in Writer guards only what the two
 * threads share: the queue and its flags.
 */
#include "SpHistoryStore.h"

#include "Clock.h"
#include "KivoException.h"
#include "MatchList.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

Q_LOGGING_CATEGORY(lcSpHistory, "kivo.sphistory")

namespace {

const QString MemoryName = QStringLiteral(":memory:");

// Qt registers connections process-wide by name, and a second addDatabase with the same name would
// replace the first. The counter is atomic because stores and readers on different threads may ask
// for names at once.
QString nextConnectionName()
{
    static QAtomicInteger<quint32> counter;
    return QStringLiteral("kivo_sp_history_%1").arg(counter.fetchAndAddRelaxed(1));
}

// The value a float SP stands for, as its shortest decimal text reads: 1.85f is stored and printed as 1.85, not as
// the double nearest to the float.
double spValue(float value)
{
    char text[32] = {};
    // The size leaves one byte free, since to_chars writes no terminator and strtod below needs
    // one.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return std::strtod(text, nullptr);
}

bool run(QSqlQuery& query, const QString& sql)
{
    return query.exec(sql);
}

// Only the last point counts, so 1.85, 1.85, 1.90, 1.85 gives three points: the return to 1.85 is
// a change again. Exact comparison works because new values pass through spValue and SQLite's REAL
// gives the same double back.
bool sameMatchSeries(const SpMatchHistory& history, int option, double sp)
{
    return option < history.options.size() && !history.options.at(option).isEmpty()
        && history.options.at(option).last().sp == sp;
}

void appendPoint(SpMatchHistory& history, int option, const SpPoint& point)
{
    // Pads with empty series up to the option, so a first point for option 2 creates lists 0, 1
    // and 2. The option must not be negative.
    while (history.options.size() <= option)
        history.options.append(QList<SpPoint>());
    history.options[option].append(point);
    ++history.revision;
}

} // namespace

namespace {

// Writes rows in one transaction on the given connection; the error text, empty on success.
QString writeRows(QSqlDatabase& db, const QList<SpHistoryRow>& rows)
{
    // An empty string means success to the caller, so a failure without a driver text still needs
    // some words. The error argument is evaluated before the rollback, which could otherwise
    // overwrite it.
    const auto fail = [&db](const QString& error) {
        db.rollback();
        return error.isEmpty() ? QStringLiteral("unknown error") : error;
    };
    if (!db.transaction())
        return fail(db.lastError().text());
    // Many rows per statement: a refresh of a full day writes a thousand values, and each statement costs more
    // than the rows it carries.
    constexpr qsizetype RowsPerStatement = 100;
    QSqlQuery q(db);
    qsizetype prepared = 0;
    for (qsizetype from = 0; from < rows.size(); from += RowsPerStatement) {
        const qsizetype count = std::min(RowsPerStatement, rows.size() - from);
        // The statement is prepared again only when the number of rows changes: 250 rows run as
        // 100, 100 and 50 with two prepares. A full statement binds 600 values, which stays below
        // SQLite's older default limit of 999.
        if (count != prepared) {
            const QStringList values(count, QStringLiteral("(?, ?, ?, ?, ?, ?)"));
            if (!q.prepare(QStringLiteral("INSERT INTO sp_history (lotto_id, issue, match_no, option, seen_at, sp) "
                                          "VALUES ")
                           + values.join(QStringLiteral(", "))))
                return fail(q.lastError().text());
            prepared = count;
        }
        // Positions run on across the rows of one statement, so the order of the binds must match
        // the column list in the INSERT.
        int at = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const SpHistoryRow& row = rows.at(i);
            q.bindValue(at++, row.gameId);
            q.bindValue(at++, row.issue);
            q.bindValue(at++, row.matchNo);
            q.bindValue(at++, row.option);
            q.bindValue(at++, row.seenAtMs);
            q.bindValue(at++, row.sp);
        }
        if (!q.exec())
            return fail(q.lastError().text());
    }
    if (!db.commit())
        return fail(db.lastError().text());
    return QString();
}

} // namespace

// The writer thread: its own connection to the file, fed batches of rows in the order they were recorded.
struct SpHistoryStore::Writer
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<QList<SpHistoryRow>> batches;
    // True while a batch has left the queue but is not finished; without it an empty queue would
    // look like finished work to flush.
    bool busy = false;
    bool stop = false;
    std::thread thread;

    // Runs on the writer thread, and creates its connection here because a Qt SQL connection may
    // be used only by the thread that made it.
    void run(const QString& fileName, const QString& connection)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(fileName);
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=2000"));
            bool failed = !db.open();
            if (failed)
                qCWarning(lcSpHistory).noquote()
                    << "SP history: values not written to" << fileName << ":" << db.lastError().text();
            std::unique_lock lock(mutex);
            for (;;) {
                wake.wait(lock, [this] { return stop || !batches.empty(); });
                // Stop alone does not end the loop: batches still queued are taken first, so
                // closing the store does not drop them.
                if (batches.empty())
                    break;
                QList<SpHistoryRow> rows = std::move(batches.front());
                batches.pop_front();
                // Set under the same lock as the pop, so no other thread can see the queue empty
                // and the writer idle while these rows are in flight. The lock is then released so
                // that recording need not wait for the disk.
                busy = true;
                lock.unlock();
                if (!failed) {
                    const QString error = writeRows(db, rows);
                    // One line per run: a file that went bad would otherwise log every minute.
                    if (!error.isEmpty()) {
                        qCWarning(lcSpHistory).noquote()
                            << "SP history: values not written to" << fileName << ":" << error;
                        // From here on batches are still taken but discarded, which keeps the
                        // queue from growing and lets flush return.
                        failed = true;
                    }
                }
                lock.lock();
                busy = false;
                if (batches.empty())
                    idle.notify_all();
            }
            idle.notify_all();
            lock.unlock();
            db.close();
        }
        // Called after the inner block because Qt requires that no QSqlDatabase copy or query
        // still uses the connection when it is removed.
        QSqlDatabase::removeDatabase(connection);
    }
};

bool SpMatchHistory::isEmpty() const
{
    return std::all_of(options.cbegin(), options.cend(), [](const QList<SpPoint>& s) { return s.isEmpty(); });
}

// Looks only at the head of each series, so it relies on points being in time order. 0 stands for
// "no point yet" and is also the result for an empty history.
qint64 SpMatchHistory::firstMs() const
{
    qint64 first = 0;
    for (const QList<SpPoint>& s : options) {
        if (!s.isEmpty() && (first == 0 || s.first().seenAtMs < first))
            first = s.first().seenAtMs;
    }
    return first;
}

qint64 SpMatchHistory::lastMs() const
{
    qint64 last = 0;
    for (const QList<SpPoint>& s : options) {
        if (!s.isEmpty())
            last = std::max(last, s.last().seenAtMs);
    }
    return last;
}

QString SpHistoryStore::fileNameIn(const QString& dataFolder)
{
    return QDir(dataFolder).filePath(QStringLiteral("sp-history.sqlite"));
}

SpHistoryStore::SpHistoryStore(const QString& fileName, IClock* clock)
    : m_fileName(fileName)
    , m_connection(nextConnectionName())
    , m_clock(clock ? clock : &SystemClock::instance())
{
    // These names mean a history without a file: no pruning and no writer thread.
    if (m_fileName.isEmpty() || m_fileName == MemoryName) {
        openInMemory();
        return;
    }
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    QString reason;
    if (!openFile(m_fileName)) {
        reason = QSqlDatabase::database(m_connection, false).lastError().text();
    } else if (!prepareSchema()) {
        reason = QStringLiteral("not a usable history (%1)")
                     .arg(QSqlDatabase::database(m_connection, false).lastError().text());
    }
    if (!reason.isEmpty())
        recreate(reason);
    // Tested again because recreate may have ended in memory. Pruning comes before the writer
    // starts, so the two connections do not compete for the file's write lock.
    if (m_persistent) {
        prune();
        startWriter();
    }
}

SpHistoryStore::~SpHistoryStore()
{
    if (m_writer) {
        {
            const std::lock_guard lock(m_writer->mutex);
            m_writer->stop = true;
        }
        m_writer->wake.notify_one();
        // Waits until the writer has gone through the remaining batches; the Writer must outlive
        // its thread, which holds a plain pointer to it.
        m_writer->thread.join();
    }
    {
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connection);
}

// Usable repeatedly: a connection that already exists is closed and pointed at the new name, which
// is how recreate and openInMemory switch files. The name and options take effect only at open.
bool SpHistoryStore::openFile(const QString& fileName)
{
    QSqlDatabase db = QSqlDatabase::contains(m_connection)
        ? QSqlDatabase::database(m_connection, false)
        : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    if (db.isOpen())
        db.close();
    db.setDatabaseName(fileName);
    // Another program holding the file makes the start wait a moment, never long.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=300"));
    m_persistent = db.open();
    return m_persistent;
}

// Returns false for a damaged file, a foreign version or a table of another shape, and the
// constructor then replaces the file. It also builds the table in a new, empty database.
bool SpHistoryStore::prepareSchema()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok"))
        return false;
    // Ends the active read; SQLite cannot change the journal mode while a statement on the
    // connection is still running.
    q.finish();
    if (!run(q, QStringLiteral("PRAGMA user_version")) || !q.next())
        return false;
    const int version = q.value(0).toInt();
    q.finish();
    // SQLite reports 0 for a database whose version was never set, which covers a newly created
    // file.
    if (version != 0 && version != SchemaVersion)
        return false;
    // A refresh writes a few rows at once; the log keeps a writer from waiting for the disk each time.
    if (!run(q, QStringLiteral("PRAGMA journal_mode=WAL")))
        return false;
    q.finish();
    // The chain stops at the first failure. CREATE TABLE IF NOT EXISTS accepts an existing table
    // whatever its columns, so the last SELECT, which fetches no rows, proves that the expected
    // ones are there.
    return run(q, QStringLiteral("PRAGMA synchronous=NORMAL"))
        && run(q,
               QStringLiteral("CREATE TABLE IF NOT EXISTS sp_history (lotto_id INTEGER NOT NULL, issue TEXT NOT NULL, "
                              "match_no INTEGER NOT NULL, option INTEGER NOT NULL, seen_at INTEGER NOT NULL, "
                              "sp REAL NOT NULL)"))
        && run(q,
               QStringLiteral("CREATE INDEX IF NOT EXISTS sp_history_match ON sp_history (lotto_id, issue, match_no, "
                              "option, seen_at)"))
        && run(q, QStringLiteral("CREATE INDEX IF NOT EXISTS sp_history_seen ON sp_history (seen_at)"))
        && run(q, QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion))
        && run(q, QStringLiteral("SELECT lotto_id, issue, match_no, option, seen_at, sp FROM sp_history LIMIT 0"));
}

void SpHistoryStore::recreate(const QString& reason)
{
    qCWarning(lcSpHistory).noquote() << "SP history file" << m_fileName << "cannot be used:" << reason
                                     << "- starting a new one";
    {
        // Closed first, since Windows refuses to delete an open file.
        QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        if (db.isOpen())
            db.close();
    }
    bool removed = true;
    // The side files must go too: SQLite could otherwise try to apply a leftover log or journal to
    // the new database.
    for (const QString& suffix :
         {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")}) {
        const QString name = m_fileName + suffix;
        if (QFile::exists(name) && !QFile::remove(name))
            removed = false;
    }
    if (removed && openFile(m_fileName) && prepareSchema())
        return;
    qCWarning(lcSpHistory).noquote() << "SP history file" << m_fileName
                                     << "cannot be replaced; the history of this run stays in memory";
    openInMemory();
}

void SpHistoryStore::openInMemory()
{
    openFile(MemoryName);
    prepareSchema();
    // openFile has just set this to true for the memory database; resetting it keeps the
    // constructor from starting a writer.
    m_persistent = false;
}

QDateTime SpHistoryStore::now() const
{
    return m_clock->now();
}

void SpHistoryStore::prune()
{
    const qint64 limit = now().addDays(-KeepDays).toMSecsSinceEpoch();
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.prepare(QStringLiteral("DELETE FROM sp_history WHERE seen_at < ?"));
    q.addBindValue(limit);
    if (!q.exec())
        qCWarning(lcSpHistory).noquote() << "SP history: old values not removed:" << q.lastError().text();
    // What is in memory belongs to issues of this run; an issue older than the limit is left to the next start.
}

// Loads an issue from the file once and then serves it from memory. recordSchedule calls this
// before queuing rows, so the load cannot miss values of this run that are still waiting to be
// written.
SpHistoryStore::IssueHistory& SpHistoryStore::issueHistory(int gameId, const QString& issue)
{
    const IssueKey key {gameId, issue};
    auto it = m_issues.find(key);
    if (it != m_issues.end())
        return *it;
    // The entry exists before the query runs, so an issue with no rows, or one whose read failed,
    // stays cached as empty and is not queried again.
    IssueHistory& loaded = m_issues[key];
    QSqlQuery q(QSqlDatabase::database(m_connection, false));
    q.setForwardOnly(true);
    // The rowid settles ties, keeping points with the same time in the order they were inserted.
    q.prepare(QStringLiteral("SELECT match_no, option, seen_at, sp FROM sp_history WHERE lotto_id = ? AND issue = ? "
                             "ORDER BY match_no, option, seen_at, rowid"));
    q.addBindValue(gameId);
    q.addBindValue(issue);
    if (q.exec()) {
        while (q.next()) {
            const int option = q.value(1).toInt();
            // appendPoint grows the list up to the option, so a huge number from the file would
            // allocate that many series, and a negative one would index outside the list.
            if (option < 0 || option > 255)
                continue;
            appendPoint(loaded[q.value(0).toInt()], option, {q.value(2).toLongLong(), q.value(3).toDouble()});
        }
    } else {
        qCWarning(lcSpHistory).noquote() << "SP history: issue" << issue << "not read:" << q.lastError().text();
    }
    return loaded;
}

int SpHistoryStore::recordSchedule(int gameId, const MatchList& schedule)
{
    return recordSchedule(gameId, schedule, now());
}

// Returns how many values changed. If the first schedule gives a match 1.85, 3.20 and 4.10, three
// are recorded; if the next differs only in 3.25 for the second, one is. Memory is updated at once
// and the file later, so the count does not confirm a write.
int SpHistoryStore::recordSchedule(int gameId, const MatchList& schedule, const QDateTime& seenAt)
{
    if (schedule.m_issue.isEmpty())
        return 0;
    IssueHistory& history = issueHistory(gameId, schedule.m_issue);
    const qint64 ms = seenAt.toMSecsSinceEpoch();
    QList<SpHistoryRow> rows;
    for (int i = 0; i < schedule.count(); ++i) {
        const MatchRow* match = schedule.items(i);
        SpMatchHistory& matchHistory = history[match->FID];
        const QList<float>& sp = match->betSP();
        for (int option = 0; option < sp.size(); ++option) {
            const double value = spValue(sp.at(option));
            if (sameMatchSeries(matchHistory, option, value))
                continue;
            appendPoint(matchHistory, option, {ms, value});
            rows.append({gameId, schedule.m_issue, match->FID, option, ms, value});
        }
    }
    // Taken before the rows are moved into the queue, after which their size can no longer be
    // relied on.
    const int recorded = static_cast<int>(rows.size());
    // Without a file the values in memory are the history.
    if (recorded > 0 && m_writer) {
        {
            const std::lock_guard lock(m_writer->mutex);
            m_writer->batches.push_back(std::move(rows));
        }
        m_writer->wake.notify_one();
    }
    return recorded;
}

void SpHistoryStore::startWriter()
{
    m_writer = std::make_unique<Writer>();
    Writer* writer = m_writer.get();
    // The file name and connection name are captured by value, so the thread does not touch the
    // store's own members.
    m_writer->thread = std::thread(
        [writer, file = m_fileName, connection = nextConnectionName()] { writer->run(file, connection); });
}

// Blocks until the queue is empty and no batch is in progress. It returns after failed writes as
// well, so it tells that the writer is done, not that the rows are on disk.
void SpHistoryStore::flush()
{
    if (!m_writer)
        return;
    std::unique_lock lock(m_writer->mutex);
    m_writer->idle.wait(lock, [this] { return m_writer->batches.empty() && !m_writer->busy; });
}

// Asking for a match without values adds an empty history for it, so the returned reference is
// valid in that case too.
const SpMatchHistory& SpHistoryStore::matchHistory(int gameId, const QString& issue, int matchNo)
{
    return issueHistory(gameId, issue)[matchNo];
}

// Reads the file through a short-lived read-only connection, independent of a store's cache, so
// rows still queued in a writer do not appear. A filter left unset matches everything; failures
// are thrown as KivoException.
QList<SpHistoryRow> SpHistoryStore::readRows(const QString& fileName, const std::optional<QString>& issue,
                                             const std::optional<int>& matchNo)
{
    if (!QFileInfo(fileName).isFile())
        throw KivoException(QStringLiteral("no such file: %1").arg(fileName));
    QList<SpHistoryRow> rows;
    const QString connection = nextConnectionName();
    // Errors are collected here and thrown at the end, so that the connection is closed and
    // removed on the failure path too.
    QString error;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (!db.open()) {
            error = db.lastError().text();
        } else {
            // The conditions depend on the filters given: an issue alone yields "WHERE issue =
            // :issue", both are joined with AND. Named placeholders let each value be bound
            // without counting positions.
            QString sql = QStringLiteral("SELECT lotto_id, issue, match_no, option, seen_at, sp FROM sp_history");
            QStringList where;
            if (issue)
                where << QStringLiteral("issue = :issue");
            if (matchNo)
                where << QStringLiteral("match_no = :match");
            if (!where.isEmpty())
                sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
            sql += QStringLiteral(" ORDER BY lotto_id, issue, match_no, option, seen_at, rowid");
            QSqlQuery q(db);
            q.setForwardOnly(true);
            q.prepare(sql);
            if (issue)
                q.bindValue(QStringLiteral(":issue"), *issue);
            if (matchNo)
                q.bindValue(QStringLiteral(":match"), *matchNo);
            if (q.exec()) {
                while (q.next())
                    rows.append({q.value(0).toInt(), q.value(1).toString(), q.value(2).toInt(), q.value(3).toInt(),
                                 q.value(4).toLongLong(), q.value(5).toDouble()});
            } else {
                error = q.lastError().text();
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!error.isEmpty())
        throw KivoException(QStringLiteral("cannot read %1: %2").arg(fileName, error));
    return rows;
}
