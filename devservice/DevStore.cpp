#include "DevStore.h"

#include "HttpServer.h"
#include "KivoException.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <atomic>
#include <limits>

namespace {

std::atomic<int> g_storeCount {0};

// Connections opened by the current thread; removed when the thread ends (the server's workers) or when
// their store closes.
struct ThreadConnections
{
    std::vector<QString> names;
    ~ThreadConnections()
    {
        for (const QString& name : names)
            if (QSqlDatabase::contains(name))
                QSqlDatabase::removeDatabase(name);
    }
};

thread_local ThreadConnections t_connections;

// Each entry moves the schema one version up.
const char* const Migrations[] = {
    // 1: settings, schedules, users, logins, money, orders, uploads.
    R"(CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE issues (id INTEGER PRIMARY KEY AUTOINCREMENT, lotto_id INTEGER NOT NULL, issue TEXT NOT NULL,
  begin_time REAL NOT NULL, end_time REAL NOT NULL, state INTEGER NOT NULL, UNIQUE (lotto_id, issue));
CREATE TABLE matches (issue_id INTEGER NOT NULL REFERENCES issues(id) ON DELETE CASCADE, no INTEGER NOT NULL,
  league TEXT NOT NULL, host TEXT NOT NULL, visit TEXT NOT NULL, info_url TEXT NOT NULL, memo TEXT NOT NULL,
  bet_sp TEXT NOT NULL, per_sp TEXT NOT NULL, state INTEGER NOT NULL, cc INTEGER NOT NULL,
  play_time REAL NOT NULL, end_sell_time REAL NOT NULL, PRIMARY KEY (issue_id, no));
CREATE TABLE users (id INTEGER PRIMARY KEY, user_name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  nickname TEXT NOT NULL, email TEXT NOT NULL UNIQUE COLLATE NOCASE, pw_salt BLOB NOT NULL,
  pw_hash BLOB NOT NULL, pw_iterations INTEGER NOT NULL, real_name TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '', paper_name TEXT NOT NULL DEFAULT '', paper_number TEXT NOT NULL DEFAULT '',
  business_phone TEXT NOT NULL DEFAULT '', sex INTEGER NOT NULL DEFAULT 0, mobile TEXT NOT NULL DEFAULT '',
  creator_id INTEGER NOT NULL DEFAULT 0, create_mode INTEGER NOT NULL DEFAULT 0, register_time REAL NOT NULL,
  amount_fen INTEGER NOT NULL DEFAULT 0 CHECK (amount_fen >= 0),
  frozen_fen INTEGER NOT NULL DEFAULT 0 CHECK (frozen_fen >= 0 AND frozen_fen <= amount_fen),
  failed_logins INTEGER NOT NULL DEFAULT 0, locked_until REAL NOT NULL DEFAULT 0,
  point INTEGER NOT NULL DEFAULT 0, latest_login_time REAL NOT NULL DEFAULT 0,
  latest_order_time REAL NOT NULL DEFAULT 0, login_number INTEGER NOT NULL DEFAULT 0);
CREATE TABLE logins (id INTEGER PRIMARY KEY, user_id INTEGER NOT NULL REFERENCES users(id),
  created REAL NOT NULL, ip TEXT NOT NULL DEFAULT '');
CREATE TABLE account_changes (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL,
  login_id INTEGER NOT NULL, reason_type INTEGER NOT NULL, reason_id INTEGER NOT NULL, amount_fen INTEGER NOT NULL,
  fund_before INTEGER NOT NULL, fund_after INTEGER NOT NULL, frozen_before INTEGER NOT NULL,
  frozen_after INTEGER NOT NULL, reason_desc TEXT NOT NULL, change_time REAL NOT NULL, memo TEXT NOT NULL DEFAULT '');
CREATE INDEX account_changes_user ON account_changes (user_id, change_time);
CREATE TABLE orders (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, login_id INTEGER NOT NULL,
  lotto_id INTEGER NOT NULL, issue TEXT NOT NULL, form INTEGER NOT NULL, contents TEXT NOT NULL,
  game_nos TEXT NOT NULL DEFAULT '', pass_mode TEXT NOT NULL DEFAULT '', upload_file TEXT NOT NULL DEFAULT '',
  multiple INTEGER NOT NULL, chips INTEGER NOT NULL, money_fen INTEGER NOT NULL, open_depth INTEGER NOT NULL,
  state INTEGER NOT NULL, together_id INTEGER NOT NULL DEFAULT 0, total_bonus_fen INTEGER NOT NULL DEFAULT 0,
  consume_point INTEGER NOT NULL DEFAULT 0, buy_time REAL NOT NULL);
CREATE INDEX orders_user ON orders (user_id, buy_time);
CREATE TABLE togethers (id INTEGER PRIMARY KEY AUTOINCREMENT, order_id INTEGER NOT NULL, user_id INTEGER NOT NULL,
  title TEXT NOT NULL, description TEXT NOT NULL, money_fen INTEGER NOT NULL, shares INTEGER NOT NULL,
  share_money_fen INTEGER NOT NULL, buyed_shares INTEGER NOT NULL, initiator_shares INTEGER NOT NULL,
  is_bail INTEGER NOT NULL, bail_shares INTEGER NOT NULL, bail_money_fen INTEGER NOT NULL,
  commision_percent INTEGER NOT NULL, is_advanced INTEGER NOT NULL, delay_minutes INTEGER NOT NULL,
  allow_nicknames TEXT NOT NULL, has_password INTEGER NOT NULL, state INTEGER NOT NULL);
CREATE TABLE vouchers (order_id INTEGER PRIMARY KEY, together_id INTEGER NOT NULL, decuct_fen INTEGER NOT NULL,
  freeze_fen INTEGER NOT NULL);
CREATE TABLE uploads (file_name TEXT PRIMARY KEY, created REAL NOT NULL, line_count INTEGER NOT NULL,
  lines TEXT NOT NULL);
CREATE TABLE update_files (name TEXT PRIMARY KEY, caption TEXT NOT NULL, dest_dir TEXT NOT NULL,
  content BLOB NOT NULL);)",
    // 2: login sessions carried by a cookie, upload owners and quotas, bet request identifiers.
    R"(ALTER TABLE logins ADD COLUMN token_hash BLOB;
ALTER TABLE logins ADD COLUMN last_seen REAL NOT NULL DEFAULT 0;
ALTER TABLE logins ADD COLUMN ended INTEGER NOT NULL DEFAULT 1;
CREATE UNIQUE INDEX logins_token ON logins (token_hash);
ALTER TABLE uploads ADD COLUMN user_id INTEGER NOT NULL DEFAULT 0;
CREATE TABLE upload_log (id INTEGER PRIMARY KEY AUTOINCREMENT, user_id INTEGER NOT NULL, created REAL NOT NULL,
  bytes INTEGER NOT NULL);
CREATE INDEX upload_log_user ON upload_log (user_id, created);
ALTER TABLE orders ADD COLUMN request_id TEXT;
CREATE UNIQUE INDEX orders_request ON orders (user_id, request_id);)",
    // 3: wrong passwords counted per account and client address, certificate login proofs kept until their
    // time has passed, registrations per address, and what an upload holds, counted once when it is stored.
    R"(CREATE TABLE login_failures (user_id INTEGER NOT NULL, address TEXT NOT NULL,
  failures INTEGER NOT NULL DEFAULT 0, locks INTEGER NOT NULL DEFAULT 0, locked_until REAL NOT NULL DEFAULT 0,
  last_failure REAL NOT NULL DEFAULT 0, PRIMARY KEY (user_id, address));
DROP TABLE IF EXISTS dev_login_proofs;
CREATE TABLE cert_login_proofs (digest BLOB PRIMARY KEY, expires REAL NOT NULL);
CREATE TABLE registrations (id INTEGER PRIMARY KEY AUTOINCREMENT, address TEXT NOT NULL, created REAL NOT NULL);
CREATE INDEX registrations_address ON registrations (address, created);
ALTER TABLE uploads ADD COLUMN match_nos TEXT;
ALTER TABLE uploads ADD COLUMN fit_lottos TEXT;)",
    // 4: wrong passwords per login name from all addresses (a row per try, kept an hour), and the addresses
    // each account has logged in from.
    R"(CREATE TABLE account_guesses (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, at REAL NOT NULL);
CREATE INDEX account_guesses_name ON account_guesses (name, at);
CREATE TABLE login_addresses (user_id INTEGER NOT NULL, address TEXT NOT NULL, last_login REAL NOT NULL,
  PRIMARY KEY (user_id, address));)",
};

// The advisory lock of exclusive transactions (schema, seeding, publishing): one at a time across every
// instance on the database. Its single key stays apart from lockKey()'s, which take two.
constexpr qint64 WriterLockKey = 0x4b69766f; // "Kivo"

std::mutex g_passwordMutex;
QString g_password;

// SQLite's row identifier, which PostgreSQL tables lack: tables whose key is not an integer get one, so
// "ORDER BY rowid" keeps meaning the order rows were added in.
const QRegularExpression integerKey(QStringLiteral("\\bINTEGER PRIMARY KEY\\b"));

QString postgresSchema(QString sql)
{
    static const QRegularExpression createTable(QStringLiteral("^\\s*CREATE TABLE\\b"));
    const bool addRowId = createTable.match(sql).hasMatch() && !integerKey.match(sql).hasMatch();
    sql.replace(QRegularExpression(QStringLiteral("\\bINTEGER PRIMARY KEY( AUTOINCREMENT)?\\b")),
                QStringLiteral("BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY"));
    sql.replace(QRegularExpression(QStringLiteral("\\bINTEGER\\b")), QStringLiteral("BIGINT"));
    sql.replace(QRegularExpression(QStringLiteral("\\bREAL\\b")), QStringLiteral("DOUBLE PRECISION"));
    sql.replace(QRegularExpression(QStringLiteral("\\bBLOB\\b")), QStringLiteral("BYTEA"));
    if (addRowId) {
        const qsizetype close = sql.lastIndexOf(u')');
        if (close > 0)
            sql.insert(close, QStringLiteral(", rowid BIGINT GENERATED ALWAYS AS IDENTITY"));
    }
    return sql;
}

} // namespace

DevStore::DevStore(QString location)
    : m_path(std::move(location))
    , m_prefix(QStringLiteral("kivo-devstore-%1-").arg(++g_storeCount))
{
    if (!m_path.startsWith(QStringLiteral("postgresql://")) && !m_path.startsWith(QStringLiteral("postgres://")))
        return;
    m_postgres = true;
    const QUrl url(m_path, QUrl::StrictMode);
    const QUrlQuery query(url);
    m_host = query.hasQueryItem(QStringLiteral("host"))
        ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
        : url.host();
    m_port = url.port(5432);
    m_user = url.userName(QUrl::FullyDecoded);
    m_database = url.path(QUrl::FullyDecoded).mid(1);
    if (!url.isValid() || m_database.isEmpty() || m_database.contains(u'/'))
        m_urlError = QStringLiteral("needs postgresql://USER@HOST:PORT/DATABASE");
    else if (!url.password().isEmpty())
        m_urlError = QStringLiteral("must not carry the password: use PGPASSWORD or --db-password-file");
    else if (!query.isEmpty() && (query.queryItems().size() != 1 || !query.hasQueryItem(QStringLiteral("host"))))
        m_urlError = QStringLiteral("takes no query item but host=");
    // What names the database in messages: the URL without anything a reader should not see.
    if (!m_urlError.isEmpty())
        m_urlError = QStringLiteral("The PostgreSQL URL %1").arg(m_urlError);
}

void DevStore::setDatabasePassword(const QString& password)
{
    std::lock_guard lock(g_passwordMutex);
    g_password = password;
}

DevStore::~DevStore()
{
    close();
}

int DevStore::latestSchemaVersion()
{
    return static_cast<int>(std::size(Migrations));
}

QSqlDatabase DevStore::connection()
{
    const QString name = m_prefix + QString::number(reinterpret_cast<quintptr>(&t_connections), 16);
    if (QSqlDatabase::contains(name))
        return QSqlDatabase::database(name, false);
    if (!m_urlError.isEmpty())
        throw KivoException(m_urlError);
    QSqlDatabase db = QSqlDatabase::addDatabase(m_postgres ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), name);
    if (m_postgres) {
        db.setHostName(m_host);
        db.setPort(m_port);
        db.setUserName(m_user);
        db.setDatabaseName(m_database);
        std::lock_guard lock(g_passwordMutex);
        if (!g_password.isEmpty())
            db.setPassword(g_password);
    } else {
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=30000"));
    }
    if (!db.open()) {
        const QString error = db.lastError().text();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw KivoException(QStringLiteral("Cannot open %1: %2").arg(m_path, error));
    }
    if (m_postgres) {
        // As long as SQLite's busy timeout: a writer waits that long for the lock, then fails.
        dev::exec(db, QStringLiteral("SET lock_timeout = 30000"));
        dev::exec(db, QStringLiteral("SET client_min_messages = warning"));
    } else {
        dev::exec(db, QStringLiteral("PRAGMA foreign_keys = ON"));
        dev::exec(db, QStringLiteral("PRAGMA busy_timeout = 30000"));
        dev::exec(db, QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    t_connections.names.push_back(name);
    {
        std::lock_guard lock(m_mutex);
        m_names.push_back(name);
    }
    return db;
}

void DevStore::open()
{
    QSqlDatabase db = connection();
    if (!m_postgres) {
        const QVariant mode = dev::scalar(db, QStringLiteral("PRAGMA journal_mode = WAL"));
        if (mode.toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            throw KivoException(QStringLiteral("Cannot switch %1 to WAL mode").arg(m_path));
    }
    migrate();
}

void DevStore::close()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_names.empty())
            return;
    }
    if (!m_postgres) {
        QSqlDatabase db = connection();
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    std::vector<QString> names;
    {
        std::lock_guard lock(m_mutex);
        names.swap(m_names);
    }
    for (const QString& name : names) {
        if (QSqlDatabase::contains(name))
            QSqlDatabase::removeDatabase(name);
        std::erase(t_connections.names, name);
    }
}

namespace {

// SQLite keeps the schema version in the file header; PostgreSQL in a table of one row.
int storedSchemaVersion(QSqlDatabase& db)
{
    if (!dev::isPostgres(db))
        return dev::scalar(db, QStringLiteral("PRAGMA user_version")).toInt();
    if (!dev::scalar(db, QStringLiteral("SELECT to_regclass('schema_version')::text")).toString().isEmpty())
        return dev::scalar(db, QStringLiteral("SELECT version FROM schema_version")).toInt();
    return 0;
}

void storeSchemaVersion(QSqlDatabase& db, int version)
{
    if (!dev::isPostgres(db)) {
        dev::exec(db, QStringLiteral("PRAGMA user_version = %1").arg(version));
        return;
    }
    if (version == 1) {
        dev::exec(db, QStringLiteral("CREATE TABLE schema_version (version INTEGER NOT NULL)"));
        dev::exec(db, QStringLiteral("INSERT INTO schema_version (version) VALUES (1)"));
    } else {
        dev::exec(db, QStringLiteral("UPDATE schema_version SET version = ?"), {version});
    }
}

} // namespace

int DevStore::schemaVersion()
{
    QSqlDatabase db = connection();
    return storedSchemaVersion(db);
}

void DevStore::migrate()
{
    exclusiveTransaction([](QSqlDatabase& db) {
        const int current = storedSchemaVersion(db);
        if (current > latestSchemaVersion())
            throw KivoException(QStringLiteral("Database schema %1 is newer than this program").arg(current));
        if (current == 0 && dev::isPostgres(db)) {
            // SQLite's NOCASE: names and e-mail addresses compare without regard to case.
            dev::exec(db,
                      QStringLiteral("CREATE COLLATION IF NOT EXISTS nocase (provider = icu, locale = "
                                     "'und-u-ks-level2', deterministic = false)"));
        }
        for (int v = current; v < latestSchemaVersion(); ++v) {
            const QStringList statements = QString::fromUtf8(Migrations[v]).split(u';', Qt::SkipEmptyParts);
            for (const QString& s : statements)
                if (!s.trimmed().isEmpty())
                    dev::execSchema(db, s);
            if (v == 0 && dev::isPostgres(db)) {
                // Update files are read a piece at a time: kept uncompressed, a piece costs only its own pages.
                dev::exec(db, QStringLiteral("ALTER TABLE update_files ALTER COLUMN content SET STORAGE EXTERNAL"));
            }
            storeSchemaVersion(db, v + 1);
        }
    });
}

void DevStore::transaction(const std::function<void(QSqlDatabase&)>& f)
{
    runTransaction({}, f);
}

void DevStore::exclusiveTransaction(const std::function<void(QSqlDatabase&)>& f)
{
    runTransaction(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(WriterLockKey), f);
}

void DevStore::accountTransaction(qint64 userId, const std::function<void(QSqlDatabase&, const Account&)>& f,
                                  const QString& issue)
{
    runTransaction({}, [&](QSqlDatabase& db) {
        if (!issue.isEmpty())
            dev::lockKey(db, dev::LockSpace::Issue, issue, true);
        // Read committed: once the row is locked, every later statement sees what the account's previous
        // transactions committed.
        QSqlQuery q = dev::exec(
            db, QStringLiteral("SELECT amount_fen, frozen_fen FROM users WHERE id = ?") + dev::forUpdate(db), {userId});
        Account account;
        if (q.next())
            account = {true, q.value(0).toLongLong(), q.value(1).toLongLong()};
        q.finish();
        f(db, account);
    });
}

void DevStore::runTransaction(const QString& lockStatement, const std::function<void(QSqlDatabase&)>& f)
{
    QSqlDatabase db = connection();
    dev::exec(db, m_postgres ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (m_postgres && !lockStatement.isEmpty())
            dev::exec(db, lockStatement);
        f(db);
        dev::exec(db, QStringLiteral("COMMIT"));
    } catch (...) {
        QSqlQuery rollback(db);
        rollback.exec(QStringLiteral("ROLLBACK"));
        throw;
    }
}

bool DevStore::hasTable(const QString& name)
{
    {
        std::lock_guard lock(m_mutex);
        if (std::find(m_tables.begin(), m_tables.end(), name) != m_tables.end())
            return true;
    }
    QSqlDatabase db = connection();
    const bool found = m_postgres
        ? !dev::scalar(db, QStringLiteral("SELECT to_regclass(?)::text"), {name}).toString().isEmpty()
        : dev::scalar(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
              .isValid();
    if (found) {
        std::lock_guard lock(m_mutex);
        m_tables.push_back(name);
    }
    return found;
}

namespace {

// The settings as one call of the server found them: read once, with one statement, on the call's first
// question, instead of a round trip to the store for every setting the call asks about.
struct CallSettings
{
    const DevStore* store = nullptr;
    std::uint64_t call = 0;
    QHash<QString, QString> values;
};

thread_local CallSettings t_callSettings;

} // namespace

QString DevStore::setting(const QString& key, const QString& defaultValue)
{
    if (const HttpCall* call = HttpCall::current(); call != nullptr) {
        CallSettings& settings = t_callSettings;
        if (settings.store != this || settings.call != call->serial) {
            settings = CallSettings();
            QSqlDatabase db = connection();
            QSqlQuery q = dev::exec(db, QStringLiteral("SELECT key, value FROM settings"));
            while (q.next())
                settings.values.insert(q.value(0).toString(), q.value(1).toString());
            settings.store = this;
            settings.call = call->serial;
        }
        const auto it = settings.values.constFind(key);
        return it != settings.values.constEnd() ? *it : defaultValue;
    }
    QSqlDatabase db = connection();
    const QVariant v = dev::scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return v.isValid() ? v.toString() : defaultValue;
}

int DevStore::intSetting(const QString& key, int defaultValue)
{
    bool ok = false;
    const qint64 v = setting(key).toLongLong(&ok);
    if (!ok)
        return defaultValue;
    // A value beyond int is the most int holds, never the default.
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

qint64 DevStore::int64Setting(const QString& key, qint64 defaultValue)
{
    bool ok = false;
    const qint64 v = setting(key).toLongLong(&ok);
    return ok ? v : defaultValue;
}

void DevStore::setSetting(const QString& key, const QString& value)
{
    t_callSettings = CallSettings();
    QSqlDatabase db = connection();
    dev::exec(
        db,
        QStringLiteral(
            "INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
        {key, value});
}

void DevStore::addSetting(const QString& key, const QString& value)
{
    t_callSettings = CallSettings();
    QSqlDatabase db = connection();
    dev::exec(db, QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) ON CONFLICT DO NOTHING"),
              {key, value});
}

namespace {

// A null text would be stored as NULL: texts are never NULL here. Flags are integer columns, and PostgreSQL
// does not take a boolean for one.
QVariant storedValue(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString && v.toString().isNull())
        return QStringLiteral("");
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return v;
}

// A value as the driver writes it for its own EXECUTE of a prepared statement: quoted and escaped by the
// driver (bytes through libpq's escaping), never read as SQL.
QString postgresLiteral(const QSqlDatabase& db, const QVariant& value)
{
    const QVariant v = storedValue(value);
    QSqlField field(QString(), v.metaType());
    if (!v.isNull())
        field.setValue(v);
    return db.driver()->formatValue(field);
}

// The statements a PostgreSQL connection has prepared, by their text: each is planned once per connection and
// then runs in one round trip, where a QSqlQuery would prepare, execute and deallocate it every time. Lives
// with the connection's driver, so it ends with the connection.
class PreparedStatements : public QObject
{
public:
    using QObject::QObject;
    QHash<QString, QString> names;
};

// sql's placeholders (?) as PostgreSQL's numbered ones; a ? inside a quoted literal or name stays.
QString numberedPlaceholders(const QString& sql)
{
    QString out;
    out.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            out += u'$' + QString::number(++n);
            continue;
        }
        out += c;
    }
    return out;
}

QString preparedStatement(QSqlDatabase& db, const QString& sql)
{
    QSqlDriver* driver = db.driver();
    auto* prepared = driver->findChild<PreparedStatements*>(QString(), Qt::FindDirectChildrenOnly);
    if (prepared == nullptr)
        prepared = new PreparedStatements(driver);
    if (const auto it = prepared->names.constFind(sql); it != prepared->names.constEnd())
        return *it;
    const QString name = QStringLiteral("kivo_%1").arg(prepared->names.size() + 1);
    QSqlQuery q(db);
    // A PREPARE outlives a rolled-back transaction, so the name is kept once it succeeded.
    if (!q.exec(QStringLiteral("PREPARE %1 AS %2").arg(name, numberedPlaceholders(sql))))
        throw KivoException(QStringLiteral("SQL prepare failed: %1 [%2]").arg(q.lastError().text(), sql));
    prepared->names.insert(sql, name);
    return name;
}

} // namespace

namespace dev {

QSqlQuery exec(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q(db);
    // PostgreSQL prepares only queries and changes to rows: schema, SET and transaction control run as they
    // are (they take no values).
    if (values.size() == 0 && isPostgres(db)) {
        if (!q.exec(sql))
            throw KivoException(QStringLiteral("SQL failed: %1 [%2]").arg(q.lastError().text(), sql));
        return q;
    }
    if (isPostgres(db)) {
        const QString statement = preparedStatement(db, sql);
        QString args;
        for (const QVariant& v : values)
            args += (args.isEmpty() ? QString() : QStringLiteral(", ")) + postgresLiteral(db, v);
        if (!q.exec(QStringLiteral("EXECUTE %1 (%2)").arg(statement, args)))
            throw KivoException(QStringLiteral("SQL failed: %1 [%2]").arg(q.lastError().text(), sql));
        return q;
    }
    if (!q.prepare(sql))
        throw KivoException(QStringLiteral("SQL prepare failed: %1 [%2]").arg(q.lastError().text(), sql));
    int i = 0;
    for (const QVariant& v : values)
        q.bindValue(i++, storedValue(v));
    if (!q.exec())
        throw KivoException(QStringLiteral("SQL failed: %1 [%2]").arg(q.lastError().text(), sql));
    return q;
}

QVariant scalar(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = exec(db, sql, values);
    if (!q.next())
        return {};
    return q.value(0);
}

qint64 insertId(QSqlDatabase& db, const QString& sql, std::initializer_list<QVariant> values)
{
    QSqlQuery q = exec(db, sql, values);
    if (!q.next())
        throw KivoException(QStringLiteral("SQL gave no id: [%1]").arg(sql));
    return q.value(0).toLongLong();
}

bool isPostgres(const QSqlDatabase& db)
{
    return db.driverName() == QStringLiteral("QPSQL");
}

QString forUpdate(const QSqlDatabase& db)
{
    return isPostgres(db) ? QStringLiteral(" FOR UPDATE") : QString();
}

void lockKey(QSqlDatabase& db, LockSpace space, const QString& key, bool shared)
{
    if (!isPostgres(db))
        return;
    // 32-bit FNV-1a of the UTF-8 text: the same on every instance and machine, unlike qHash. Two texts that
    // meet on one key only wait for each other.
    quint32 hash = 2166136261u;
    for (const char c : key.toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 16777619u;
    }
    exec(db,
         QStringLiteral("SELECT %1(%2, %3)")
             .arg(shared ? QStringLiteral("pg_advisory_xact_lock_shared") : QStringLiteral("pg_advisory_xact_lock"))
             .arg(static_cast<int>(space))
             .arg(static_cast<qint32>(hash)));
}

void execSchema(QSqlDatabase& db, const QString& sql)
{
    exec(db, isPostgres(db) ? postgresSchema(sql) : sql);
}

qint64 randomId()
{
    return static_cast<qint64>(QRandomGenerator::system()->bounded(quint64(1) << 20, quint64(1) << 53));
}

} // namespace dev
