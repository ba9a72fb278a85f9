#pragma once

#include "Encryption.h"
#include "Endpoint.h"
#include "MainContract.h"
#include "MatchContract.h"
#include "Record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class IAppConfig;
class IClock;
class ICertSigner;
class IPrompter;
class IWaitIndicator;
class Game;
struct AppSecrets;

// The session's login record: the fields of LoginVO but caLoginObject. Password stays empty: the server's
// value is not kept.
class SessionLogin final : public Record
{
    Q_GADGET
    KIVO_RECORD(SessionLogin)
    Q_PROPERTY(qint64 LoginId MEMBER LoginId)
    Q_PROPERTY(qint64 BindId MEMBER BindId)
    Q_PROPERTY(QString UserName MEMBER UserName)
    Q_PROPERTY(QString Password MEMBER Password)
    Q_PROPERTY(QString NickName MEMBER NickName)
    Q_PROPERTY(qint64 UserId MEMBER UserId)
    Q_PROPERTY(qint64 UserStatus MEMBER UserStatus)
    Q_PROPERTY(bool IsSystem MEMBER IsSystem)
    Q_PROPERTY(int LoginMode MEMBER LoginMode)
    Q_PROPERTY(int Balance MEMBER Balance)
    Q_PROPERTY(int Point MEMBER Point)
    Q_PROPERTY(int UserLevel MEMBER UserLevel)
    Q_PROPERTY(QString LoginImage MEMBER LoginImage)
    Q_PROPERTY(bool IsPaperUser MEMBER IsPaperUser)
    Q_PROPERTY(QString LoginDesc MEMBER LoginDesc)
    Q_PROPERTY(double LatestLoginTime MEMBER LatestLoginTime)
    Q_PROPERTY(qint64 LatestLoginMode MEMBER LatestLoginMode)
    Q_PROPERTY(QString LatestLoginIp MEMBER LatestLoginIp)
    Q_PROPERTY(int LatestOnlineTime MEMBER LatestOnlineTime)
    Q_PROPERTY(double LatestOrderTime MEMBER LatestOrderTime)
    Q_PROPERTY(int LoginNumber MEMBER LoginNumber)
    Q_PROPERTY(QString Memo MEMBER memo)
    Q_PROPERTY(QString EntityId MEMBER EntityId)
    Q_PROPERTY(qint64 LoginedID MEMBER LoginedID)
    Q_PROPERTY(bool IsCAUsered MEMBER IsCAUsered)
    Q_PROPERTY(qint64 CertStatus MEMBER CertStatus)
    Q_PROPERTY(bool IsCALogined MEMBER IsCALogined)
public:
    qint64 LoginId = 0;
    qint64 BindId = 0;
    QString UserName;
    QString Password;
    QString NickName;
    qint64 UserId = 0;
    qint64 UserStatus = 0;
    bool IsSystem = false;
    int LoginMode = 0;
    int Balance = 0;
    int Point = 0;
    int UserLevel = 0;
    QString LoginImage;
    bool IsPaperUser = false;
    QString LoginDesc;
    double LatestLoginTime = 0;
    qint64 LatestLoginMode = 0;
    QString LatestLoginIp;
    int LatestOnlineTime = 0;
    double LatestOrderTime = 0;
    int LoginNumber = 0;
    QString memo;
    QString EntityId;
    qint64 LoginedID = 0;
    bool IsCAUsered = false;
    qint64 CertStatus = 0;
    bool IsCALogined = false;
};

// The session's user record: the fields of UserVO.
class SessionUser final : public Record
{
    Q_GADGET
    KIVO_RECORD(SessionUser)
    Q_PROPERTY(qint64 UserId MEMBER UserId)
    Q_PROPERTY(QString RealName MEMBER RealName)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(QString Introduction MEMBER Introduction)
    Q_PROPERTY(QString Photo MEMBER Photo)
    Q_PROPERTY(QString PaperName MEMBER PaperName)
    Q_PROPERTY(QString PaperNumber MEMBER PaperNumber)
    Q_PROPERTY(QString BusinessAddress MEMBER BusinessAddress)
    Q_PROPERTY(QString BusinessZip MEMBER BusinessZip)
    Q_PROPERTY(QString BusinessPhone MEMBER BusinessPhone)
    Q_PROPERTY(QString BusinessFax MEMBER BusinessFax)
    Q_PROPERTY(QString HomeAddress MEMBER HomeAddress)
    Q_PROPERTY(QString HomeZip MEMBER HomeZip)
    Q_PROPERTY(QString HomePhone MEMBER HomePhone)
    Q_PROPERTY(QString HomeFax MEMBER HomeFax)
    Q_PROPERTY(QString Mobile MEMBER Mobile)
    Q_PROPERTY(QString SpareMobile MEMBER SpareMobile)
    Q_PROPERTY(QString SpareAdress MEMBER SpareAdress)
    Q_PROPERTY(QString SpareZip MEMBER SpareZip)
    Q_PROPERTY(QString SparePhone MEMBER SparePhone)
    Q_PROPERTY(double Birthday MEMBER Birthday)
    Q_PROPERTY(qint64 Sex MEMBER Sex)
    Q_PROPERTY(QString Email MEMBER Email)
    Q_PROPERTY(QString SpareEmail MEMBER SpareEmail)
    Q_PROPERTY(QString Http MEMBER Http)
    Q_PROPERTY(QString Blog MEMBER Blog)
    Q_PROPERTY(double RegisterTime MEMBER RegisterTime)
    Q_PROPERTY(QString RegisterIp MEMBER RegisterIp)
    Q_PROPERTY(qint64 CreateMode MEMBER CreateMode)
    Q_PROPERTY(qint64 CreatorId MEMBER CreatorId)
    Q_PROPERTY(QString CreatorCode MEMBER CreatorCode)
    Q_PROPERTY(QString CreatorName MEMBER CreatorName)
    Q_PROPERTY(QString CreatorRelation MEMBER CreatorRelation)
    Q_PROPERTY(QString CreateDesc MEMBER CreateDesc)
    Q_PROPERTY(QString Memo MEMBER memo)
    Q_PROPERTY(QString EntityId MEMBER EntityId)
    Q_PROPERTY(QString OrgID MEMBER OrgID)
    Q_PROPERTY(qint64 CertificateType MEMBER CertificateType)
    Q_PROPERTY(double AmountFund MEMBER AmountFund)
    Q_PROPERTY(double FrozenFund MEMBER FrozenFund)
    Q_PROPERTY(double ViceAmountFund MEMBER ViceAmountFund)
    Q_PROPERTY(double ViceFrozenFund MEMBER ViceFrozenFund)
    Q_PROPERTY(int Point MEMBER Point)
    Q_PROPERTY(int UserLevel MEMBER UserLevel)
    Q_PROPERTY(bool IsCAUsered MEMBER IsCAUsered)
    Q_PROPERTY(double ExpirationTime MEMBER ExpirationTime)
public:
    qint64 UserId = 0;
    QString RealName;
    QString Title;
    QString Introduction;
    QString Photo;
    QString PaperName;
    QString PaperNumber;
    QString BusinessAddress;
    QString BusinessZip;
    QString BusinessPhone;
    QString BusinessFax;
    QString HomeAddress;
    QString HomeZip;
    QString HomePhone;
    QString HomeFax;
    QString Mobile;
    QString SpareMobile;
    QString SpareAdress;
    QString SpareZip;
    QString SparePhone;
    double Birthday = 0;
    qint64 Sex = 0;
    QString Email;
    QString SpareEmail;
    QString Http;
    QString Blog;
    double RegisterTime = 0;
    QString RegisterIp;
    qint64 CreateMode = 0;
    qint64 CreatorId = 0;
    QString CreatorCode;
    QString CreatorName;
    QString CreatorRelation;
    QString CreateDesc;
    QString memo;
    QString EntityId;
    QString OrgID;
    qint64 CertificateType = 0;
    double AmountFund = 0;
    double FrozenFund = 0;
    double ViceAmountFund = 0;
    double ViceFrozenFund = 0;
    int Point = 0;
    int UserLevel = 0;
    bool IsCAUsered = false;
    double ExpirationTime = 0;
};

// The group-buy form's settings: the fields of BetTogetherInitiateSettings, money in fen.
class GroupBuySettings final : public Record
{
    Q_GADGET
    KIVO_RECORD(GroupBuySettings)
    Q_PROPERTY(QString Title MEMBER Title)
    Q_PROPERTY(QString Description MEMBER Description)
    Q_PROPERTY(qint64 Money MEMBER Money)
    Q_PROPERTY(qint64 Shares MEMBER Shares)
    Q_PROPERTY(qint64 ShareMoney MEMBER shareMoney)
    Q_PROPERTY(bool IsBail MEMBER IsBail)
    Q_PROPERTY(int BailShares MEMBER BailShares)
    Q_PROPERTY(qint64 BailMoney MEMBER BailMoney)
    Q_PROPERTY(qint64 CommisionPercent MEMBER CommisionPercent)
    Q_PROPERTY(bool IsAdvanced MEMBER IsAdvanced)
    Q_PROPERTY(bool IsCustomAdvancedDelayMinutes MEMBER IsCustomAdvancedDelayMinutes)
    Q_PROPERTY(int CustomAdvancedDelayMinutes MEMBER CustomAdvancedDelayMinutes)
    Q_PROPERTY(int InitiatorShares MEMBER InitiatorShares)
    Q_PROPERTY(qint64 InitiatorMoney MEMBER InitiatorMoney)
    Q_PROPERTY(QString AllowJoinUserLoginNickName MEMBER allowJoinUserLoginNickName)
    Q_PROPERTY(QString JoinPassword MEMBER JoinPassword)
public:
    QString Title;
    QString Description;
    qint64 Money = 0;
    qint64 Shares = 0;
    qint64 shareMoney = 0;
    bool IsBail = false;
    int BailShares = 0;
    qint64 BailMoney = 0;
    qint64 CommisionPercent = 0;
    bool IsAdvanced = false;
    bool IsCustomAdvancedDelayMinutes = false;
    int CustomAdvancedDelayMinutes = 0;
    int InitiatorShares = 0;
    qint64 InitiatorMoney = 0;
    // The allowed nicknames as comma-delimited text.
    QString allowJoinUserLoginNickName;
    QString JoinPassword;
};

enum class Privilege
{
    upVisitor,
    upNormal,
    upCertUserNotCertLogin,
    upCertLogin,
};

// The session user. A new instance is the guest "游客".
//
// The login password is not kept: setPassword stores a salted digest of it, and checkPassword answers the
// password-change dialog's question "is this the password of the current login?".
class UserInfo final
{
public:
    UserInfo();
    UserInfo(const UserInfo&) = delete;
    UserInfo& operator=(const UserInfo&) = delete;

    QString username;
    Privilege privilege = Privilege::upVisitor;
    SessionLogin login;
    SessionUser user;

    // Stores the digest of the password typed at login (an empty text forgets it).
    void setPassword(const QString& password);
    // True when text is the password given to setPassword; false when none was given.
    bool checkPassword(const QString& text) const;
    bool hasPassword() const { return !m_passwordDigest.isEmpty(); }
    // Salt followed by the PBKDF2-SHA256 digest; empty when no password is stored.
    QByteArray passwordDigest() const { return m_passwordSalt + m_passwordDigest; }

    static QString guestName() { return QStringLiteral("游客"); }

private:
    QByteArray m_passwordSalt;
    QByteArray m_passwordDigest;
};

// How the facade reaches the service.
struct FacadeSettings
{
    // Deciphered addresses of the match and configuration endpoint and of the betting endpoint.
    QString MatchServiceAddress;
    QString MainServiceAddress;
    rpc::MatchEncryptionSettings MatchEncryption;
    // Compression buffer of the betting endpoint's message.
    int MainMessageBufferSize = 5242880;
    // Log requests, replies and transport errors.
    bool Debug = false;
    // Key of the value cipher (auto-login token).
    QString CipherKey = QStringLiteral("6F0E93C7");
    qint32 AppID = 100;
    QString ClientVersion = QStringLiteral("1.90");

    // From the ini file ("Common": both addresses enciphered, "Debug") and the program settings; the
    // endpoint encryption from "Program" keys MatchEncryptionMethod, MatchSendKey and MatchReceiveKey.
    // An address that cannot be deciphered raises the cipher's exception.
    static FacadeSettings fromConfig(const IAppConfig& config, const AppSecrets& secrets);
};

// How the last bet call ended; the screens say "failed" only for a refusal.
enum class BetOutcome
{
    Placed,
    Refused, // the service answered no (its message shown)
    NotSent, // the service could not be reached and the bet cannot have arrived
    Unknown, // the answer was lost after the bet may have arrived (the user is asked to look at the order history)
};

// The only door from the screens to the back end. Operations build the request records from their arguments
// and the session, show the wait dialog, call the service, turn transport failures and refusal codes into
// messages and report success.
class ClientFacade final
{
public:
    static QString waitingText() { return QStringLiteral("请等待，正在进行数据传输......"); }
    static QString connectFailedText() { return QStringLiteral("对不起，不能连接投注服务器!"); }
    // A bet whose reply was lost twice: it may have been placed.
    static QString betOutcomeUnknownText()
    {
        return QStringLiteral("与投注服务器的连接中断，无法确认本次投注是否成功。请到“投注记录”中查看该订单，"
                              "确认之前请勿重复投注。");
    }
    // HTTP header that carries a bet's request identifier.
    static QByteArray requestIdHeader() { return QByteArrayLiteral("Kivo-Request-Id"); }

    // Builds both compositions over HTTP from the settings, the proxies and the guest user. The prompter,
    // wait indicator, clock and certificate signer must outlive the facade.
    ClientFacade(const FacadeSettings& settings, IPrompter& prompter, IWaitIndicator& wait, IClock& clock,
                 ICertSigner& certSigner);
    // Same over compositions built by the caller (for other channels).
    ClientFacade(std::unique_ptr<rpc::Endpoint> matchCompose, std::unique_ptr<rpc::Endpoint> mainCompose,
                 const FacadeSettings& settings, IPrompter& prompter, IWaitIndicator& wait, IClock& clock,
                 ICertSigner& certSigner);
    ~ClientFacade();
    ClientFacade(const ClientFacade&) = delete;
    ClientFacade& operator=(const ClientFacade&) = delete;

    // The session user; replaced by Logout, so do not keep the reference across it.
    UserInfo& userInfo() { return *m_userInfo; }
    const UserInfo& userInfo() const { return *m_userInfo; }

    // Fired after a successful refreshUserInfo.
    std::function<void()> onUserInfoChanged;

    // Set by the login dialog right after Login: true for a certificate login.
    bool isCALogin() const { return m_isCALogin; }
    void setIsCALogin(bool value) { m_isCALogin = value; }

    // The server's client configuration as name=value lines; empty until loadClientConfig.
    const QStringList& clientConfig() const { return m_clientConfig; }
    // The value of the first line of that name (names compare without case); empty when missing.
    QString clientConfigValue(const QString& name) const;

    // getClientVer, then loadClientConfig; true when the server's version is greater than ours. A version
    // that is not a number counts as 0; an unreachable service shows the connection message.
    bool checkClientVersion();
    // The version text the last checkClientVersion received (empty when none).
    const QString& serverVersion() const { return m_serverVersion; }
    void loadClientConfig();

    // No wait dialog; false (logged, no message) when the call fails. The stream is the caller's.
    bool getCurrentMatch(int gameId, QByteArray& stream);
    // password is already enciphered by the caller.
    bool login(const QString& userName, const QString& password, const QString& certId, const QString& certData);
    // Three attempts, each after a one-second wait on the clock.
    bool refreshUserInfo();
    // Back to the guest; the server is not told.
    void logout();
    bool modifyPassword(const QString& oldPassword, const QString& newPassword);
    bool getAccountDetails(std::unique_ptr<MainContract::AccountChangeArray>& changes, double startDate, double endDate,
                           qint64 changeType);
    bool getHistoryOrders(qint32 state, qint32 type, qint64 lotteryId, double startDate, double endDate,
                          std::unique_ptr<MainContract::OrderHistoryArray>& orders);
    // betText: bet contents, ticket count and minutes before end of sale as comma text. The four bet calls
    // return true when the bet was placed; lastBetOutcome tells a false apart.
    bool personalBet(const Game& lotto, const QString& issue, const QString& betText, int multiple, int money,
                     int orderOpenDepth);
    bool personalBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList, const QString& passModes,
                           const QString& fileName, int multiple, int money, int orderOpenDepth);
    bool togetherInitiateBet(const Game& lotto, const QString& issue, const QString& betText,
                             const GroupBuySettings& setting, int multiple, int money, int orderOpenDepth);
    // How the last of the four bet calls above and below ended.
    BetOutcome lastBetOutcome() const { return m_lastBetOutcome; }
    bool togetherInitiateBetUpload(const Game& lotto, const QString& issue, const QString& gameNoList,
                                   const QString& passModes, const QString& fileName, const GroupBuySettings& setting,
                                   int multiple, int money, int orderOpenDepth);
    // No wait dialog; exceptions reach the caller. fileName receives the server's name of the file.
    bool uploadTicketFile(const QStringList& lines, QString& fileName);
    // The same with the lines already encoded (GBK, each ended by CR LF), as the upload dialog makes them.
    bool uploadTicketStream(const QByteArray& stream, QString& fileName);
    bool userRegister(const MainContract::RegisterVO& registerVO);

    // The service's auto-login address for the session user, leading on to target.
    QString buildAutoLoginUrl(const QString& target) const;

    // Request builders, public for the bet slip's and the tests' sake.
    std::unique_ptr<MainContract::BetUserInfo> buildBetUserInfo() const;
    static std::unique_ptr<MainContract::BetWareInfo> buildBetWareInfo(const Game& lotto, const QString& issue);
    static std::unique_ptr<MainContract::BetSchemeInfo> buildBetScheme(const QString& betText, int multiple, int money);
    static std::unique_ptr<MainContract::BetSchemeInfo> buildUploadScheme(const QString& gameNoList,
                                                                          const QString& passModes,
                                                                          const QString& fileName, int multiple,
                                                                          int money);
    std::unique_ptr<MainContract::CASignInfo> buildCASignInfo(const QString& originalData) const;
    static std::unique_ptr<MainContract::BetTogetherInitiateSettings>
    buildTogetherSettings(const GroupBuySettings& setting);
    // upVisitor; for a paper user upCertLogin or upCertUserNotCertLogin by the certificate flag; otherwise
    // upNormal once logged in.
    static Privilege computePrivilege(const SessionLogin& login);
    // "1.9" and "1.90" are equal, text that is not a number is 0.
    static double versionNumber(const QString& text);

    rpc::Endpoint& matchEndpoint() { return *m_matchCompose; }
    rpc::Endpoint& mainEndpoint() { return *m_mainCompose; }

private:
    void init();
    // Step 3 and 4 of every call: a transport failure or a refusal code becomes a message; false then.
    template<class Call>
    bool guardedCall(Call&& call);
    bool checkReply(const MainContract::CommandResult* reply);
    bool fetchClientConfig();
    bool bet(const Game& lotto, const QString& issue, const QString& signText,
             std::unique_ptr<MainContract::BetSchemeInfo> scheme, const GroupBuySettings* together, int orderOpenDepth);

    FacadeSettings m_settings;
    IPrompter& m_prompter;
    IWaitIndicator& m_wait;
    IClock& m_clock;
    ICertSigner& m_certSigner;

    std::unique_ptr<UserInfo> m_userInfo;
    std::unique_ptr<MatchContract::IMatchService> m_matchService;
    std::unique_ptr<MainContract::IClientService> m_bettingService;
    std::unique_ptr<rpc::Endpoint> m_matchCompose;
    std::unique_ptr<rpc::Endpoint> m_mainCompose;
    std::unique_ptr<MatchContract::IClientService> m_configService;
    QStringList m_clientConfig;
    QString m_serverVersion;
    bool m_isCALogin = false;
    BetOutcome m_lastBetOutcome = BetOutcome::NotSent;
};

namespace kivo {
// Every "%s" of the first two replaced by the values in order; nothing else of the template is read.
QString fillUrlTemplate(const QString& urlTemplate, const QStringList& values);
// Copies the fields of a contract record into the record properties of the same name (objects and names the
// destination lacks are skipped, and so are the names in skip).
void copyRecordFields(const rpc::Record& source, Record& dest, const QStringList& skip = {});
} // namespace kivo
