// Commands that talk to a running service through the client's transport and proxies: version, schedule,
// login and bet. Support staff use them to check a service without a desktop.

#include "AppSecrets.h"
#include "BetScheme.h"
#include "Command.h"
#include "Encryption.h"
#include "Endpoint.h"
#include "ErrorMessages.h"
#include "Game.h"
#include "KivoException.h"
#include "MainContract.h"
#include "MatchContract.h"
#include "MatchJson.h"
#include "MatchList.h"
#include "Prompter.h"
#include "SlipCompose.h"
#include "ValueCipher.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace MainContract;

namespace {

// Treats an empty value like a missing option: --url= ends in the same usage error as leaving
// --url out.
QString requiredOption(const kivoctl::Args& a, const QString& name)
{
    const QString v = a.option(name);
    if (v.isEmpty())
        throw kivoctl::UsageError {QStringLiteral("missing --%1").arg(name)};
    return v;
}

// Endpoint for the match service, with URL and encryption set before apply(). Callers keep it in a
// local declared before the proxy built on its message() and channel(), so the proxy is destroyed
// first.
std::unique_ptr<rpc::Endpoint> matchCompose(const QString& url)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(url);
    const rpc::MatchEncryptionSettings keys;
    c->setEncryption(keys.method, keys.sendKey, keys.receiveKey);
    c->apply();
    return c;
}

// Endpoint for the main service. In contrast to matchCompose() it sets no encryption settings, but
// it raises the compression buffer to 5 MiB (5 * 1024 * 1024 bytes).
std::unique_ptr<rpc::Endpoint> mainCompose(const QString& url)
{
    auto c = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    c->setTargetURL(url);
    c->apply();
    c->message()->setCompressionBufferSize(5242880);
    return c;
}

// The reply's code and its message on the error stream; exit 1.
int refused(kivoctl::Io& io, const QString& code)
{
    io.err << code << " " << errorMessage(code) << "\n";
    return 1;
}

// Needs no account: the match service is asked directly, without a logIn() before it.
int version(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args a(args, {QStringLiteral("url")});
    auto compose = matchCompose(requiredOption(a, QStringLiteral("url")));
    auto config = MatchContract::createClientService(compose->message(), compose->channel());
    io.out << config->getClientVer(100) << "\n";
    return 0;
}

// The game number is converted before the endpoint is made, so a bad --game ends as a usage error
// with nothing sent. The reply goes through the same loader and JSON writer as "matches decode",
// which makes both outputs comparable.
int schedule(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args a(args, {QStringLiteral("url"), QStringLiteral("game")});
    bool ok = false;
    const int game = requiredOption(a, QStringLiteral("game")).toInt(&ok);
    if (!ok)
        throw kivoctl::UsageError {QStringLiteral("--game needs a number")};
    auto compose = matchCompose(requiredOption(a, QStringLiteral("url")));
    auto match = MatchContract::createMatchService(compose->message(), compose->channel());
    MatchList list;
    loadMatchList(match->getCurrentMatch(game), &list, kivo::classRef<MatchRow>());
    io.out << QString::fromUtf8(kivo::matchListToJsonText(list));
    return 0;
}

// Outcome of logIn(). An empty code means success, and then login and user are both set. With any
// other code the pointers may be null, so callers test code before they follow them.
struct LoggedIn
{
    qint64 loginId = 0;
    std::unique_ptr<LoginVO> login;
    std::unique_ptr<UserVO> user;
    QString code;
};

// Logs in with two calls whose order matters: loginId goes through login() first and is then used
// to ask for the two account records. The password is put into the request through encryptValue(),
// not as typed. A refusal comes back in code rather than as an exception, so that the caller can
// print it with refused().
LoggedIn logIn(IClientService& betting, const QString& user, const QString& password)
{
    LoggedIn out;
    LoginInfo info;
    info.aUserName = user;
    info.aPassword = encryptValue(appSecrets().cipherKey, password, 1);
    auto r = betting.login(&info, out.loginId);
    // A tag or a false Result alone is enough to fail. A failure without a tag gets a fallback
    // code, here User0011 and for the second call Bet902, because an empty code would read as
    // success.
    if (!r->StrTag.isEmpty() || !r->Result) {
        out.code = r->StrTag.isEmpty() ? QStringLiteral("User0011") : r->StrTag;
        return out;
    }
    auto info2 = betting.getLoginVOAndUserVO(out.loginId, out.login, out.user);
    // A reply that reports success still fails if either record is absent, since login() and bet()
    // dereference both.
    if (!info2->StrTag.isEmpty() || !info2->Result || !out.login || !out.user)
        out.code = info2->StrTag.isEmpty() ? QStringLiteral("Bet902") : info2->StrTag;
    return out;
}

int login(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args a(args, {QStringLiteral("url"), QStringLiteral("user"), QStringLiteral("password")});
    auto compose = mainCompose(requiredOption(a, QStringLiteral("url")));
    auto betting = createClientService(compose->message(), compose->channel());
    const LoggedIn s = logIn(*betting, requiredOption(a, QStringLiteral("user")), a.option(QStringLiteral("password")));
    if (!s.code.isEmpty())
        return refused(io, s.code);
    QJsonObject o;
    // The ids are stored as doubles, which hold whole numbers exactly up to 2^53.
    o.insert(QStringLiteral("LoginId"), static_cast<double>(s.login->LoginId));
    o.insert(QStringLiteral("UserId"), static_cast<double>(s.user->UserId));
    o.insert(QStringLiteral("UserName"), s.login->UserName);
    o.insert(QStringLiteral("AmountFund"), s.user->AmountFund);
    o.insert(QStringLiteral("FrozenFund"), s.user->FrozenFund);
    io.out << QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return 0;
}

// Places one personal bet. Arguments and slip are settled locally, then the login supplies the ids
// for the order, and the order itself is sent last, so a faulty slip or a refused login ends the
// command before an order goes out. A slip that fails its check is thrown as KivoException; a
// refusal by the service is printed by refused(). Both give exit code 1.
int bet(const QStringList& args, kivoctl::Io& io)
{
    const kivoctl::Args a(args,
                          {QStringLiteral("url"), QStringLiteral("user"), QStringLiteral("password"),
                           QStringLiteral("game"), QStringLiteral("issue"), QStringLiteral("multiple")});
    // The first positional argument is CONTENT and the rest are modes, hence the minimum of two.
    if (a.positional().size() < 2)
        throw kivoctl::UsageError {QStringLiteral("needs CONTENT and at least one MODE")};
    bool ok = false;
    const int game = requiredOption(a, QStringLiteral("game")).toInt(&ok);
    if (!ok)
        throw kivoctl::UsageError {QStringLiteral("--game needs a number")};
    const int multiple = kivoctl::SlipCompose::parseMultiple(a.option(QStringLiteral("multiple"), QStringLiteral("1")));
    const QString issue = requiredOption(a, QStringLiteral("issue"));

    // Composed exactly as the bet slip composes it, and checked, before anything is sent.
    kivoctl::SlipCompose slip(game, a.positional().first(), a.positional().mid(1), multiple);
    // lotto and scheme are references obtained from slip, so slip has to stay in scope until the
    // order is filled in.
    const Game& lotto = slip.lotto();
    BetScheme& scheme = slip.scheme();
    const QString check = slip.check();
    if (check != QStringLiteral("ok"))
        throw KivoException(check);
    const QStringList items = kivo::splitCommaText(scheme.buildBetText());

    auto compose = mainCompose(requiredOption(a, QStringLiteral("url")));
    auto betting = createClientService(compose->message(), compose->channel());
    const LoggedIn s = logIn(*betting, requiredOption(a, QStringLiteral("user")), a.option(QStringLiteral("password")));
    if (!s.code.isEmpty())
        return refused(io, s.code);

    BetUserInfo user;
    user.UserID = s.user->UserId;
    user.LoginID = s.login->LoginId;
    user.UserName = s.login->UserName;
    user.CreatorId = static_cast<qint32>(s.user->CreatorId);
    BetWareInfo ware;
    ware.LotteryID = lotto.lottoID();
    ware.WareIssue = issue;
    ware.Rule = lotto.lottoName();
    BetSchemeInfo info;
    info.BetSchemeForm = 1;
    // The bet text is one comma-separated list whose last two items are not contents. With five
    // items, 0 to 2 are added as contents, item 4 gives the minutes below and item 3 is not used
    // here. items.last() needs at least one item.
    for (qsizetype i = 0; i + 2 < items.size(); ++i)
        info.betContents()->add(items[i]);
    info.PreEndMinutesByTicket = items.last().toInt();
    // This has to be the multiple the slip was built with, because Money is taken from that slip's
    // scheme.
    info.multiple = multiple;
    info.Money = static_cast<double>(scheme.orderMoney());
    BetAutoBuySettings autoBuy;
    CASignInfo sign;
    std::unique_ptr<BetVoucherInfo> voucher;
    auto r = betting->personalBet(&user, &ware, &info, 9, &autoBuy, &sign, voucher);
    if (!r->StrTag.isEmpty())
        return refused(io, r->StrTag);
    io.out << "ok\n";
    return 0;
}

} // namespace

KIVOCTL_COMMAND({QStringLiteral("version"), QStringLiteral("version --url MATCH_URL     the service's client version"),
                 version});
KIVOCTL_COMMAND({QStringLiteral("schedule"),
                 QStringLiteral("schedule --url MATCH_URL --game ID   the current schedule as JSON"), schedule});
KIVOCTL_COMMAND({QStringLiteral("login"),
                 QStringLiteral("login --url MAIN_URL --user U --password P   log in and print the balances"), login});
// The explanation after the line break starts with blanks, which keeps printCommandUsage() from
// putting "usage: kivoctl " in front of it.
KIVOCTL_COMMAND({QStringLiteral("bet"),
                 QStringLiteral("bet --url MAIN_URL --user U --password P --game ID --issue I [--multiple N] CONTENT "
                                "MODE...\n    place a personal bet, CONTENT like 1:[胜,平]/@2:[负]"),
                 bet});
