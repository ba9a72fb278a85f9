#pragma once

// A throwaway PostgreSQL cluster for the tests: initdb in a temporary folder, the server's socket in that
// folder, a port chosen at run time. PostgreSQL refuses to run as root, so as root it runs as the system user
// postgres (made when missing). The destructor stops the server, also after a failed test.

#include <QString>
#include <QTemporaryDir>

class PostgresCluster
{
public:
    // The folder of initdb and pg_ctl, or empty when PostgreSQL's programs are not installed.
    static QString binDir();

    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    // Before start(): the server also listens on 127.0.0.1, where user logs in with password only
    // (scram-sha-256), as on a server of a distributor's own.
    void requirePassword(const QString& user, const QString& password);
    // Runs initdb and starts the server; false with error() set when it could not.
    bool start();
    int port() const { return m_port; }
    void stop();
    const QString& error() const { return m_error; }

    // The devservice URL of a database in this cluster.
    QString url(const QString& database) const;
    // Creates the database afresh (dropping it first when it exists), owned by owner when given.
    bool recreateDatabase(const QString& database, const QString& owner = {});

private:
    bool run(const QString& program, const QStringList& args);

    QTemporaryDir m_dir;
    QString m_bin;
    int m_port = 0;
    bool m_running = false;
    QString m_admin;
    QString m_error;
    QString m_passwordUser;
    QString m_password;
};
