#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <vector>

// The back end's SQLite store. Every thread that touches it gets a connection of its own (SQLite handles
// are not shared between threads); the file runs in WAL mode so readers never wait for the writer.
class DevStore
{
public:
    explicit DevStore(QString path);
    ~DevStore();
    DevStore(const DevStore&) = delete;
    DevStore& operator=(const DevStore&) = delete;

    // Opens the file and brings the schema up to date. Raises KivoException when it cannot.
    void open();
    // Writes the WAL back into the main file and drops the connections of the calling thread; call after
    // every other thread has stopped using the store.
    void close();

    const QString& path() const { return m_path; }
    int schemaVersion();
    static int latestSchemaVersion();

    // The calling thread's connection, opened on first use.
    QSqlDatabase connection();

    // Runs f inside BEGIN IMMEDIATE ... COMMIT: the write lock is taken before anything is read, so two
    // writers never work from the same balance. An exception from f rolls back and passes on.
    void transaction(const std::function<void(QSqlDatabase&)>& f);

    // Settings table; a missing key gives the default.
    QString setting(const QString& key, const QString& defaultValue = {});
    int intSetting(const QString& key, int defaultValue);
    void setSetting(const QString& key, const QString& value);
    // Sets the key only when it is not there yet.
    void addSetting(const QString& key, const QString& value);

private:
    void migrate();

    QString m_path;
    QString m_prefix;
    std::mutex m_mutex;
    std::vector<QString> m_names;
};

namespace dev {

// Prepares and runs one parameterised statement; raises KivoException with the driver's text on failure.
QSqlQuery exec(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// The first column of the first row, or an invalid variant when there is no row.
QVariant scalar(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values = {});
// A random positive identifier below 2^53 (exact in a double and in JSON); not guessable from another.
qint64 randomId();

} // namespace dev
