#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

// The back end's store: a SQLite file, or a PostgreSQL database named by a URL
// (postgresql://USER@HOST:PORT/DB, or ?host=/socket/folder) that several instances can share. Every thread
// that touches it gets a connection of its own (handles are not shared between threads); a SQLite file runs
// in WAL mode so readers never wait for the writer.
class DevStore
{
public:
    // location: a file path, or a postgresql:// URL. The password is never part of it: PGPASSWORD, or
    // setDatabasePassword().
    explicit DevStore(QString location);
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    // Opens the file and brings the schema up to date. Raises KivoException when it cannot.
    void open();
    // Writes the WAL back into the main file and drops the connections of the calling thread; call after
    // every other thread has stopped using the store.
    void close();

    const QString& path() const { return m_path; }
    bool isPostgres() const { return m_postgres; }
    int schemaVersion();
    static int latestSchemaVersion();

    // The calling thread's connection, opened on first use.
    QSqlDatabase connection();

    // Runs f inside a transaction; an exception from f rolls back and passes on. On SQLite BEGIN IMMEDIATE: the
    // write lock is taken before anything is read, so two writers never work from the same figures. On
    // PostgreSQL writers of different things run side by side: f locks what it decides on before reading it
    // (forUpdate() rows, lockKey()), which is all another instance could change under it.
    void transaction(const std::function<void(QSqlDatabase&)>& f);
    // A transaction that excludes every other exclusive one of every instance (schema, seeding, publishing,
    // moving prices): work done rarely that touches much.
    void exclusiveTransaction(const std::function<void(QSqlDatabase&)>& f);
    // The account's figures, read once its row is locked until the end of the transaction.
    struct Account
    {
        bool found = false;
        qint64 amountFen = 0;
        qint64 frozenFen = 0;
    };
    // A transaction that decides on one account's money: the account's row is locked and read first, so its
    // transactions on every instance run one after another while other accounts' run beside them. A bet
    // names its issue: the issue is held shared (lockKey(IssueLock)) before the account, so a settlement,
    // which holds it exclusively, sees every bet either committed or refused.
    void accountTransaction(qint64 userId, const std::function<void(QSqlDatabase&, const Account&)>& f,
                            const QString& issue = {});

    // Whether the table exists. Tables are never dropped while instances run, so one that was found is not
    // asked about again.
    bool hasTable(const QString& name);

    // Settings table; a missing key gives the default.
    QString setting(const QString& key, const QString& defaultValue = {});
    int intSetting(const QString& key, int defaultValue);
    qint64 int64Setting(const QString& key, qint64 defaultValue);
    void setSetting(const QString& key, const QString& value);
    // Sets the key only when it is not there yet.
    void addSetting(const QString& key, const QString& value);

    // The password for PostgreSQL stores opened from now on (instead of PGPASSWORD); read from a file so it
    // never appears on a command line.
    static void setDatabasePassword(const QString& password);

private:
    void migrate();
    void runTransaction(const QString& lockStatement, const std::function<void(QSqlDatabase&)>& f);

    QString m_path;
    bool m_postgres = false;
    QString m_host;
    int m_port = -1;
    QString m_user;
    QString m_database;
    QString m_urlError;
    QString m_prefix;
    std::mutex m_mutex;
    std::vector<QString> m_names;
    std::vector<QString> m_tables;
};

namespace dev {

// Prepares and runs one parameterised statement; raises KivoException with the driver's text on failure.
QSqlQuery exec(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// The first column of the first row, or an invalid variant when there is no row.
QVariant scalar(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// Runs an INSERT ... RETURNING id and gives the new row's id.
qint64 insertId(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// Runs schema SQL written for SQLite, put in PostgreSQL's terms on a PostgreSQL connection.
void execSchema(QSqlDatabase& db, const QString& sql);
bool isPostgres(const QSqlDatabase& db);
// " FOR UPDATE" on PostgreSQL, to end a SELECT whose rows the transaction goes on to change; SQLite's
// transactions already exclude each other.
QString forUpdate(const QSqlDatabase& db);
// What a lockKey() names.
enum class LockSpace
{
    Issue = 1, // an issue's text: bets hold it shared, a settlement exclusively
    Address = 2, // a client address: registrations counted per address
    UserName = 3, // a login name or e-mail address being registered, in lower case
    Account = 4, // an account's counters beside its money row: upload quota, wrong passwords
};
// Holds an advisory lock on PostgreSQL until the transaction ends (a no-op on SQLite, whose transactions
// exclude each other). Instances agree on the key: a fixed hash of the text.
void lockKey(QSqlDatabase& db, LockSpace space, const QString& key, bool shared = false);
// A random positive identifier below 2^53 (exact in a double and in JSON); not guessable from another.
qint64 randomId();

} // namespace dev
