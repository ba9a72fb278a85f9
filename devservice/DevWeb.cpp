#include "DevWeb.h"

#include "DevBettingService.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "GladmereLottoGame.h"

#include <QCryptographicHash>
#include <QSqlQuery>
#include <QUrl>
#include <QXmlStreamWriter>
#include <httplib.h>

namespace dev {

namespace {

QString escapeHtml(const QString& s)
{
    return s.toHtmlEscaped();
}

void sendPage(httplib::Response& res, const QString& title, const QString& body, int status = 200)
{
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(escapeHtml(title), body);
    const QByteArray utf8 = html.toUtf8();
    res.status = status;
    res.set_content(utf8.constData(), static_cast<std::size_t>(utf8.size()), "text/html; charset=utf-8");
}

QString requestTarget(const httplib::Request& req)
{
    return QString::fromUtf8(req.target.data(), static_cast<qsizetype>(req.target.size()));
}

QString bodyText(const httplib::Request& req)
{
    return QString::fromUtf8(req.body.data(), static_cast<qsizetype>(req.body.size()));
}

// Deposit or withdrawal page: both need the automatic-login token.
void fundsPage(const httplib::Request& req, httplib::Response& res, BettingService& betting, bool deposit)
{
    const QString title = deposit ? QStringLiteral("充值") : QStringLiteral("取款");
    std::map<QString, QString> params = parseQuery(requestTarget(req));
    if (req.method == "POST") {
        const auto form = parseQuery(QStringLiteral("?") + bodyText(req));
        for (const auto& [k, v] : form)
            params[k] = v;
    }
    const auto session = betting.sessionFromToken(params[QStringLiteral("token")]);
    if (!session) {
        sendPage(res, title, QStringLiteral("<p>登录信息无效，请从客户端重新打开本页。</p>"), 403);
        return;
    }
    QString note;
    if (req.method == "POST") {
        bool ok = false;
        const double amount = params[QStringLiteral("amount")].toDouble(&ok);
        const qint64 fen = ok ? std::llround(amount * 100) : 0;
        if (!ok || fen <= 0 || fen > 100000000) {
            note = QStringLiteral("<p>金额无效。</p>");
        } else {
            const QString code
                = betting.changeFunds(*session, deposit ? fen : -fen, deposit ? KindDeposit : KindWithdrawal,
                                      deposit ? QStringLiteral("网上充值") : QStringLiteral("网上取款"));
            note = code.isEmpty() ? QStringLiteral("<p>成功。</p>")
                                  : QStringLiteral("<p>失败：%1</p>").arg(escapeHtml(code));
        }
    }
    qint64 amount = 0;
    qint64 frozen = 0;
    betting.balance(session->userId, amount, frozen);
    const QString body
        = QStringLiteral("<p>用户：%1</p><p>可用余额：<span id=\"available\">%2</span> 元，冻结：%3 元</p>%4"
                         "<form method=\"post\"><input type=\"hidden\" name=\"token\" value=\"%5\">金额："
                         "<input name=\"amount\"> <input type=\"submit\" value=\"%6\"></form>")
              .arg(escapeHtml(session->userName))
              .arg(static_cast<double>(amount - frozen) / 100.0, 0, 'f', 2)
              .arg(static_cast<double>(frozen) / 100.0, 0, 'f', 2)
              .arg(note, escapeHtml(params[QStringLiteral("token")]), title);
    sendPage(res, title, body);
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
    QSqlQuery q
        = dev::exec(db, QStringLiteral("SELECT name, caption, dest_dir, content FROM update_files ORDER BY rowid"));
    while (q.next()) {
        const QString name = q.value(0).toString();
        const QByteArray content = q.value(3).toByteArray();
        w.writeStartElement(QStringLiteral("File"));
        w.writeAttribute(QStringLiteral("FileName"), name);
        w.writeAttribute(QStringLiteral("Url"),
                         baseUrl + QStringLiteral("/update/files/")
                             + QString::fromLatin1(QUrl::toPercentEncoding(name)));
        w.writeAttribute(QStringLiteral("HashCode"),
                         QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()));
        w.writeAttribute(QStringLiteral("Filesize"), QString::number(content.size()));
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
    store.transaction([&](QSqlDatabase& db) {
        dev::exec(db,
                  QStringLiteral("INSERT INTO update_files (name, caption, dest_dir, content) VALUES (?, ?, ?, ?) ON "
                                 "CONFLICT(name) DO UPDATE SET caption = excluded.caption, dest_dir = "
                                 "excluded.dest_dir, content = excluded.content"),
                  {name, caption, destDir, content});
    });
}

void installWebRoutes(httplib::Server& server, DevStore& store, BettingService& betting,
                      std::function<QString()> baseUrl)
{
    const auto simple = [&server](const char* path, QString title, QString body) {
        server.Get(path,
                   [title, body](const httplib::Request&, httplib::Response& res) { sendPage(res, title, body); });
    };
    simple("/web/home", QStringLiteral("Kivo主页"), QStringLiteral("<p>欢迎来到Kivo单场竞猜。</p>"));
    simple("/web/bbs", QStringLiteral("Kivo论坛"), QStringLiteral("<p>论坛暂无新帖。</p>"));
    simple("/web/cert", QStringLiteral("证书环境下载"), QStringLiteral("<p>本服务不提供证书组件。</p>"));
    simple("/web/prize", QStringLiteral("开奖公告"), QStringLiteral("<p>本期尚未开奖。</p>"));
    simple("/web/together-lic", QStringLiteral("合买协议"),
           QStringLiteral("<p>发起合买即表示您同意按认购份数分配奖金，并支付约定的佣金。</p>"));
    server.Get("/web/service", [](const httplib::Request& req, httplib::Response& res) {
        const auto params = parseQuery(requestTarget(req));
        const auto it = params.find(QStringLiteral("code"));
        sendPage(res, QStringLiteral("在线客服"),
                 QStringLiteral("<p>客服号码：%1</p>").arg(escapeHtml(it == params.end() ? QString() : it->second)));
    });
    server.Get("/web/autologin", [&betting, baseUrl](const httplib::Request& req, httplib::Response& res) {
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
        if (!to.startsWith(base + QLatin1Char('/'))) {
            sendPage(res, QStringLiteral("自动登录"), QStringLiteral("<p>登录成功。</p>"));
            return;
        }
        const QString location = to + (to.contains(u'?') ? QLatin1Char('&') : QLatin1Char('?'))
            + QStringLiteral("token=") + QString::fromLatin1(QUrl::toPercentEncoding(token->second));
        res.set_redirect(location.toStdString());
    });
    const auto deposit
        = [&betting](const httplib::Request& req, httplib::Response& res) { fundsPage(req, res, betting, true); };
    const auto cash
        = [&betting](const httplib::Request& req, httplib::Response& res) { fundsPage(req, res, betting, false); };
    server.Get("/web/deposit", deposit);
    server.Post("/web/deposit", deposit);
    server.Get("/web/cash", cash);
    server.Post("/web/cash", cash);
    server.Get("/web/order", [](const httplib::Request& req, httplib::Response& res) {
        auto params = parseQuery(requestTarget(req));
        sendPage(res, QStringLiteral("订单详情"),
                 QStringLiteral("<p>订单号：%1</p><p>合买编号：%2</p><p>彩种：%3</p>")
                     .arg(escapeHtml(params[QStringLiteral("order")]), escapeHtml(params[QStringLiteral("together")]),
                          escapeHtml(GameActionCaption(params[QStringLiteral("lotto")].toInt()))));
    });
    server.Get("/update/manifest.xml", [&store, baseUrl](const httplib::Request&, httplib::Response& res) {
        const QByteArray xml = updateManifest(store, baseUrl());
        res.set_content(xml.constData(), static_cast<std::size_t>(xml.size()), "text/xml; charset=utf-8");
    });
    server.Get(R"(/update/files/([^/]+))", [&store](const httplib::Request& req, httplib::Response& res) {
        const QString name = QUrl::fromPercentEncoding(QByteArray::fromStdString(req.matches[1].str()));
        QSqlDatabase db = store.connection();
        const QVariant content
            = dev::scalar(db, QStringLiteral("SELECT content FROM update_files WHERE name = ?"), {name});
        if (!content.isValid()) {
            res.status = 404;
            return;
        }
        const QByteArray data = content.toByteArray();
        res.set_content(data.constData(), static_cast<std::size_t>(data.size()), "application/octet-stream");
    });
}

} // namespace dev
