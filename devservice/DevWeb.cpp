/*
 * Serves small HTML pages, an XML update manifest and the update files over HTTP, with handlers
 * that installWebRoutes registers on the server. Page handlers split the request target with
 * parseQuery and answer through sendPage; those that act for a user first turn the token parameter
 * into a session. addUpdateFile writes the update_files table, and both updateManifest, which
 * hashes the content, and the file route read it back through UpdateFileStream. Manifest URLs
 * percent-encode the file name and the file route decodes it, so the two must change together.
 */
#include "DevWeb.h"

#include "DevBettingService.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "Games.h"
#include "HttpServer.h"
#include "KivoException.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QUrl>
#include <QXmlStreamWriter>
#include <cstring>
#include <optional>
#include <sqlite3.h>

namespace dev {

namespace {

QString escapeHtml(const QString& s)
{
    return s.toHtmlEscaped();
}

// The title is escaped here, but the body goes in as HTML, so callers must escape each outside
// value they put into it.
void sendPage(HttpReply& res, const QString& title, const QString& body, int status = 200)
{
    // Both values go in through one arg call, so a "%1" or "%2" inside the body text is not taken
    // for a place marker.
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(escapeHtml(title), body);
    const QByteArray utf8 = html.toUtf8();
    res.status = status;
    res.setContent(utf8.toStdString(), "text/html; charset=utf-8");
}

QString requestTarget(const HttpRequest& req)
{
    return QString::fromUtf8(req.target.data(), static_cast<qsizetype>(req.target.size()));
}

QString bodyText(const HttpRequest& req)
{
    return QString::fromUtf8(req.body.data(), static_cast<qsizetype>(req.body.size()));
}

// One update file's content read a piece at a time, so only the piece being sent is in memory. On SQLite
// through incremental blob I/O on a read-only connection of its own, which a download keeps across the worker
// threads that send it; its snapshot keeps the content as it was when the file was opened. On PostgreSQL
// with substring() on the calling thread's connection, each piece checked against the row version seen at
// opening, so a file published meanwhile ends the download instead of mixing two contents.
class UpdateFileStream
{
public:
    static constexpr std::size_t Piece = 256 << 10;

    // Returns null when the name has no row or the database can't be opened or read. On those
    // early returns the destructor closes whatever SQLite handles were already open.
    static std::shared_ptr<UpdateFileStream> open(DevStore& store, const QString& name)
    {
        // The constructor is private, which rules out std::make_shared.
        auto file = std::shared_ptr<UpdateFileStream>(new UpdateFileStream);
        if (store.isPostgres()) {
            QSqlDatabase db = store.connection();
            // xmin is the transaction that wrote this row version, so it changes when the file is
            // replaced. It is kept as text to compare in read().
            QSqlQuery q = dev::exec(
                db, QStringLiteral("SELECT octet_length(content), xmin::text FROM update_files WHERE name = ?"),
                {name});
            if (!q.next())
                return nullptr;
            file->m_store = &store;
            file->m_name = name;
            file->m_size = q.value(0).toULongLong();
            file->m_version = q.value(1).toString();
            return file;
        }
        // FULLMUTEX makes SQLite serialize use of this connection, since successive pieces may be
        // read on different worker threads.
        if (sqlite3_open_v2(store.path().toUtf8().constData(), &file->m_db,
                            SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr)
            != SQLITE_OK)
            return nullptr;
        sqlite3_busy_timeout(file->m_db, 30000);
        sqlite3_stmt* statement = nullptr;
        // Incremental blob I/O addresses a row by rowid, not by name, so the rowid is looked up
        // first.
        if (sqlite3_prepare_v2(file->m_db, "SELECT rowid FROM update_files WHERE name = ?", -1, &statement, nullptr)
            != SQLITE_OK)
            return nullptr;
        const QByteArray utf8 = name.toUtf8();
        sqlite3_bind_text(statement, 1, utf8.constData(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        const sqlite3_int64 rowid = found ? sqlite3_column_int64(statement, 0) : 0;
        // Finalized before any return below, because sqlite3_close refuses to close a connection
        // that still has a statement.
        sqlite3_finalize(statement);
        if (!found
            || sqlite3_blob_open(file->m_db, "main", "update_files", "content", rowid, 0, &file->m_blob) != SQLITE_OK)
            return nullptr;
        file->m_size = static_cast<std::uint64_t>(sqlite3_blob_bytes(file->m_blob));
        return file;
    }

    ~UpdateFileStream()
    {
        // The blob must go first, as an open one keeps sqlite3_close from closing the connection.
        // Both calls do nothing on null, which is the case on PostgreSQL.
        sqlite3_blob_close(m_blob);
        sqlite3_close(m_db);
    }
    // A copy would close the same SQLite handles a second time.
    UpdateFileStream(const UpdateFileStream&) = delete;
    UpdateFileStream& operator=(const UpdateFileStream&) = delete;

    std::uint64_t size() const { return m_size; }

    // The piece from offset on; false past the end or when the content changed meanwhile.
    bool read(std::uint64_t offset, std::string& piece)
    {
        if (offset >= m_size)
            return false;
        // The last piece is cut to what is left: a file of 600000 bytes is read as 262144, 262144
        // and 75712 bytes.
        piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Piece, m_size - offset)));
        // m_store is set only for PostgreSQL, so null selects the blob. The int casts hold because
        // SQLite reports a blob's size as an int.
        if (m_store == nullptr)
            return sqlite3_blob_read(m_blob, piece.data(), static_cast<int>(piece.size()), static_cast<int>(offset))
                == SQLITE_OK;
        try {
            QSqlDatabase db = m_store->connection();
            // SQL substring counts from 1, hence offset + 1. With the old xmin in the condition, a
            // replaced or deleted file yields no row instead of bytes of another version.
            QSqlQuery q
                = dev::exec(db,
                            QStringLiteral("SELECT substring(content FROM ? FOR ?) FROM update_files WHERE "
                                           "name = ? AND xmin::text = ?"),
                            {static_cast<qint64>(offset + 1), static_cast<qint64>(piece.size()), m_name, m_version});
            if (!q.next())
                return false;
            const QByteArray bytes = q.value(0).toByteArray();
            if (static_cast<std::size_t>(bytes.size()) != piece.size())
                return false;
            std::memcpy(piece.data(), bytes.constData(), piece.size());
            return true;
        } catch (const KivoException&) {
            // A database failure is reported like changed content, so callers have a single way to
            // learn that the stream has ended early.
            return false;
        }
    }

private:
    UpdateFileStream() = default;

    std::uint64_t m_size = 0;
    sqlite3* m_db = nullptr;
    sqlite3_blob* m_blob = nullptr;
    DevStore* m_store = nullptr;
    QString m_name;
    QString m_version;
};

// An amount of the deposit and withdrawal forms in fen: yuan as plain decimal text with at most two places
// ("100", "0.5", "12.34"), no sign, blank, exponent or third place; at most 1,000,000 yuan. Nothing else.
std::optional<qint64> parseYuanText(const QString& text)
{
    // The pattern is anchored at both ends, so stray characters around a valid number make the
    // whole text fail.
    static const QRegularExpression form(
        QRegularExpression::anchoredPattern(QStringLiteral("([0-9]{1,7})(?:\\.([0-9]{1,2}))?")));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    // Padding the fraction on the right gives it two digits: "0.5" becomes 0 * 100 + 50 = 50 fen,
    // "12.34" becomes 1234, and "100" with no fraction becomes 10000 + 0.
    const qint64 fen = m.captured(1).toLongLong() * 100 + m.captured(2).leftJustified(2, u'0').toLongLong();
    // Seven digits allow up to 9999999 yuan, so the upper limit needs its own check; this also
    // refuses zero, such as "0.00".
    if (fen <= 0 || fen > 100000000)
        return std::nullopt;
    return fen;
}

// Deposit or withdrawal page: both need the automatic-login token.
void fundsPage(const HttpRequest& req, HttpReply& res, BettingService& betting, bool deposit)
{
    const QString title = deposit ? QStringLiteral("充值") : QStringLiteral("取款");
    std::map<QString, QString> params = parseQuery(requestTarget(req));
    if (req.method == "POST") {
        // parseQuery reads only what follows a "?", so one is put before the form body. Form
        // fields then replace query parameters of the same name.
        const auto form = parseQuery(QStringLiteral("?") + bodyText(req));
        for (const auto& [k, v] : form)
            params[k] = v;
    }
    // Nothing is changed or shown before the token yields a session, and later steps use the user
    // of that session, not a request parameter.
    const auto session = betting.sessionFromToken(params[QStringLiteral("token")]);
    if (!session) {
        sendPage(res, title, QStringLiteral("<p>登录信息无效，请从客户端重新打开本页。</p>"), 403);
        return;
    }
    QString note;
    int status = 200;
    if (req.method == "POST") {
        const std::optional<qint64> fen = parseYuanText(params[QStringLiteral("amount")]);
        if (!fen) {
            note = QStringLiteral("<p>金额无效。</p>");
            status = 400;
        } else {
            // The sign carries the direction: 12.34 yuan is passed as 1234 for a deposit and as
            // -1234 for a withdrawal.
            const QString code
                = betting.changeFunds(*session, deposit ? *fen : -*fen, deposit ? KindDeposit : KindWithdrawal,
                                      deposit ? QStringLiteral("网上充值") : QStringLiteral("网上取款"));
            // An empty code means success. A refused change still answers 200 with its code in the
            // note; an unreadable amount is what gives 400.
            note = code.isEmpty() ? QStringLiteral("<p>成功。</p>")
                                  : QStringLiteral("<p>失败：%1</p>").arg(escapeHtml(code));
        }
    }
    qint64 amount = 0;
    qint64 frozen = 0;
    // Read after the change, so the page shows the balances that result from it.
    betting.balance(session->userId, amount, frozen);
    // The token travels on in a hidden field, so submitting the form passes the session check
    // again. Amounts are in fen and divided by 100 just for display.
    const QString body
        = QStringLiteral("<p>用户：%1</p><p>可用余额：<span id=\"available\">%2</span> 元，冻结：%3 元</p>%4"
                         "<form method=\"post\"><input type=\"hidden\" name=\"token\" value=\"%5\">金额："
                         "<input name=\"amount\"> <input type=\"submit\" value=\"%6\"></form>")
              .arg(escapeHtml(session->userName))
              .arg(static_cast<double>(amount - frozen) / 100.0, 0, 'f', 2)
              .arg(static_cast<double>(frozen) / 100.0, 0, 'f', 2)
              .arg(note, escapeHtml(params[QStringLiteral("token")]), title);
    sendPage(res, title, body, status);
}

} // namespace

std::map<QString, QString> parseQuery(const QString& target, const QString& restKey)
{
    std::map<QString, QString> out;
    const qsizetype q = target.indexOf(u'?');
    if (q < 0)
        return out;
    QString query = target.mid(q + 1);
    while (!query.isEmpty()) {
        // The query always starts at an item here, so restKey can't match inside a value. With
        // restKey "target", "?token=t&target=p?a=1&b=2" gives token "t" and target "p?a=1&b=2".
        if (!restKey.isEmpty() && query.startsWith(restKey + QLatin1Char('='))) {
            out[restKey] = QUrl::fromPercentEncoding(query.mid(restKey.size() + 1).toUtf8());
            break;
        }
        const qsizetype amp = query.indexOf(u'&');
        const QString item = amp < 0 ? query : query.left(amp);
        query = amp < 0 ? QString() : query.mid(amp + 1);
        const qsizetype eq = item.indexOf(u'=');
        const QString key = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        // Items without a key, as from "&&" or "=x", are dropped. Only the value is decoded, and a
        // repeated key keeps its last value.
        if (!key.isEmpty())
            out[key] = QUrl::fromPercentEncoding(value.toUtf8());
    }
    return out;
}

QByteArray updateManifest(DevStore& store, const QString& baseUrl)
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("KivoUpdate"));
    w.writeTextElement(QStringLiteral("NewVer"), store.setting(devkey::UpdateVersion, QStringLiteral("1.90")));
    w.writeTextElement(QStringLiteral("UpdateMessage"), store.setting(devkey::UpdateMessage));
    w.writeStartElement(QStringLiteral("UpdateFiles"));
    QSqlDatabase db = store.connection();
    QSqlQuery q = dev::exec(db, QStringLiteral("SELECT name, caption, dest_dir FROM update_files ORDER BY rowid"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        // Hashed a piece at a time: update files can be far larger than what should sit in memory.
        QCryptographicHash md5(QCryptographicHash::Md5);
        std::uint64_t size = 0;
        // The stream lives for this block only, so each file is closed before the next one is
        // opened.
        if (const auto file = UpdateFileStream::open(store, name)) {
            size = file->size();
            std::string piece;
            // The step is the size read() gave the piece, so a shorter last piece brings the
            // position exactly to size.
            for (std::uint64_t at = 0; at < size && file->read(at, piece); at += piece.size())
                md5.addData(QByteArrayView(piece.data(), static_cast<qsizetype>(piece.size())));
        }
        w.writeStartElement(QStringLiteral("File"));
        w.writeAttribute(QStringLiteral("FileName"), name);
        // Encoding turns a "/" in the name into "%2F", which keeps the name a single path segment,
        // as the "*" route requires.
        w.writeAttribute(QStringLiteral("Url"),
                         baseUrl + QStringLiteral("/update/files/")
                             + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        w.writeAttribute(QStringLiteral("HashCode"), QString::fromLatin1(md5.result().toHex()));
        w.writeAttribute(QStringLiteral("Filesize"), QString::number(size));
        w.writeAttribute(QStringLiteral("Caption"), q.value(1).toString());
        w.writeAttribute(QStringLiteral("DestDir"), q.value(2).toString());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    return xml;
}

void addUpdateFile(DevStore& store, const QString& name, const QString& caption, const QString& destDir,
                   const QByteArray& content)
{
    // A conflict updates the existing row instead of replacing it, so on SQLite a republished file
    // keeps its rowid and thus its place in the manifest.
    store.exclusiveTransaction([&](QSqlDatabase& db) {
        dev::exec(db,
                  QStringLiteral("INSERT INTO update_files (name, caption, dest_dir, content) VALUES (?, ?, ?, ?) ON "
                                 "CONFLICT(name) DO UPDATE SET caption = excluded.caption, dest_dir = "
                                 "excluded.dest_dir, content = excluded.content"),
                  {name, caption, destDir, content});
    });
}

// Call this before the server starts, as its routes are fixed from then on. Handlers keep
// references to store and betting, which must outlive the server, and run on worker threads.
// baseUrl is called per request, so it may depend on the port chosen at start.
void installWebRoutes(HttpServer& server, DevStore& store, BettingService& betting, std::function<QString()> baseUrl)
{
    const auto simple = [&server](const char* path, QString title, QString body) {
        server.addRoute("GET", path, [title, body](const HttpRequest&, HttpReply& res) { sendPage(res, title, body); });
    };
    simple("/web/home", QStringLiteral("Kivo主页"), QStringLiteral("<p>欢迎来到Kivo单场竞猜。</p>"));
    simple("/web/bbs", QStringLiteral("Kivo论坛"), QStringLiteral("<p>论坛暂无新帖。</p>"));
    simple("/web/cert", QStringLiteral("证书环境下载"), QStringLiteral("<p>本服务不提供证书组件。</p>"));
    simple("/web/prize", QStringLiteral("开奖公告"), QStringLiteral("<p>本期尚未开奖。</p>"));
    simple("/web/together-lic", QStringLiteral("合买协议"),
           QStringLiteral("<p>发起合买即表示您同意按认购份数分配奖金，并支付约定的佣金。</p>"));
    server.addRoute("GET", "/web/service", [](const HttpRequest& req, HttpReply& res) {
        const auto params = parseQuery(requestTarget(req));
        const auto it = params.find(QStringLiteral("code"));
        sendPage(res, QStringLiteral("在线客服"),
                 QStringLiteral("<p>客服号码：%1</p>").arg(escapeHtml(it == params.end() ? QString() : it->second)));
    });
    server.addRoute("GET", "/web/autologin", [&betting, baseUrl](const HttpRequest& req, HttpReply& res) {
        // target is read as the rest key so that its own "&" parameters stay with it; the token
        // therefore has to come before it.
        const auto params = parseQuery(requestTarget(req), QStringLiteral("target"));
        const auto token = params.find(QStringLiteral("token"));
        const auto target = params.find(QStringLiteral("target"));
        if (token == params.end() || !betting.sessionFromToken(token->second)) {
            sendPage(res, QStringLiteral("自动登录"), QStringLiteral("<p>登录信息无效。</p>"), 403);
            return;
        }
        // Only pages of this service: the token must not travel to anybody else.
        const QString base = baseUrl();
        const QString to = target == params.end() ? QString() : target->second;
        // The trailing slash matters: without it, a base ending in port 80 would also match port
        // 8080. A missing or foreign target gets a plain success page and no redirect.
        if (!to.startsWith(base + QLatin1Char('/'))) {
            sendPage(res, QStringLiteral("自动登录"), QStringLiteral("<p>登录成功。</p>"));
            return;
        }
        // A target that already has a query gets "&token=", otherwise "?token=". The token is
        // encoded again because parseQuery decoded it.
        const QString location = to + (to.contains(u'?') ? QLatin1Char('&') : QLatin1Char('?'))
            + QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token->second));
        res.redirect(location.toStdString());
    });
    const auto deposit = [&betting](const HttpRequest& req, HttpReply& res) { fundsPage(req, res, betting, true); };
    const auto cash = [&betting](const HttpRequest& req, HttpReply& res) { fundsPage(req, res, betting, false); };
    server.addRoute("GET", "/web/deposit", deposit);
    server.addRoute("POST", "/web/deposit", deposit);
    server.addRoute("GET", "/web/cash", cash);
    server.addRoute("POST", "/web/cash", cash);
    server.addRoute("GET", "/web/order", [](const HttpRequest& req, HttpReply& res) {
        // Not const, because operator[] adds an empty string for a missing parameter; a missing or
        // non-numeric lotto thus becomes 0.
        auto params = parseQuery(requestTarget(req));
        sendPage(res, QStringLiteral("订单详情"),
                 QStringLiteral("<p>订单号：%1</p><p>合买编号：%2</p><p>彩种：%3</p>")
                     .arg(escapeHtml(params[QStringLiteral("order")]), escapeHtml(params[QStringLiteral("together")]),
                          escapeHtml(gameActionCaption(params[QStringLiteral("lotto")].toInt()))));
    });
    server.addRoute("GET", "/update/manifest.xml", [&store, baseUrl](const HttpRequest&, HttpReply& res) {
        // Built anew for each request, which reads and hashes all listed files, so an added file
        // shows up without a restart.
        const QByteArray xml = updateManifest(store, baseUrl());
        res.setContent(xml.toStdString(), "text/xml; charset=utf-8");
    });
    server.addRoute("GET", "/update/files/*", [&store](const HttpRequest& req, HttpReply& res) {
        const QString name = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.match));
        const std::shared_ptr<UpdateFileStream> file = UpdateFileStream::open(store, name);
        if (!file) {
            res.status = 404;
            return;
        }
        res.contentType = "application/octet-stream";
        res.streamSize = file->size();
        // The lambda shares ownership, keeping the file open until the reply is discarded. The
        // size was announced beforehand, so when read() returns false the server closes the
        // connection and the client sees a short body.
        res.stream = [file](std::uint64_t offset, std::string& chunk) { return file->read(offset, chunk); };
    });
}

} // namespace dev
