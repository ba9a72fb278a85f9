/*
 * Carries the client's calls to the match and main services and turns the replies into return
 * values, messages and session state. Match data and client configuration share one endpoint;
 * accounts and betting use the other. Simple calls run in guardedCall(), then checkReply() shows
 * an error code from the reply. login() stores a session number, and refreshUserInfo() must follow
 * to fill in user and privilege. The bet methods build their records from that state and meet in
 * bet(), which has its own resend rule.
 */
#include "ClientFacade.h"

#include "AppConfig.h"
#include "AppSecrets.h"
#include "BetScheme.h"
#include "CallLog.h"
#include "CertSigner.h"
#include "Clock.h"
#include "ErrorMessages.h"
#include "Game.h"
#include "Prompter.h"
#include "TextCodec.h"
#include "ValueCipher.h"
#include "WaitIndicator.h"

#include <QCryptographicHash>
#include <QMetaProperty>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

using namespace MainContract;

namespace {

constexpr int PasswordRounds = 10000;
constexpr int RefreshAttempts = 3;
constexpr int RefreshWaitMs = 1000;

QByteArray digestOf(const QString& password, const QByteArray& salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, PasswordRounds, 32);
}

bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Each byte pair is compared even after a difference, so the time taken does not tell where
    // the first one is. 0x41 against 0x43 leaves 0x02 in diff, and later equal pairs cannot clear
    // it.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// TStrings.loadFromStream: a UTF-8 byte-order mark selects UTF-8, otherwise the ANSI code page.
QStringList linesFromStream(const QByteArray& stream)
{
    QString text;
    // The three mark bytes are cut off, or they would end up in front of the first line and spoil
    // its name.
    if (stream.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(stream.mid(3));
    else
        text = kivo::fromGbk(stream);
    if (text.isEmpty())
        return {};
    // Pairs go first; replacing the lone carriage return earlier would make two breaks of each
    // pair.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // One closing break is dropped, not several: "a=1\r\nb=2\r\n" gives two lines, and a blank
    // line before the end stays as an empty string.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// TStrings.saveToStream: every line with its line break, in the ANSI code page.
QByteArray linesToStream(const QStringList& lines)
{
    QByteArray out;
    for (const QString& line : lines) {
        out += kivo::toGbk(line);
        out += "\r\n";
    }
    return out;
}

} // namespace

namespace {

// Sets a fresh request identifier on the channel for the life of one bet.
class BetRequestIdScope
{
public:
    explicit BetRequestIdScope(rpc::Channel& channel)
        : m_channel(channel)
    {
        m_channel.setCallHeader(ClientFacade::requestIdHeader(), QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    }
    // An empty value replaces the identifier even when bet() returns early, so the next call on
    // this channel does not carry it.
    ~BetRequestIdScope() { m_channel.setCallHeader(ClientFacade::requestIdHeader(), {}); }
    // A copy would empty the header in its destructor while the bet is still being sent.
    BetRequestIdScope(const BetRequestIdScope&) = delete;
    BetRequestIdScope& operator=(const BetRequestIdScope&) = delete;

private:
    rpc::Channel& m_channel;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

UserInfo::UserInfo()
    : username(guestName())
{ }

// The password itself is not stored, only a fresh random salt and the digest made with it. An
// empty password clears both, after which checkPassword() refuses any text, empty text included.
void UserInfo::setPassword(const QString& password)
{
    if (password.isEmpty()) {
        m_passwordSalt.clear();
        m_passwordDigest.clear();
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    m_passwordSalt = salt;
    m_passwordDigest = digestOf(password, salt);
}

bool UserInfo::checkPassword(const QString& text) const
{
    if (m_passwordDigest.isEmpty())
        return false;
    return sameBytes(digestOf(text, m_passwordSalt), m_passwordDigest);
}

// ---------------------------------------------------------------------------------------------------------

FacadeSettings FacadeSettings::fromConfig(const IAppConfig& config, const AppSecrets& secrets)
{
    FacadeSettings s;
    // Set first, because both addresses below are deciphered with it.
    s.CipherKey = secrets.cipherKey;
    s.MatchServiceAddress
        = decryptValue(s.CipherKey, kivo::configString(config, kivo::ini::Common, kivo::ini::MatchServiceAddress), 0);
    s.MainServiceAddress
        = decryptValue(s.CipherKey, kivo::configString(config, kivo::ini::Common, kivo::ini::MainServiceAddress), 0);
    s.Debug = kivo::configBool(config, kivo::ini::Common, kivo::ini::Debug, false);
    const rpc::MatchEncryptionSettings defaults;
    // toInt() gives 0 for text that is no whole number, such as "2x"; ok tells this from a real 0,
    // and the default method is used instead.
    bool ok = false;
    const int method
        = kivo::programSetting(config, QStringLiteral("MatchEncryptionMethod"), QString::number(defaults.method))
              .toInt(&ok);
    s.MatchEncryption.method = ok ? method : defaults.method;
    s.MatchEncryption.sendKey = kivo::programSetting(config, QStringLiteral("MatchSendKey"), defaults.sendKey);
    s.MatchEncryption.receiveKey = kivo::programSetting(config, QStringLiteral("MatchReceiveKey"), defaults.receiveKey);
    return s;
}

// ---------------------------------------------------------------------------------------------------------

ClientFacade::ClientFacade(const FacadeSettings& settings, IPrompter& prompter, IWaitIndicator& wait, IClock& clock,
                           ICertSigner& certSigner)
    : m_settings(settings)
    , m_prompter(prompter)
    , m_wait(wait)
    , m_clock(clock)
    , m_certSigner(certSigner)
{
    // Match endpoint: address, encryption, apply; main endpoint: address, apply, buffer size.
    m_matchCompose = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    m_matchCompose->setTargetURL(settings.MatchServiceAddress);
    m_matchCompose->setEncryption(settings.MatchEncryption.method, settings.MatchEncryption.sendKey,
                                  settings.MatchEncryption.receiveKey);
    m_matchCompose->apply();

    m_mainCompose = rpc::Endpoint::createEndpoint<rpc::HttpChannel, rpc::Message>();
    m_mainCompose->setTargetURL(settings.MainServiceAddress);
    m_mainCompose->apply();
    m_mainCompose->message()->setCompressionBufferSize(settings.MainMessageBufferSize);
    init();
}

// Takes over ready endpoints and applies none of the address, encryption or buffer settings to
// them. Both must be non-null, since init() dereferences them.
ClientFacade::ClientFacade(std::unique_ptr<rpc::Endpoint> matchCompose, std::unique_ptr<rpc::Endpoint> mainCompose,
                           const FacadeSettings& settings, IPrompter& prompter, IWaitIndicator& wait, IClock& clock,
                           ICertSigner& certSigner)
    : m_settings(settings)
    , m_prompter(prompter)
    , m_wait(wait)
    , m_clock(clock)
    , m_certSigner(certSigner)
    , m_matchCompose(std::move(matchCompose))
    , m_mainCompose(std::move(mainCompose))
{
    init();
}

// Runs last in both constructors, because the proxies are built on the message and channel of the
// two endpoints. The new UserInfo starts the session as a guest.
void ClientFacade::init()
{
    MainContract::ensureRegistered();
    MatchContract::ensureRegistered();
    m_matchService = MatchContract::createMatchService(m_matchCompose->message(), m_matchCompose->channel());
    m_configService = MatchContract::createClientService(m_matchCompose->message(), m_matchCompose->channel());
    m_bettingService = MainContract::createClientService(m_mainCompose->message(), m_mainCompose->channel());
    m_userInfo = std::make_unique<UserInfo>();

    rpc::LogSettings log = rpc::logSettings();
    log.debug = m_settings.Debug;
    rpc::setLogSettings(log);
}

// The proxies go before the endpoints whose message and channel they were made with.
ClientFacade::~ClientFacade()
{
    m_matchService.reset();
    m_bettingService.reset();
    m_configService.reset();
    m_matchCompose.reset();
    m_mainCompose.reset();
    m_userInfo.reset();
}

// ---------------------------------------------------------------------------------------------------------

template<class Call>
bool ClientFacade::guardedCall(Call&& call)
{
    // True means only that the call came back; what the service answered is for the caller to
    // test. A std::exception ends here: it is logged and shown as a failed connection, whatever
    // its cause.
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        rpc::logException(e);
        m_wait.hideForMessage();
        m_prompter.showInfo(connectFailedText());
        return false;
    }
}

bool ClientFacade::checkReply(const CommandResult* reply)
{
    // A null reply passes as true, so callers test for null themselves. Result is not looked at: a
    // reply can be free of an error code and still say no.
    if (reply && !reply->StrTag.isEmpty()) {
        m_wait.hideForMessage();
        m_prompter.showInfo(errorMessage(reply->StrTag));
        return false;
    }
    return true;
}

QString ClientFacade::clientConfigValue(const QString& name) const
{
    // The first line with the name wins, whatever its letter case. Only the first equals sign
    // divides: "Page=show?id=7" gives "show?id=7" for "page". A line without one is passed over.
    for (const QString& line : m_clientConfig) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

double ClientFacade::versionNumber(const QString& text)
{
    // The version is read as one decimal number: " 2.15 " gives 2.15, while "1.2.3" is not a
    // number and counts as 0.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

bool ClientFacade::checkClientVersion()
{
    QString version;
    bool answered = false;
    {
        WaitingScope waiting(m_wait, waitingText());
        answered = guardedCall([&] { version = m_configService->getClientVer(m_settings.AppID); });
        if (!answered)
            version.clear();
    }
    // The configuration is loaded whatever the version text (an empty one included), so the web pages and the
    // auto-login address are known; one that cannot be loaded leaves the version empty: no update then.
    if (answered && !fetchClientConfig())
        version.clear();
    m_serverVersion = version;
    if (version.isEmpty())
        return false;
    // Equal versions need no update: 2.15 on the server against 2.14 here gives true, 2.15 against
    // 2.15 false.
    return versionNumber(version) > versionNumber(m_settings.ClientVersion);
}

void ClientFacade::loadClientConfig()
{
    fetchClientConfig();
}

bool ClientFacade::fetchClientConfig()
{
    WaitingScope waiting(m_wait, waitingText());
    QByteArray stream;
    if (!guardedCall([&] { stream = m_configService->getClientConfig(m_settings.AppID); }))
        return false;
    // Reached only after an answer, so a failed call leaves the earlier configuration in use.
    m_clientConfig = linesFromStream(stream);
    return true;
}

bool ClientFacade::getCurrentMatch(int gameId, QByteArray& stream)
{
    // Unlike guardedCall() this shows no message, and there is no wait display; a failure is
    // logged, stream keeps its old content and the caller sees false.
    try {
        stream = m_matchService->getCurrentMatch(gameId);
        return true;
    } catch (const std::exception& e) {
        rpc::logException(e);
        return false;
    }
}

bool ClientFacade::login(const QString& userName, const QString& password, const QString& certId,
                         const QString& certData)
{
    // Kept even if the login fails. buildCASignInfo() later looks up the signing certificate by
    // this name.
    m_userInfo->username = userName;
    LoginInfo info;
    info.aUserName = userName;
    info.aPassword = password;
    info.aCertId = certId;
    info.aCertData = certData;

    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    qint64 loginId = 0;
    if (!guardedCall([&] { reply = m_bettingService->login(&info, loginId); }))
        return false;
    if (!reply)
        return false;
    rpc::logRecord(QString::number(loginId), reply.get());
    if (!checkReply(reply.get()))
        return false;
    if (reply->Result) {
        // refreshUserInfo() asks for the user's data with this number; the privilege is not worked
        // out until then.
        m_userInfo->login.LoginId = loginId;
        return true;
    }
    m_userInfo->login.LoginId = -1;
    return false;
}

Privilege ClientFacade::computePrivilege(const SessionLogin& login)
{
    // The paper-user test comes before LoginId, so such a user gets one of the two certificate
    // levels whatever the number. IsPaperUser true with IsCALogined false gives
    // upCertUserNotCertLogin; otherwise LoginId 42 gives upNormal and 0 gives upVisitor.
    if (login.IsPaperUser)
        return login.IsCALogined ? Privilege::upCertLogin : Privilege::upCertUserNotCertLogin;
    if (login.LoginId != 0)
        return Privilege::upNormal;
    return Privilege::upVisitor;
}

bool ClientFacade::refreshUserInfo()
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    std::unique_ptr<MainContract::LoginVO> login;
    std::unique_ptr<MainContract::UserVO> user;
    for (int attempt = 0; attempt < RefreshAttempts; ++attempt) {
        // The pause comes before each try, the first included: three tries wait 3 x 1000 ms, 3
        // seconds in all, besides the calls themselves.
        m_clock.sleep(RefreshWaitMs);
        try {
            reply = m_bettingService->getLoginVOAndUserVO(m_userInfo->login.LoginId, login, user);
        } catch (const std::exception&) {
            // Retried silently; only the last state counts.
            reply.reset();
        }
        if (reply && reply->Result)
            break;
    }
    // After the loop the last try decides. If the first two were refused and the third threw,
    // reply is null and the method fails without a message; an error code from the third is shown
    // by checkReply().
    if (!reply)
        return false;
    if (!checkReply(reply.get()))
        return false;
    if (!reply->Result)
        return false;
    rpc::logRecord(QString(), reply.get());
    rpc::logRecord(QString(), login.get());
    rpc::logRecord(QString(), user.get());

    // The server's password field is not kept.
    if (login)
        kivo::copyRecordFields(*login, m_userInfo->login, {QStringLiteral("Password")});
    if (user)
        kivo::copyRecordFields(*user, m_userInfo->user);
    // Written after the copy, which may have brought the server's value, and before
    // computePrivilege(), which reads it.
    m_userInfo->login.IsCALogined = m_isCALogin;
    m_userInfo->privilege = computePrivilege(m_userInfo->login);
    if (onUserInfoChanged)
        onUserInfoChanged();
    return true;
}

void ClientFacade::logout()
{
    // The service ends the session too: its cookie is no use to anybody afterwards.
    if (m_mainCompose && m_mainCompose->channel())
        m_mainCompose->channel()->endSession();
    // A new object drops session, user data, privilege and password digest at once and brings back
    // the guest name. References into the old object are invalid from here.
    m_userInfo = std::make_unique<UserInfo>();
}

bool ClientFacade::modifyPassword(const QString& oldPassword, const QString& newPassword)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall(
            [&] { reply = m_bettingService->modifyPassword(m_userInfo->login.LoginId, oldPassword, newPassword); }))
        return false;
    if (!reply)
        return false;
    rpc::logRecord(QStringLiteral("ModifyPwd"), reply.get());
    // The code is shown whatever Result says: the service reports a done change with one too (User0024).
    checkReply(reply.get());
    // The session checks a later change against the password now in force.
    if (reply->Result)
        m_userInfo->setPassword(newPassword);
    return reply->Result;
}

bool ClientFacade::getAccountDetails(std::unique_ptr<AccountChangeArray>& changes, double startDate, double endDate,
                                     qint64 changeType)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall([&] {
            reply = m_bettingService->getAccountDetails(m_userInfo->login.UserId, startDate, endDate, changeType,
                                                        changes);
        }))
        return false;
    if (!reply || !checkReply(reply.get()))
        return false;
    rpc::logRecord(QString(), reply.get());
    rpc::logRecord(QString(), changes.get());
    return reply->Result;
}

bool ClientFacade::getHistoryOrders(qint32 state, qint32 type, qint64 lotteryId, double startDate, double endDate,
                                    std::unique_ptr<OrderHistoryArray>& orders)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall([&] {
            // The service takes the lottery and dates before state and type, unlike this method's
            // own parameters. State and type are both qint32 here, so the compiler would not
            // notice a swap.
            reply = m_bettingService->getHistoryOrders(m_userInfo->login.LoginId, lotteryId, startDate, endDate, state,
                                                       type, orders);
        }))
        return false;
    if (!reply || !checkReply(reply.get()))
        return false;
    rpc::logRecord(QString(), reply.get());
    rpc::logRecord(QString(), orders.get());
    return reply->Result;
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<BetUserInfo> ClientFacade::buildBetUserInfo() const
{
    auto info = std::make_unique<BetUserInfo>();
    info->UserID = m_userInfo->user.UserId;
    info->LoginID = m_userInfo->login.LoginId;
    info->UserName = m_userInfo->login.UserName;
    // Keeps the low 32 bits of CreatorId, read as a signed number: 4294967297 becomes 1 and
    // 4294967295 becomes -1.
    info->CreatorId = static_cast<qint32>(static_cast<quint32>(m_userInfo->user.CreatorId & 0xFFFFFFFF));
    return info;
}

std::unique_ptr<BetWareInfo> ClientFacade::buildBetWareInfo(const Game& lotto, const QString& issue)
{
    auto ware = std::make_unique<BetWareInfo>();
    ware->LotteryID = lotto.lottoID();
    ware->WareIssue = issue;
    ware->Rule = lotto.lottoName();
    return ware;
}

std::unique_ptr<BetSchemeInfo> ClientFacade::buildBetScheme(const QString& betText, int multiple, int money)
{
    auto scheme = std::make_unique<BetSchemeInfo>();
    // 1 marks a scheme given as bet text; buildUploadScheme() uses 5.
    scheme->BetSchemeForm = 1;
    const QStringList items = kivo::splitCommaText(betText);
    // Contents, then the ticket count (not sent), then the minutes before the end of sale.
    if (items.size() >= 3) {
        // "A,B,12,5" has four items: A and B are added as contents, 12 is passed over and 5 goes
        // to PreEndMinutesByTicket.
        for (qsizetype i = 0; i < items.size() - 2; ++i)
            scheme->betContents()->add(items[i]);
    }
    // Read even when there are fewer than three items; text that is no number gives 0.
    if (!items.isEmpty())
        scheme->PreEndMinutesByTicket = items.last().trimmed().toInt();
    scheme->multiple = multiple;
    scheme->Money = money;
    scheme->ticketCount = 0;
    return scheme;
}

std::unique_ptr<BetSchemeInfo> ClientFacade::buildUploadScheme(const QString& gameNoList, const QString& passModes,
                                                               const QString& fileName, int multiple, int money)
{
    auto scheme = std::make_unique<BetSchemeInfo>();
    scheme->BetSchemeForm = 5;
    scheme->UploadFilename = fileName;
    scheme->GameNoList = gameNoList;
    scheme->PassMode = passModes;
    scheme->multiple = multiple;
    scheme->Money = money;
    scheme->ticketCount = 0;
    scheme->PreEndMinutesByTicket = 0;
    return scheme;
}

std::unique_ptr<CASignInfo> ClientFacade::buildCASignInfo(const QString& originalData) const
{
    auto sign = std::make_unique<CASignInfo>();
    // Without a certificate login the record is returned empty, not null, and the signer is not
    // asked.
    if (!m_userInfo->login.IsCALogined)
        return sign;
    if (const auto cert = m_certSigner.findCert(m_userInfo->username)) {
        sign->CertId = cert->ContainerId;
        sign->CertData = cert->CertData;
    }
    sign->OriginalData = originalData;
    // The signature is made over the same text that goes out as OriginalData; changing one without
    // the other would make them disagree.
    sign->SignedData = m_certSigner.signData(originalData);
    return sign;
}

std::unique_ptr<BetTogetherInitiateSettings> ClientFacade::buildTogetherSettings(const GroupBuySettings& setting)
{
    auto out = std::make_unique<BetTogetherInitiateSettings>();
    const QMetaObject* meta = setting.metaObject();
    const QString nickNames = QStringLiteral("AllowJoinUserLoginNickName");
    // The target's field list drives the copy and each value is found by name, so a renamed
    // property is no longer sent, without any error. readOnGadget() is needed because the settings
    // are a value type, not a QObject.
    for (const QString& name : out->fieldNames()) {
        // This field is a list in the record and one comma-separated text in the settings, so it
        // is split here instead of being copied by value.
        if (name == nickNames) {
            for (const QString& nick : kivo::splitCommaText(setting.allowJoinUserLoginNickName))
                out->allowJoinUserLoginNickName()->add(nick);
            continue;
        }
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index >= 0)
            out->setFieldValue(name, meta->property(index).readOnGadget(&setting));
    }
    return out;
}

// The four bet methods below end here. together chooses the service call: null places a personal
// bet, anything else a group one. The records are built and logged before the wait starts and stay
// alive for both tries, since the calls take plain pointers to them.
bool ClientFacade::bet(const Game& lotto, const QString& issue, const QString& signText,
                       std::unique_ptr<BetSchemeInfo> scheme, const GroupBuySettings* together, int orderOpenDepth)
{
    const auto user = buildBetUserInfo();
    const auto ware = buildBetWareInfo(lotto, issue);
    const auto autoBuy = std::make_unique<BetAutoBuySettings>();
    const auto sign = buildCASignInfo(signText);
    std::unique_ptr<BetTogetherInitiateSettings> settings;
    if (together)
        settings = buildTogetherSettings(*together);

    rpc::logRecord(QString(), user.get());
    rpc::logRecord(QString(), ware.get());
    rpc::logRecord(QString(), scheme.get());
    if (settings)
        rpc::logRecord(QString(), settings.get());
    rpc::logRecord(QString(), autoBuy.get());
    rpc::logRecord(QString(), sign.get());

    WaitingScope waiting(m_wait, waitingText());
    // Set before sending, so an early return cannot leave the outcome of the bet before this one.
    m_lastBetOutcome = BetOutcome::NotSent;
    std::unique_ptr<CommandResult> reply;
    std::unique_ptr<BetVoucherInfo> voucher;
    // Every bet carries an identifier of its own; the service answers a repeated one with its first answer,
    // so sending the same bet again after a lost reply can never place it twice.
    rpc::Channel* channel = m_mainCompose->channel();
    // Made outside the loop, so both tries carry the same identifier; a new one for each try would
    // defeat the service's check for repeats.
    const BetRequestIdScope requestId(*channel);
    const auto send = [&] {
        if (settings)
            reply = m_bettingService->togetherInitiateBet(user.get(), orderOpenDepth, ware.get(), scheme.get(),
                                                          settings.get(), autoBuy.get(), sign.get(), voucher);
        else
            reply = m_bettingService->personalBet(user.get(), ware.get(), scheme.get(), orderOpenDepth, autoBuy.get(),
                                                  sign.get(), voucher);
    };
    bool mayHaveArrived = false;
    bool answered = false;
    // At most two sends. Only a TransportError leads to the second; any other std::exception ends
    // the bet at once.
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        try {
            send();
            answered = true;
        } catch (const rpc::TransportError& e) {
            rpc::logException(e);
            // Once true it stays true: if the first try was lost after sending and the second
            // could not connect, the first may still have placed the bet, so the outcome is
            // Unknown.
            mayHaveArrived = mayHaveArrived || e.requestMayHaveArrived();
        } catch (const std::exception& e) {
            rpc::logException(e);
            m_prompter.showInfo(connectFailedText());
            return false;
        }
    }
    if (!answered) {
        // Never "failed": the bet may have been placed. The user looks at the order history before trying again.
        m_prompter.showInfo(mayHaveArrived ? betOutcomeUnknownText() : connectFailedText());
        m_lastBetOutcome = mayHaveArrived ? BetOutcome::Unknown : BetOutcome::NotSent;
        return false;
    }
    // A null reply counts as refused too, but shows no message; otherwise checkReply() shows the
    // error code's text.
    if (!reply || !checkReply(reply.get())) {
        m_lastBetOutcome = BetOutcome::Refused;
        return false;
    }
    m_lastBetOutcome = BetOutcome::Placed;
    rpc::logRecord(QString(), reply.get());
    rpc::logRecord(QString(), voucher.get());
    return true;
}

bool ClientFacade::personalBet(const Game& lotto, const QString& issue, const QString& betText, int multiple, int money,
                               int orderOpenDepth)
{
    return bet(lotto, issue, betText, buildBetScheme(betText, multiple, money), nullptr, orderOpenDepth);
}

bool ClientFacade::personalBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList,
                                     const QString& passModes, const QString& fileName, int multiple, int money,
                                     int orderOpenDepth)
{
    // An upload signs the game numbers and file name joined without a separator: "101,102" and
    // "t.txt" give "101,102t.txt".
    return bet(lotto, issue, gameNoList + fileName, buildUploadScheme(gameNoList, passModes, fileName, multiple, money),
               nullptr, orderOpenDepth);
}

bool ClientFacade::togetherInitiateBet(const Game& lotto, const QString& issue, const QString& betText,
                                       const GroupBuySettings& setting, int multiple, int money, int orderOpenDepth)
{
    return bet(lotto, issue, betText, buildBetScheme(betText, multiple, money), &setting, orderOpenDepth);
}

bool ClientFacade::togetherInitiateBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList,
                                             const QString& passModes, const QString& fileName,
                                             const GroupBuySettings& setting, int multiple, int money,
                                             int orderOpenDepth)
{
    return bet(lotto, issue, gameNoList + fileName, buildUploadScheme(gameNoList, passModes, fileName, multiple, money),
               &setting, orderOpenDepth);
}

bool ClientFacade::uploadTicketFile(const QStringList& lines, QString& fileName)
{
    return uploadTicketStream(linesToStream(lines), fileName);
}

bool ClientFacade::uploadTicketStream(const QByteArray& stream, QString& fileName)
{
    const std::unique_ptr<CommandResult> reply = m_bettingService->uploadTickets(stream, fileName);
    if (!reply)
        return false;
    rpc::logRecord(QString(), reply.get());
    if (!checkReply(reply.get()))
        return false;
    return reply->Result;
}

bool ClientFacade::userRegister(const RegisterVO& registerVO)
{
    rpc::logRecord(QString(), &registerVO);
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall([&] { reply = m_bettingService->userRegister(&registerVO); }))
        return false;
    if (!reply || !checkReply(reply.get()))
        return false;
    rpc::logRecord(QString(), reply.get());
    return true;
}

QString ClientFacade::buildAutoLoginUrl(const QString& target) const
{
    const SessionLogin& login = m_userInfo->login;
    const QString flag = login.IsCALogined ? QStringLiteral("Y") : QStringLiteral("N");
    // User 17 in session 42 named ann without a certificate login gives "17|42|ann|N". The
    // four-value arg() fills all places in one pass, so a %4 inside the name is not replaced.
    const QString tokenText
        = QStringLiteral("%1|%2|%3|%4")
              .arg(QString::number(login.UserId), QString::number(login.LoginId), login.UserName, flag);
    QString token = encryptValue(m_settings.CipherKey, tokenText, 0);
    // A plus sign in a URL query is commonly decoded as a blank, which would damage the token. The
    // receiving side has to turn the star back.
    token.replace(u'+', u'*');
    // If the configuration has no such line, the template and so the URL are empty.
    return kivo::fillUrlTemplate(clientConfigValue(QStringLiteral("AutoLoginUrl")), {token, target});
}

// ---------------------------------------------------------------------------------------------------------

namespace kivo {

QString fillUrlTemplate(const QString& urlTemplate, const QStringList& values)
{
    QString out;
    out.reserve(urlTemplate.size() + 64);
    qsizetype used = 0;
    qsizetype p = 0;
    while (p < urlTemplate.size()) {
        // At most two "%s" are filled, in order. With values T and U, "p?a=%s&b=%s" gives
        // "p?a=T&b=U"; a third "%s" or a "%20" is copied as it stands. Inserted values are not
        // searched again, so a "%s" inside one stays.
        if (used < values.size() && used < 2 && urlTemplate[p] == u'%' && p + 1 < urlTemplate.size()
            && urlTemplate[p + 1] == u's') {
            out += values[used++];
            p += 2;
            continue;
        }
        out += urlTemplate[p++];
    }
    return out;
}

void copyRecordFields(const rpc::Record& source, Record& dest, const QStringList& skip)
{
    const std::vector<PropInfo>& table = propertyTable(dest.metaObject());
    for (const rpc::FieldRef& f : source.declaredFields()) {
        // Only plain values are copied; nested objects and binary fields are left out.
        if (f.kind == rpc::FieldKind::Object || f.kind == rpc::FieldKind::Binary)
            continue;
        const QString name = QString::fromLatin1(f.name);
        if (skip.contains(name, Qt::CaseInsensitive))
            continue;
        // Names are compared without case, so UserID finds UserId. Fields the destination does not
        // have are dropped here rather than passed to setValue().
        const bool known = std::any_of(table.begin(), table.end(), [&](const PropInfo& p) {
            return QString::fromLatin1(p.name).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known)
            dest.setValue(name, source.fieldValue(name));
    }
}

} // namespace kivo
