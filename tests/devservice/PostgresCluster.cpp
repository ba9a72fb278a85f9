/*
 * Runs a private PostgreSQL server out of a temporary folder by calling initdb and pg_ctl, and
 * hands out databases on it. start() builds the data folder, launches the server and opens an
 * admin connection, which recreateDatabase() later finds again by its name. Failures are reported
 * as false, with the reason in m_error. stop() closes that connection and shuts the server down; a
 * detached shell process does the shutdown if this process dies first.
 */
#include "PostgresCluster.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QUrl>
#include <algorithm>
#include <pwd.h>
#include <unistd.h>

namespace {

// The database superuser that initdb creates; the admin connection and the addresses from url()
// log in as it.
const QString AdminUser = QStringLiteral("kivo");
// The system account, not a database role, that runs the programs when this process is root.
const QString ServerUser = QStringLiteral("postgres");

// An unused loopback port. The server listens only on its socket, whose file name carries the port.
int freePort()
{
    // The probe closes on return, which frees the port for the server. With a password user set
    // the server does listen on it over TCP, so the number is then more than part of a file name.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

} // namespace

QString PostgresCluster::binDir()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList names = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Newest first, compared as numbers: as text, "9" would come before "16". A name that is not a
    // number counts as 0 and goes last.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
    for (const QString& v : names) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

// The object's address in the connection name keeps two clusters in one process from sharing an
// admin connection.
PostgresCluster::PostgresCluster()
    : m_dir(QDir::tempPath() + QStringLiteral("/kivo-pg-XXXXXX"))
    , m_admin(QStringLiteral("kivo-test-admin-%1").arg(reinterpret_cast<quintptr>(this), 0, 16))
{ }

PostgresCluster::~PostgresCluster()
{
    stop();
}

// PostgreSQL refuses to run its server as root, so a root process goes through runuser. A program
// that cannot start, takes over two minutes, crashes or exits with a nonzero code counts as
// failed, and its merged output becomes the error text.
bool PostgresCluster::run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (geteuid() == 0)
        p.start(QStringLiteral("runuser"),
                QStringList {QStringLiteral("-u"), ServerUser, QStringLiteral("--"), program} + args);
    else
        p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("%1 failed: %2").arg(program, QString::fromLocal8Bit(p.readAll()).trimmed());
        return false;
    }
    return true;
}

bool PostgresCluster::start()
{
    m_bin = binDir();
    if (m_bin.isEmpty()) {
        m_error = QStringLiteral("PostgreSQL's programs (initdb, pg_ctl) are not installed");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    // The temporary folder belongs to root at this point, and initdb, running as the server's
    // account, could not create its data folder inside without the change of owner.
    if (geteuid() == 0) {
        if (getpwnam(ServerUser.toLocal8Bit().constData()) == nullptr)
            QProcess::execute(QStringLiteral("useradd"),
                              {QStringLiteral("--system"), QStringLiteral("--user-group"),
                               QStringLiteral("--no-create-home"), ServerUser});
        const passwd* user = getpwnam(ServerUser.toLocal8Bit().constData());
        if (user == nullptr || chown(QFile::encodeName(m_dir.path()).constData(), user->pw_uid, user->pw_gid) != 0) {
            m_error = QStringLiteral("cannot hand %1 to the user %2").arg(m_dir.path(), ServerUser);
            return false;
        }
    }
    const QString data = m_dir.filePath(QStringLiteral("data"));
    if (!run(m_bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              AdminUser, QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")}))
        return false;
    if (!m_passwordUser.isEmpty()) {
        // The first matching line decides: the user's TCP logins ask for the password.
        QFile hba(data + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::ReadWrite)) {
            m_error = QStringLiteral("cannot edit %1").arg(hba.fileName());
            return false;
        }
        // The new line goes in front by rewriting the file from its start. The result is longer
        // than the old content, so nothing stale remains at the end, and the server, not yet
        // started, reads the rule at startup.
        const QByteArray rest = hba.readAll();
        hba.seek(0);
        hba.write("host all " + m_passwordUser.toUtf8() + " 127.0.0.1/32 scram-sha-256\n" + rest);
    }
    m_port = freePort();
    // The socket goes into the temporary folder, and an empty listen_addresses turns TCP off.
    // Skipping fsync costs nothing here, as the data need not survive a crash.
    const QString options = QStringLiteral("-k %1 -p %2 -c listen_addresses='%3' -c fsync=off -c max_connections=200")
                                .arg(m_dir.path())
                                .arg(m_port)
                                .arg(m_passwordUser.isEmpty() ? QString() : QStringLiteral("127.0.0.1"));
    if (!run(m_bin + QStringLiteral("/pg_ctl"),
             {QStringLiteral("-D"), data, QStringLiteral("-o"), options, QStringLiteral("-l"),
              m_dir.filePath(QStringLiteral("log")), QStringLiteral("-w"), QStringLiteral("start")}))
        return false;
    // Set before the admin connection is tried, so that stop() still shuts the server down when a
    // later step fails.
    m_running = true;
    // A test program that dies without unwinding (an abort, a crash) must not leave the server behind: a
    // watcher stops it and removes the folder once this process is gone.
    QStringList stopCommand {m_bin + QStringLiteral("/pg_ctl"),
                             QStringLiteral("-D"),
                             data,
                             QStringLiteral("-m"),
                             QStringLiteral("fast"),
                             QStringLiteral("-w"),
                             QStringLiteral("stop")};
    if (geteuid() == 0)
        stopCommand = QStringList {QStringLiteral("runuser"), QStringLiteral("-u"), ServerUser, QStringLiteral("--")}
            + stopCommand;
    // After the script come its $0, the process ID, the folder and the stop command, which is what
    // "$@" holds after the shift. kill -0 only asks whether the process exists. After a normal end
    // the data folder is already gone and the watcher does nothing.
    QProcess::startDetached(QStringLiteral("sh"),
                            QStringList {QStringLiteral("-c"),
                                         QStringLiteral("p=$1; d=$2; shift 2; while kill -0 \"$p\" 2>/dev/null; do "
                                                        "sleep 1; done; if [ -d \"$d/data\" ]; then \"$@\" "
                                                        ">/dev/null 2>&1; rm -rf \"$d\"; fi"),
                                         QStringLiteral("kivo-pg-watch"), QString::number(getpid()), m_dir.path()}
                                + stopCommand);
    // A host name that starts with a slash is taken as a socket folder. The connection uses the
    // postgres database because a session cannot drop the database it is connected to.
    QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_admin);
    admin.setHostName(m_dir.path());
    admin.setPort(m_port);
    admin.setUserName(AdminUser);
    admin.setDatabaseName(QStringLiteral("postgres"));
    if (!admin.open()) {
        m_error = QStringLiteral("cannot connect: %1").arg(admin.lastError().text());
        return false;
    }
    // Silences the notice that DROP DATABASE IF EXISTS gives for a database that is not there.
    QSqlQuery(admin).exec(QStringLiteral("SET client_min_messages = warning"));
    if (!m_passwordUser.isEmpty()) {
        QSqlQuery role(admin);
        // The name and the password are the test's own plain words.
        if (!role.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_passwordUser, m_password))) {
            m_error = role.lastError().text();
            return false;
        }
    }
    return true;
}

// Must be called before start(), which reads both values for the access rule, the TCP address and
// the role.
void PostgresCluster::requirePassword(const QString& user, const QString& password)
{
    m_passwordUser = user;
    m_password = password;
}

// Clearing m_running makes a second call harmless, such as the destructor's after an explicit
// stop.
void PostgresCluster::stop()
{
    if (QSqlDatabase::contains(m_admin))
        QSqlDatabase::removeDatabase(m_admin);
    if (!m_running)
        return;
    m_running = false;
    run(m_bin + QStringLiteral("/pg_ctl"),
        {QStringLiteral("-D"), m_dir.filePath(QStringLiteral("data")), QStringLiteral("-m"), QStringLiteral("fast"),
         QStringLiteral("-w"), QStringLiteral("stop")});
}

// The host parameter overrides localhost and leads to the socket: /tmp/kivo-pg-x becomes
// %2Ftmp%2Fkivo-pg-x. The last arg() fills both places in one pass, so the %2 in that path is not
// mistaken for a placeholder.
QString PostgresCluster::url(const QString& database) const
{
    return QStringLiteral("postgresql://%1@localhost:%2/%3?host=%4")
        .arg(AdminUser)
        .arg(m_port)
        .arg(database, QString::fromLatin1(QUrl::toPercentEncoding(m_dir.path())));
}

// Needs the admin connection from start(). FORCE ends sessions still open on the old database,
// which would otherwise block the drop. If the drop fails nothing is created; with no owner given,
// the admin user owns the new database.
bool PostgresCluster::recreateDatabase(const QString& database, const QString& owner)
{
    QSqlDatabase admin = QSqlDatabase::database(m_admin);
    QSqlQuery q(admin);
    // Test database names are plain identifiers made by the tests themselves.
    if (!q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database))
        || !q.exec(QStringLiteral("CREATE DATABASE %1%2")
                       .arg(database, owner.isEmpty() ? QString() : QStringLiteral(" OWNER ") + owner))) {
        m_error = q.lastError().text();
        return false;
    }
    return true;
}
