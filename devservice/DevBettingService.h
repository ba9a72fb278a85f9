#pragma once

#include "DevLoginGuard.h"
#include "MainContract.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class DevStore;
class IClock;
struct HttpCall;

namespace dev {

class PasswordHasher;

// A logged-in session: the login ID handed out by Login.
struct Session
{
    qint64 loginId = 0;
    qint64 userId = 0;
    QString userName;
};

// Movement kinds written by the service.
enum MovementKind : int
{
    KindDeposit = 40,
    KindWithdrawal = 41,
    KindBet = 43,
};

// The betting interface on the store: accounts, logins and bets with real money rules. A refusal is a reply
// with Result False and the code of the error table in StrTag; failures of the store are exceptions.
class BettingService final : public MainContract::IClientService
{
public:
    BettingService(DevStore& store, IClock& clock);

    // Password work: the derivation (a counting one in tests) and the places of the password gate.
    void setPasswordHasher(PasswordHasher& hasher) { m_hasher = &hasher; }
    void configurePasswordGate(int threads, int queue) { m_gate.configure(threads, queue); }
    const PasswordGate& passwordGate() const { return m_gate; }
    // Refusal of a login, registration or password change that found every place of the password gate taken.
    static QString busyCode() { return QStringLiteral("User0027"); }

    std::unique_ptr<MainContract::CommandResult> login(const MainContract::LoginInfo* aLoginInfo,
                                                       qint64& aLoginId) override;
    std::unique_ptr<MainContract::CommandResult>
    personalBet(const MainContract::BetUserInfo* aBetUserInfo, const MainContract::BetWareInfo* aBetwareInfo,
                const MainContract::BetSchemeInfo* aBetSchemeInfo, qint32 aOrderOpenDepth,
                const MainContract::BetAutoBuySettings* aBetAutoBuySettings,
                const MainContract::CASignInfo* aCaSignInfo,
                std::unique_ptr<MainContract::BetVoucherInfo>& aBetVoucherInfo) override;
    std::unique_ptr<MainContract::CommandResult> togetherInitiateBet(
        const MainContract::BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth,
        const MainContract::BetWareInfo* aBetWareInfo, const MainContract::BetSchemeInfo* aBetSchemeInfo,
        const MainContract::BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
        const MainContract::BetAutoBuySettings* aBetAutoBuySettings, const MainContract::CASignInfo* aCASignInfo,
        std::unique_ptr<MainContract::BetVoucherInfo>& aBetVoucherInfo) override;
    std::unique_ptr<MainContract::CommandResult>
    getHistoryOrders(qint64 aLoginID, qint64 aLotteryID, DayCount aStartDate, DayCount aEndDate, qint32 aState,
                     qint32 aType, std::unique_ptr<MainContract::OrderHistoryArray>& aOrderHistorys) override;
    std::unique_ptr<MainContract::CommandResult> userRegister(const MainContract::RegisterVO* aRegisterVO) override;
    std::unique_ptr<MainContract::CommandResult>
    getAccountDetails(qint64 aUserID, DayCount aStartDate, DayCount aEndDate, qint64 aType,
                      std::unique_ptr<MainContract::AccountChangeArray>& aChanges) override;
    void submitWithDraw() override;
    std::unique_ptr<MainContract::CommandResult> modifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                                const QString& aNewPwd) override;
    std::unique_ptr<MainContract::CommandResult> modifyUserInfo(qint64 aUserID,
                                                                const MainContract::UserVO* aUserVO) override;
    QString getWebLoginCookie(const QString& aValue) override;
    std::unique_ptr<MainContract::CommandResult>
    getLoginVOAndUserVO(qint64 aLoginId, std::unique_ptr<MainContract::LoginVO>& aLoginVO,
                        std::unique_ptr<MainContract::UserVO>& aUserVO) override;
    std::unique_ptr<MainContract::CommandResult>
    getTogetherList(qint64 aWareID, qint32 aSearchType, const QString& aNameOrID,
                    std::unique_ptr<MainContract::OrderTogetherArray>& TogetherList) override;
    std::unique_ptr<MainContract::CommandResult> uploadTickets(QByteArray aTicketsStream, QString& aFileName) override;

    // Name of the cookie that carries the login session.
    static QString sessionCookieName() { return QStringLiteral("KivoSession"); }
    // The live session of a login ID (not ended, not idle too long), if there is one.
    std::optional<Session> findSession(qint64 loginId);
    // The live session whose cookie the current call carries; keeps it alive.
    std::optional<Session> currentSession();
    // Ends the session of a cookie value (log-out); unknown values are ignored.
    // Gives the login a fresh session token, ends the one the client had, and sets the cookie.
    void startSession(qint64 loginId, double now);
    void endSession(const QString& cookieValue);
    // The session named by an auto-login token (the client's "%d|%d|%s|%s" token, "+" written as "*"), when
    // user, login and name belong together.
    std::optional<Session> sessionFromToken(const QString& token);
    // Deposit (positive) or withdrawal (negative) in fen; the refusal code, or empty on success.
    QString changeFunds(const Session& session, qint64 deltaFen, int kind, const QString& description);
    // Available and frozen funds in fen.
    bool balance(qint64 userId, qint64& amountFen, qint64& frozenFen);

private:
    // Fault injection: the reply of a bet that reports an order (placed now or before) is dropped while
    // the setting DropBetReplies counts down.
    void dropReplyOnRequest(HttpCall* call);
    // Sessions seen since seenSince (idle limit) and made since createdSince (lifetime) are alive.
    struct SessionLimits
    {
        double seenSince;
        double createdSince;
    };
    SessionLimits sessionLimits(double now);
    std::unique_ptr<MainContract::CommandResult>
    placeBet(const MainContract::BetUserInfo* user, const MainContract::BetWareInfo* ware,
             const MainContract::BetSchemeInfo* scheme, qint32 openDepth,
             const MainContract::BetTogetherInitiateSettings* together, const MainContract::BetAutoBuySettings* autoBuy,
             const MainContract::CASignInfo* sign, std::unique_ptr<MainContract::BetVoucherInfo>& voucher);

    // A login inside the password gate.
    std::unique_ptr<MainContract::CommandResult> checkedLogin(const MainContract::LoginInfo& info,
                                                              const QString& address, qint64& aLoginId);

    DevStore& m_store;
    IClock& m_clock;
    PasswordHasher* m_hasher;
    PasswordGate m_gate;
    LoginRate m_loginRate;
};

} // namespace dev
