/*
 * Runs the client's session against two endpoints: match data and configuration share one compose,
 * betting and account calls use the other. Exceptions are generally turned into a message by
 * guardedCall and refusal codes by checkReply. The shared state is m_userInfo: Login stores the
 * login id, RefreshUserInfo uses it to fetch the user's records and work out the privilege, and
 * the bet, history and auto-login methods read them, so the calls belong in that order. The four
 * public bet methods only choose the scheme and the text to sign, then meet in bet, which handles
 * retries itself.
 */
#include "GladmereClientService.h"

#include "AppSecrets.h"
#include "BetScheme.h"
#include "CertSigner.h"
#include "Clock.h"
#include "ConstMessage.h"
#include "Game.h"
#include "Prompter.h"
#include "RoLog.h"
#include "TextCodec.h"
#include "WaitIndicator.h"
#include "ovCipherUtil.h"
#include "ovConfig.h"

#include <QCryptographicHash>
#include <QMetaProperty>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QUuid>

#include <algorithm>

using namespace GmClientServerLibrary;

namespace {

constexpr int PasswordRounds = 10000;
// RefreshUserInfo sleeps before each attempt, the first included, so three failed attempts wait 3
// x 1000 ms = 3 seconds on top of the calls themselves.
constexpr int RefreshAttempts = 3;
constexpr int RefreshWaitMs = 1000;

// SetPassword and CheckPassword both come through here, which keeps the round count and the
// 32-byte length equal; a digest made with other values would not match the stored one.
QByteArray passwordDigest(const QString& password, const QByteArray& salt)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, PasswordRounds, 32);
}

// Collects the differences of all bytes instead of stopping at the first one, so the time taken
// does not tell how many leading bytes agree. Only a difference in length returns early.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// TStrings.loadFromStream: a UTF-8 byte-order mark selects UTF-8, otherwise the ANSI code page.
QStringList linesFromStream(const QByteArray& stream)
{
    QString text;
    if (stream.startsWith("\xEF\xBB\xBF"))
        text = QString::fromUtf8(stream.mid(3));
    else
        text = kivo::fromGbk(stream);
    // Splitting an empty text would give one empty line, so an empty stream is answered with an
    // empty list here.
    if (text.isEmpty())
        return {};
    // The pair has to be replaced before the single carriage return; the other way round each CR
    // LF would become two line breaks and leave an empty line in between.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    // Only one final break is dropped, as it ends the last line and does not start another:
    // "a\r\nb\r\n" gives "a" and "b", while "a\r\n\r\n" gives "a" and an empty line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

// TStrings.saveToStream: every line with its line break, in the ANSI code page.
QByteArray linesToStream(const QStringList& lines)
{
    // No byte-order mark is written, and the last line gets its break as well: "a" and "b" become
    // "a\r\nb\r\n".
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
    explicit BetRequestIdScope(RoTransportChannel& channel)
        : m_channel(channel)
    {
        // The header belongs to the channel and not to a single call, so every call sent while
        // this object lives carries the same identifier.
        m_channel.SetCallHeader(TGmClientService::requestIdHeader(),
                                QUuid::createUuid().toByteArray(QUuid::WithoutBraces));
    }
    // Runs on every way out of bet, so later calls on the shared betting channel do not carry this
    // bet's identifier.
    ~BetRequestIdScope() { m_channel.SetCallHeader(TGmClientService::requestIdHeader(), {}); }
    // A copy would clear the header in its own destructor while the first object is still in use.
    BetRequestIdScope(const BetRequestIdScope&) = delete;
    BetRequestIdScope& operator=(const BetRequestIdScope&) = delete;

private:
    RoTransportChannel& m_channel;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------

TgmUserInfo::TgmUserInfo()
    : Username(guestName())
{ }

// Keeps only a random salt and the digest made with it, never the text. An empty password clears
// both, after which CheckPassword refuses every text, the empty one included.
void TgmUserInfo::SetPassword(const QString& password)
{
    if (password.isEmpty()) {
        m_passwordSalt.clear();
        m_passwordDigest.clear();
        return;
    }
    QByteArray salt(16, Qt::Uninitialized);
    QRandomGenerator::system()->generate(salt.begin(), salt.end());
    m_passwordSalt = salt;
    m_passwordDigest = passwordDigest(password, salt);
}

bool TgmUserInfo::CheckPassword(const QString& text) const
{
    if (m_passwordDigest.isEmpty())
        return false;
    // The stored salt has to be used again: the same password with another salt gives another
    // digest.
    return sameBytes(passwordDigest(text, m_passwordSalt), m_passwordDigest);
}

// ---------------------------------------------------------------------------------------------------------

TGmServiceSettings TGmServiceSettings::fromConfig(const IAppConfig& config, const AppSecrets& secrets)
{
    TGmServiceSettings s;
    // The key comes first because both addresses below are decrypted with it.
    s.CipherKey = secrets.cipherKey;
    s.MatchServiceAddress
        = DecryptValue(s.CipherKey, kivo::configString(config, kivo::ini::Common, kivo::ini::MatchServiceAddress), 0);
    s.MainServiceAddress
        = DecryptValue(s.CipherKey, kivo::configString(config, kivo::ini::Common, kivo::ini::MainServiceAddress), 0);
    s.Debug = kivo::configBool(config, kivo::ini::Common, kivo::ini::Debug, false);
    const RoMatchEncryptionSettings defaults;
    bool ok = false;
    const int method
        = kivo::programSetting(config, QStringLiteral("MatchEncryptionMethod"), QString::number(defaults.method))
              .toInt(&ok);
    // A setting that is not a whole number, such as "abc", makes toInt report failure, and the
    // default method is used instead of the 0 that toInt returns.
    s.MatchEncryption.method = ok ? method : defaults.method;
    s.MatchEncryption.sendKey = kivo::programSetting(config, QStringLiteral("MatchSendKey"), defaults.sendKey);
    s.MatchEncryption.receiveKey = kivo::programSetting(config, QStringLiteral("MatchReceiveKey"), defaults.receiveKey);
    return s;
}

// ---------------------------------------------------------------------------------------------------------

TGmClientService::TGmClientService(const TGmServiceSettings& settings, IPrompter& prompter, IWaitIndicator& wait,
                                   IClock& clock, ICertSigner& certSigner)
    : m_settings(settings)
    , m_prompter(prompter)
    , m_wait(wait)
    , m_clock(clock)
    , m_certSigner(certSigner)
{
    // Match endpoint: address, encryption, apply; main endpoint: address, apply, buffer size.
    m_matchCompose = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    m_matchCompose->SetTargetURL(settings.MatchServiceAddress);
    m_matchCompose->SetEncryption(settings.MatchEncryption.method, settings.MatchEncryption.sendKey,
                                  settings.MatchEncryption.receiveKey);
    m_matchCompose->Apply();

    m_mainCompose = TRoClientCompose::CreateCompose<RoHttpChannel, RoMessage>();
    m_mainCompose->SetTargetURL(settings.MainServiceAddress);
    m_mainCompose->Apply();
    m_mainCompose->Message()->SetCompressionBufferSize(settings.MainMessageBufferSize);
    init();
}

// Takes ownership of two ready composes and uses them as they are: addresses, encryption and
// buffer size from the settings are not applied to them. Both have to be non-null, since init
// takes the message and the channel from each.
TGmClientService::TGmClientService(std::unique_ptr<TRoClientCompose> matchCompose,
                                   std::unique_ptr<TRoClientCompose> mainCompose, const TGmServiceSettings& settings,
                                   IPrompter& prompter, IWaitIndicator& wait, IClock& clock, ICertSigner& certSigner)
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

// The shared end of both constructors, so it has to run after the two composes are in place.
void TGmClientService::init()
{
    GmClientServerLibrary::ensureRegistered();
    GladmereClientLibrary::ensureRegistered();
    m_matchService = GladmereClientLibrary::CoMatchService(m_matchCompose->Message(), m_matchCompose->Channel());
    // Match and configuration proxies share one message and one channel; the betting proxy below
    // has the other pair. The namespaces are spelled out because both libraries have a
    // CoClientService.
    m_configService = GladmereClientLibrary::CoClientService(m_matchCompose->Message(), m_matchCompose->Channel());
    m_bettingService = GmClientServerLibrary::CoClientService(m_mainCompose->Message(), m_mainCompose->Channel());
    m_userInfo = std::make_unique<TgmUserInfo>();

    // The log settings are read, changed in one field and written back, so the other fields keep
    // what they had.
    RoLogSettings log = roLogSettings();
    log.debug = m_settings.Debug;
    setRoLogSettings(log);
}

// The proxies hold plain pointers into the composes, so they are released before the composes are.
TGmClientService::~TGmClientService()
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
bool TGmClientService::guardedCall(Call&& call)
{
    // Runs the call and reports whether it came through without a std::exception. On false the
    // user has already been told, so callers just return and must not use variables the call was
    // meant to fill.
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        // The wait indicator gives way before the message is shown; checkReply does the same.
        m_wait.HideForMessage();
        m_prompter.showInfo(connectFailedText());
        return false;
    }
}

// False means that a refusal code came and its message was shown. A null reply passes as true, so
// callers have to test for null themselves before they read Result.
bool TGmClientService::checkReply(const CommandResult* reply)
{
    if (reply && !reply->StrTag.isEmpty()) {
        m_wait.HideForMessage();
        m_prompter.showInfo(ErrorMessage(reply->StrTag));
        return false;
    }
    return true;
}

// The first line with the name wins, and names are compared without regard to case. Only the first
// equals sign separates, so "Url=x?a=b" gives "x?a=b" for "url". A missing name gives an empty
// string, just like a line with nothing after the sign.
QString TGmClientService::ClientConfigValue(const QString& name) const
{
    for (const QString& line : m_clientConfig) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

// Reads the text as one decimal number: " 1.25 " gives 1.25, while text that is no single number,
// such as "1.2.3", gives 0.0.
double TGmClientService::versionNumber(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

// True only when the server's version is greater than the client's, so equal versions ask for no
// update. The version request has a block of its own, which ends its wait indicator before
// loadClientConfig opens another.
bool TGmClientService::CheckClientVersion()
{
    QString version;
    bool answered = false;
    {
        WaitingScope waiting(m_wait, waitingText());
        answered = guardedCall([&] { version = m_configService->GetClientVer(m_settings.AppID); });
        if (!answered)
            version.clear();
    }
    // The configuration is loaded whatever the version text (an empty one included), so the web pages and the
    // auto-login address are known; one that cannot be loaded leaves the version empty: no update then.
    if (answered && !loadClientConfig())
        version.clear();
    m_serverVersion = version;
    if (version.isEmpty())
        return false;
    return versionNumber(version) > versionNumber(m_settings.ClientVersion);
}

// Drops the outcome on purpose: a failure has been shown to the user by then, and the
// configuration loaded before stays in force.
void TGmClientService::LoadClientConfig()
{
    loadClientConfig();
}

bool TGmClientService::loadClientConfig()
{
    WaitingScope waiting(m_wait, waitingText());
    QByteArray stream;
    if (!guardedCall([&] { stream = m_configService->GetClientConfig(m_settings.AppID); }))
        return false;
    // Replaced only after a successful call, as one whole list, so no old lines are mixed with new
    // ones.
    m_clientConfig = linesFromStream(stream);
    return true;
}

// Fails quietly: the exception is logged but no message is shown, and the caller's stream keeps
// its former content because it is assigned only after the call has returned.
bool TGmClientService::GetCurrentMatch(int gameId, QByteArray& stream)
{
    try {
        stream = m_matchService->GetCurrentMatch(gameId);
        return true;
    } catch (const std::exception& e) {
        LogException(e);
        return false;
    }
}

bool TGmClientService::Login(const QString& userName, const QString& password, const QString& certId,
                             const QString& certData)
{
    // Set before the call and kept even if the login fails; buildCASignInfo later looks up the
    // certificate by this name.
    m_userInfo->Username = userName;
    LoginInfo info;
    info.aUserName = userName;
    info.aPassword = password;
    info.aCertId = certId;
    info.aCertData = certData;

    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    qint64 loginId = 0;
    if (!guardedCall([&] { reply = m_bettingService->Login(&info, loginId); }))
        return false;
    if (!reply)
        return false;
    LogComplex(QString::number(loginId), reply.get());
    if (!checkReply(reply.get()))
        return false;
    if (reply->Result) {
        // Only the login id is known at this point. RefreshUserInfo sends it to the server to get
        // the remaining fields.
        m_userInfo->LoginVO.LoginId = loginId;
        return true;
    }
    // Reached when the server says no without giving a code; no message has been shown in that
    // case.
    m_userInfo->LoginVO.LoginId = -1;
    return false;
}

// The paper-user flag is tested before the login id, so a paper user without a certificate login
// gets upCertUserNotCertLogin even when LoginId is 0. For the others an id of 0 means a visitor.
TPrivilege TGmClientService::computePrivilege(const TGmLoginVO& login)
{
    if (login.IsPaperUser)
        return login.IsCALogined ? TPrivilege::upCertLogin : TPrivilege::upCertUserNotCertLogin;
    if (login.LoginId != 0)
        return TPrivilege::upNormal;
    return TPrivilege::upVisitor;
}

bool TGmClientService::RefreshUserInfo()
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    std::unique_ptr<GmClientServerLibrary::LoginVO> login;
    std::unique_ptr<GmClientServerLibrary::UserVO> user;
    for (int attempt = 0; attempt < RefreshAttempts; ++attempt) {
        // The pause comes before the call, so the first request too goes out a second after the
        // method was entered.
        m_clock.sleep(RefreshWaitMs);
        try {
            reply = m_bettingService->GetLoginVOAndUserVO(m_userInfo->LoginVO.LoginId, login, user);
        } catch (const std::exception&) {
            // Retried silently; only the last state counts.
            reply.reset();
        }
        // A reply whose Result is false does not end the loop; it is asked for again, and the last
        // such reply is the one examined below.
        if (reply && reply->Result)
            break;
    }
    // Null here means that the last attempt threw. The user gets no message, unlike with a refusal
    // code, which checkReply shows.
    if (!reply)
        return false;
    if (!checkReply(reply.get()))
        return false;
    if (!reply->Result)
        return false;
    LogComplex(QString(), reply.get());
    LogComplex(QString(), login.get());
    LogComplex(QString(), user.get());

    // The server's password field is not kept.
    if (login)
        kivo::copyRecordFields(*login, m_userInfo->LoginVO, {QStringLiteral("Password")});
    if (user)
        kivo::copyRecordFields(*user, m_userInfo->UserVO);
    // Set after the copy, which may have overwritten it with the server's value, and before
    // computePrivilege, which reads it.
    m_userInfo->LoginVO.IsCALogined = m_isCALogin;
    m_userInfo->Privilege = computePrivilege(m_userInfo->LoginVO);
    // Called last, so a listener finds records and privilege already up to date.
    if (OnUserInfoChanged)
        OnUserInfoChanged();
    return true;
}

void TGmClientService::Logout()
{
    // The service ends the session too: its cookie is no use to anybody afterwards.
    if (m_mainCompose && m_mainCompose->Channel())
        m_mainCompose->Channel()->EndSession();
    // A fresh object drops the login id, the records and the password digest in one step and
    // brings back the guest name. Pointers or references into the old object are invalid from here
    // on.
    m_userInfo = std::make_unique<TgmUserInfo>();
}

bool TGmClientService::ModifyPassword(const QString& oldPassword, const QString& newPassword)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall(
            [&] { reply = m_bettingService->ModifyPassword(m_userInfo->LoginVO.LoginId, oldPassword, newPassword); }))
        return false;
    if (!reply)
        return false;
    LogComplex(QStringLiteral("ModifyPwd"), reply.get());
    // The code is shown whatever Result says: the service reports a done change with one too (User0024).
    checkReply(reply.get());
    // The session checks a later change against the password now in force.
    if (reply->Result)
        m_userInfo->SetPassword(newPassword);
    return reply->Result;
}

bool TGmClientService::GetAccountDetails(std::unique_ptr<AccountChangeArray>& changes, double startDate, double endDate,
                                         qint64 changeType)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    // The account query is made with UserId, whereas the order query below uses LoginId.
    if (!guardedCall([&] {
            reply = m_bettingService->GetAccountDetails(m_userInfo->LoginVO.UserId, startDate, endDate, changeType,
                                                        changes);
        }))
        return false;
    if (!reply || !checkReply(reply.get()))
        return false;
    LogComplex(QString(), reply.get());
    LogComplex(QString(), changes.get());
    return reply->Result;
}

bool TGmClientService::GetHistoryOrders(qint32 state, qint32 type, qint64 lotteryId, double startDate, double endDate,
                                        std::unique_ptr<OrderHistoryArray>& orders)
{
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    // The service takes the arguments in another order than this method: state and type come first
    // here but go out after the dates. Both are qint32, so the compiler would not notice if they
    // were swapped.
    if (!guardedCall([&] {
            reply = m_bettingService->GetHistoryOrders(m_userInfo->LoginVO.LoginId, lotteryId, startDate, endDate,
                                                       state, type, orders);
        }))
        return false;
    if (!reply || !checkReply(reply.get()))
        return false;
    LogComplex(QString(), reply.get());
    LogComplex(QString(), orders.get());
    return reply->Result;
}

// ---------------------------------------------------------------------------------------------------------

std::unique_ptr<BetUserInfo> TGmClientService::buildBetUserInfo() const
{
    auto info = std::make_unique<BetUserInfo>();
    info->UserID = m_userInfo->UserVO.UserId;
    info->LoginID = m_userInfo->LoginVO.LoginId;
    info->UserName = m_userInfo->LoginVO.UserName;
    // Keeps the low 32 bits and reads them as a signed number: 4294967295 becomes -1, and values
    // up to 2147483647 are unchanged.
    info->CreatorId = static_cast<qint32>(static_cast<quint32>(m_userInfo->UserVO.CreatorId & 0xFFFFFFFF));
    return info;
}

std::unique_ptr<BetWareInfo> TGmClientService::buildBetWareInfo(const Game& lotto, const QString& issue)
{
    auto ware = std::make_unique<BetWareInfo>();
    ware->LotteryID = lotto.lottoID();
    ware->WareIssue = issue;
    ware->Rule = lotto.lottoName();
    return ware;
}

// Form 1 carries its contents in the scheme itself, while buildUploadScheme uses form 5 and refers
// to a file by name.
std::unique_ptr<BetSchemeInfo> TGmClientService::buildBetScheme(const QString& betText, int multiple, int money)
{
    auto scheme = std::make_unique<BetSchemeInfo>();
    scheme->BetSchemeForm = 1;
    const QStringList items = kivo::splitCommaText(betText);
    // Contents, then the ticket count (not sent), then the minutes before the end of sale.
    if (items.size() >= 3) {
        // With the items "A", "B", "12" and "30" the loop adds "A" and "B", skips "12" and leaves
        // "30" for the minutes. With fewer than three items no contents are added.
        for (qsizetype i = 0; i < items.size() - 2; ++i)
            scheme->BetContents()->add(items[i]);
    }
    // toInt gives 0 when the last item is not a whole number.
    if (!items.isEmpty())
        scheme->PreEndMinutesByTicket = items.last().trimmed().toInt();
    scheme->multiple = multiple;
    scheme->Money = money;
    scheme->ticketCount = 0;
    return scheme;
}

std::unique_ptr<BetSchemeInfo> TGmClientService::buildUploadScheme(const QString& gameNoList, const QString& passModes,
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

// Returns an object in every case, as bet passes it to the service unconditionally. Without a
// certificate login it stays unfilled and the signer is not called.
std::unique_ptr<CASignInfo> TGmClientService::buildCASignInfo(const QString& originalData) const
{
    auto sign = std::make_unique<CASignInfo>();
    if (!m_userInfo->LoginVO.IsCALogined)
        return sign;
    if (const auto cert = m_certSigner.FindCert(m_userInfo->Username)) {
        sign->CertId = cert->ContainerId;
        sign->CertData = cert->CertData;
    }
    sign->OriginalData = originalData;
    sign->SignedData = m_certSigner.SignData(originalData);
    return sign;
}

// Goes through the fields of the target and takes each from the property of the same name. The
// match is exact, case included, so a property renamed on one side is left out silently and the
// field keeps its default.
std::unique_ptr<BetTogetherInitiateSettings> TGmClientService::buildTogetherSettings(const TGmTogetherSetting& setting)
{
    auto out = std::make_unique<BetTogetherInitiateSettings>();
    const QMetaObject* meta = setting.metaObject();
    const QString nickNames = QStringLiteral("AllowJoinUserLoginNickName");
    for (const QString& name : out->fieldNames()) {
        // The nicknames are one comma-separated text in the setting but a list object in the
        // target, so they are added one by one instead of being assigned.
        if (name == nickNames) {
            for (const QString& nick : kivo::splitCommaText(setting.AllowJoinUserLoginNickName))
                out->AllowJoinUserLoginNickName()->add(nick);
            continue;
        }
        const int index = meta->indexOfProperty(name.toLatin1().constData());
        if (index >= 0)
            out->setFieldValue(name, meta->property(index).readOnGadget(&setting));
    }
    return out;
}

// The common path of all four bet methods. A null together pointer means a personal bet, otherwise
// a joint one is started. The objects built here stay owned by this method while the service gets
// plain pointers, so they have to live until the last attempt is over.
bool TGmClientService::bet(const Game& lotto, const QString& issue, const QString& signText,
                           std::unique_ptr<BetSchemeInfo> scheme, const TGmTogetherSetting* together,
                           int orderOpenDepth)
{
    const auto user = buildBetUserInfo();
    const auto ware = buildBetWareInfo(lotto, issue);
    const auto autoBuy = std::make_unique<BetAutoBuySettings>();
    const auto sign = buildCASignInfo(signText);
    std::unique_ptr<BetTogetherInitiateSettings> settings;
    if (together)
        settings = buildTogetherSettings(*together);

    LogComplex(QString(), user.get());
    LogComplex(QString(), ware.get());
    LogComplex(QString(), scheme.get());
    if (settings)
        LogComplex(QString(), settings.get());
    LogComplex(QString(), autoBuy.get());
    LogComplex(QString(), sign.get());

    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    std::unique_ptr<BetVoucherInfo> voucher;
    // Every bet carries an identifier of its own; the service answers a repeated one with its first answer,
    // so sending the same bet again after a lost reply can never place it twice.
    RoTransportChannel* channel = m_mainCompose->Channel();
    // Created outside the retry loop, so that both attempts carry the same identifier; one made
    // per attempt would look like two different bets.
    const BetRequestIdScope requestId(*channel);
    const auto send = [&] {
        if (settings)
            reply = m_bettingService->TogetherInitiateBet(user.get(), orderOpenDepth, ware.get(), scheme.get(),
                                                          settings.get(), autoBuy.get(), sign.get(), voucher);
        else
            reply = m_bettingService->PersonalBet(user.get(), ware.get(), scheme.get(), orderOpenDepth, autoBuy.get(),
                                                  sign.get(), voucher);
    };
    // Once true it stays true: if the first attempt was lost after sending and the second could
    // not even connect, the outcome is still unknown.
    bool mayHaveArrived = false;
    bool answered = false;
    // At most two attempts, and only a transport error leads to the second. Any other
    // std::exception ends the bet at once with the connection message.
    for (int attempt = 0; attempt < 2 && !answered; ++attempt) {
        try {
            send();
            answered = true;
        } catch (const RoTransportError& e) {
            LogException(e);
            mayHaveArrived = mayHaveArrived || e.requestMayHaveArrived();
        } catch (const std::exception& e) {
            LogException(e);
            m_prompter.showInfo(connectFailedText());
            return false;
        }
    }
    if (!answered) {
        // Never "failed": the bet may have been placed. The user looks at the order history before trying again.
        m_prompter.showInfo(mayHaveArrived ? betOutcomeUnknownText() : connectFailedText());
        return false;
    }
    if (!reply || !checkReply(reply.get()))
        return false;
    LogComplex(QString(), reply.get());
    LogComplex(QString(), voucher.get());
    return true;
}

bool TGmClientService::PersonalBet(const Game& lotto, const QString& issue, const QString& betText, int multiple,
                                   int money, int orderOpenDepth)
{
    return bet(lotto, issue, betText, buildBetScheme(betText, multiple, money), nullptr, orderOpenDepth);
}

bool TGmClientService::PersonalBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList,
                                         const QString& passModes, const QString& fileName, int multiple, int money,
                                         int orderOpenDepth)
{
    // For an upload the signed text is the game list with the file name directly behind it, so
    // "1,2" and "a.txt" are signed as "1,2a.txt". The other bets sign the bet text itself.
    return bet(lotto, issue, gameNoList + fileName, buildUploadScheme(gameNoList, passModes, fileName, multiple, money),
               nullptr, orderOpenDepth);
}

bool TGmClientService::TogetherInitiateBet(const Game& lotto, const QString& issue, const QString& betText,
                                           const TGmTogetherSetting& setting, int multiple, int money,
                                           int orderOpenDepth)
{
    return bet(lotto, issue, betText, buildBetScheme(betText, multiple, money), &setting, orderOpenDepth);
}

bool TGmClientService::TogetherInitiateBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList,
                                                 const QString& passModes, const QString& fileName,
                                                 const TGmTogetherSetting& setting, int multiple, int money,
                                                 int orderOpenDepth)
{
    // Signs the same text as PersonalBetUpload; what differs is the setting, which makes bet start
    // a joint purchase.
    return bet(lotto, issue, gameNoList + fileName, buildUploadScheme(gameNoList, passModes, fileName, multiple, money),
               &setting, orderOpenDepth);
}

// Turns the lines into GBK text with CR LF after each one; UploadTicketStream takes bytes that are
// already in their final form.
bool TGmClientService::UploadTicketFile(const QStringList& lines, QString& fileName)
{
    return UploadTicketStream(linesToStream(lines), fileName);
}

bool TGmClientService::UploadTicketStream(const QByteArray& stream, QString& fileName)
{
    const std::unique_ptr<CommandResult> reply = m_bettingService->UpaloadTickets(stream, fileName);
    if (!reply)
        return false;
    LogComplex(QString(), reply.get());
    if (!checkReply(reply.get()))
        return false;
    return reply->Result;
}

bool TGmClientService::UserRegister(const RegisterVO& registerVO)
{
    LogComplex(QString(), &registerVO);
    WaitingScope waiting(m_wait, waitingText());
    std::unique_ptr<CommandResult> reply;
    if (!guardedCall([&] { reply = m_bettingService->UserRegister(&registerVO); }))
        return false;
    // The null test has to stay in front, because checkReply lets a null reply pass.
    if (!reply || !checkReply(reply.get()))
        return false;
    LogComplex(QString(), reply.get());
    return true;
}

QString TGmClientService::BuildAutoLoginUrl(const QString& target) const
{
    const TGmLoginVO& login = m_userInfo->LoginVO;
    const QString flag = login.IsCALogined ? QStringLiteral("Y") : QStringLiteral("N");
    // All four values are filled in by one arg call, so a user name that contains "%4" is not
    // taken for a placeholder. For user 7, login 42, name "ann" and no certificate login the text
    // is "7|42|ann|N".
    const QString tokenText
        = QStringLiteral("%1|%2|%3|%4")
              .arg(QString::number(login.UserId), QString::number(login.LoginId), login.UserName, flag);
    QString token = EncryptValue(m_settings.CipherKey, tokenText, 0);
    // A plus sign in a URL query is commonly decoded as a space, so it is swapped for an asterisk;
    // whoever decrypts the token has to swap it back first.
    token.replace(u'+', u'*');
    return kivo::fillUrlTemplate(ClientConfigValue(QStringLiteral("AutoLoginUrl")), {token, target});
}

// ---------------------------------------------------------------------------------------------------------

namespace kivo {

// Puts the values in place of "%s" in one pass from left to right: "x?t=%s&u=%s" with "A" and "B"
// gives "x?t=A&u=B". Inserted text is not searched again, so a "%s" inside a value stays as it is.
QString fillUrlTemplate(const QString& urlTemplate, const QStringList& values)
{
    QString out;
    out.reserve(urlTemplate.size() + 64);
    qsizetype used = 0;
    qsizetype p = 0;
    while (p < urlTemplate.size()) {
        // At most two places are filled. Further ones, or those for which there is no value, are
        // copied unchanged, as is a percent sign at the very end, which the length test keeps from
        // being read past.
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

// Copies by name and without regard to case. Fields the target does not know are passed over, and
// target fields without a counterpart keep their value, so the two types need not match exactly.
void copyRecordFields(const RoComplexType& source, Record& dest, const QStringList& skip)
{
    const std::vector<PropInfo>& table = propertyTable(dest.metaObject());
    for (const RoFieldRef& f : source.declaredFields()) {
        // Nested objects and binary fields are left out; only plain values are carried over.
        if (f.kind == RoFieldKind::Object || f.kind == RoFieldKind::Binary)
            continue;
        const QString name = QString::fromLatin1(f.name);
        if (skip.contains(name, Qt::CaseInsensitive))
            continue;
        // The name is looked up first, so that setValue is called only for properties the target
        // has.
        const bool known = std::any_of(table.begin(), table.end(), [&](const PropInfo& p) {
            return QString::fromLatin1(p.name).compare(name, Qt::CaseInsensitive) == 0;
        });
        if (known)
            dest.setValue(name, source.fieldValue(name));
    }
}

} // namespace kivo
