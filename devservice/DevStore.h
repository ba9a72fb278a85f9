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

    // Runs f inside BEGIN IMMEDIATE ... COMMIT (on PostgreSQL: BEGIN and a transaction-wide advisory lock
    // that every writing transaction of every instance takes first): the write lock is taken before anything
    // is read, so two writers never work from the same balance. An exception from f rolls back and passes on.
    void transaction(const std::function<void(QSqlDatabase&)>& f);
    // A transaction that decides only on one account's money and rows of its own (a bet): on SQLite the same
    // as transaction(); on PostgreSQL it shares the writer lock with the other account transactions and locks
    // the account's row, so bets of different accounts run side by side while every other writer still
    // excludes them all.
    void accountTransaction(qint64 userId, const std::function<void(QSqlDatabase&)>& f);

    // Settings table; a missing key gives the default.
    QString setting(const QString& key, const QString& defaultValue = {});
    int intSetting(const QString& key, int defaultValue);
    void setSetting(const QString& key, const QString& value);
    // Sets the key only when it is not there yet.
    void addSetting(const QString& key, const QString& value);

    // The password for PostgreSQL stores opened from now on (instead of PGPASSWORD); read from a file so it
    // never appears on a command line.
    static void setDatabasePassword(const QString& password);

private:
    void migrate();
    // userId 0: the exclusive writer lock.
    void runTransaction(qint64 userId, const std::function<void(QSqlDatabase&)>& f);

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
// A random positive identifier below 2^53 (exact in a double and in JSON); not guessable from another.
qint64 randomId();

} // namespace dev
