/*
 * Defines the data and the calls that client and server exchange for betting, accounts and logins.
 * Records are plain holders with default values, and each lists its fields for a visitor in
 * visitFields. IClientService is the common face of both ends: ClientServiceProxy implements it by
 * sending messages, while ClientServiceInvoker turns incoming messages into calls on another
 * implementation. Code written against the interface thus need not know whether a call is remote.
 * Declarations here go together with string literals in the implementation, so adding a field or a
 * parameter is never a change to the header alone.
 */
#pragma once

#include "Proxy.h"
#include "RecordCodec.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The betting contract: its records, arrays and the betting interface with its proxy and server invoker.
// Fields are declared in the contract's declaration order; they travel in name order.
namespace MainContract {

// Handed to rpc::Proxy together with IClientService::InterfaceName when a proxy is built. Being
// inline, it is one shared array for all the units that include this header.
inline constexpr char LibraryName[] = "GmClientServerLibrary";

// The answer that most calls return beside their out parameters. A new record has Result false and
// ErrorCode 0, so a zero ErrorCode alone does not mean that Result is true.
class CommandResult final : public rpc::Record
{
    RPC_RECORD(CommandResult)
    bool Result = false;
    qint32 ErrorCode = 0;
    QString StrTag;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// CreatorId is 32 bits wide here but 64 bits in UserVO and RegisterVO. An id above 2147483647 from
// one of those does not fit when it is copied into this record.
class BetUserInfo final : public rpc::Record
{
    RPC_RECORD(BetUserInfo)
    qint64 UserID = 0;
    qint64 LoginID = 0;
    QString UserName;
    qint32 CreatorId = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// LotteryID is a qint32 here, while OrderHistory, OrderTogether and getHistoryOrders use 64 bits
// for theirs. Going from this record to those is harmless; the other way narrows the value.
class BetWareInfo final : public rpc::Record
{
    RPC_RECORD(BetWareInfo)
    qint32 LotteryID = 0;
    QString WareIssue;
    QString Rule;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Describes what is being bet on and is an argument of both betting calls. Those calls take it
// through a const pointer, and betContents() is not const, so the list has to be filled in before
// the record is passed on.
class BetSchemeInfo final : public rpc::Record
{
    RPC_RECORD(BetSchemeInfo)
    qint32 BetSchemeForm = 0;
    // Created empty on first read; never null.
    rpc::StringArray* betContents() { return m_BetContents.get(); }
    QString UploadFilename;
    qint32 multiple = 0;
    qint64 OriginalOrderId = 0;
    double Money = 0;
    QString GameNoList;
    QString PassMode;
    qint32 ticketCount = 0;
    qint32 PreEndMinutesByTicket = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;

private:
    // Private, so callers can change what the list contains but cannot swap or clear the list
    // object itself.
    rpc::Owned<rpc::StringArray> m_BetContents;
};

class BetAutoBuySettings final : public rpc::Record
{
    RPC_RECORD(BetAutoBuySettings)
    qint32 ExpectIssues = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Used in two roles: as an argument of both betting calls and as the nested object inside LoginVO.
// A change to its fields affects both.
class CASignInfo final : public rpc::Record
{
    RPC_RECORD(CASignInfo)
    QString SignedData;
    QString OriginalData;
    QString CertData;
    QString CertId;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Filled only as an out parameter of the two betting calls. The pointer the caller gets can be
// null, so it has to be tested before the order id or the amounts are read.
class BetVoucherInfo final : public rpc::Record
{
    RPC_RECORD(BetVoucherInfo)
    qint64 OrderId = 0;
    qint64 TogegherId = 0;
    double DecuctMoney = 0;
    double FreezeMoney = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// The amounts and CommisionPercent are whole numbers here, while OrderTogether holds its
// counterparts as double. Assigning 12.5 to one of these members stores 12. Money, Shares and
// shareMoney are separate values that the record does not work out from one another, so the caller
// sets all three.
class BetTogetherInitiateSettings final : public rpc::Record
{
    RPC_RECORD(BetTogetherInitiateSettings)
    QString Title;
    QString Description;
    qint64 Money = 0;
    qint64 Shares = 0;
    qint64 shareMoney = 0;
    bool IsBail = false;
    qint32 BailShares = 0;
    qint64 BailMoney = 0;
    qint64 CommisionPercent = 0;
    bool IsAdvanced = false;
    bool IsCustomAdvancedDelayMinutes = false;
    qint32 CustomAdvancedDelayMinutes = 0;
    qint32 InitiatorShares = 0;
    qint64 InitiatorMoney = 0;
    // Created empty on first read; never null.
    rpc::StringArray* allowJoinUserLoginNickName() { return m_AllowJoinUserLoginNickName.get(); }
    QString JoinPassword;

protected:
    void visitFields(rpc::FieldVisitor& v) override;

private:
    // Handled like the list in BetSchemeInfo: reached through its getter, filled by the caller and
    // visited as a nested object.
    rpc::Owned<rpc::StringArray> m_AllowJoinUserLoginNickName;
};

// Amounts are double, while ids and type codes are qint64. A record that nobody has filled in has
// CAN_DRAW false.
class UserAccount final : public rpc::Record
{
    RPC_RECORD(UserAccount)
    qint64 ACCOUNT_ID = 0;
    qint64 USER_ID = 0;
    QString REAL_NAME;
    qint64 ACCOUNT_TYPE = 0;
    double AMOUNT_FUND = 0;
    double FROZEN_FUND = 0;
    bool CAN_DRAW = false;
    qint64 LATEST_CHANGE_TYPE = 0;
    qint64 LATEST_CHANGE_MODE = 0;
    DayCount LATEST_CHANGE_TIME = 0;
    double LATEST_CHANGE_NUMBER = 0;
    qint64 LATEST_OPERATOR_ID = 0;
    QString MEMO;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// One entry of the array that getAccountDetails delivers. The values before and after the change
// are stored fields, not computed from AMOUNT, so whoever fills in the record supplies all of
// them.
class AccountChange final : public rpc::Record
{
    RPC_RECORD(AccountChange)
    qint64 CHANGE_ID = 0;
    qint64 ACCOUNT_ID = 0;
    qint64 LOGIN_ID = 0;
    qint64 USER_ID = 0;
    QString USER_NAME;
    qint64 CHANGE_TYPE = 0;
    qint64 REASON_TYPE = 0;
    qint64 REASON_ID = 0;
    qint64 ACCOUNT_TYPE = 0;
    double AMOUNT = 0;
    double FUND_BEFORE = 0;
    double FUND_AFTER = 0;
    double FROZEN_BEFORE = 0;
    double FROZEN_AFTER = 0;
    QString REASON_DESC;
    DayCount CHANGE_TIME = 0;
    qint64 OPERATOR_ID = 0;
    QString MEMO;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Fetched together with UserVO by getLoginVOAndUserVO. Balance is a qint32 here, whereas the fund
// members of UserVO are double, so the two kinds of amount cannot be exchanged without losing
// fractions.
class LoginVO final : public rpc::Record
{
    RPC_RECORD(LoginVO)
    qint64 LoginId = 0;
    qint64 BindId = 0;
    QString UserName;
    QString Password;
    QString NickName;
    qint64 UserId = 0;
    qint64 UserStatus = 0;
    bool IsSystem = false;
    qint32 LoginMode = 0;
    qint32 Balance = 0;
    qint32 Point = 0;
    qint32 UserLevel = 0;
    QString LoginImage;
    bool IsPaperUser = false;
    QString LoginDesc;
    DayCount LatestLoginTime = 0;
    qint64 LatestLoginMode = 0;
    QString LatestLoginIp;
    qint32 LatestOnlineTime = 0;
    DayCount LatestOrderTime = 0;
    qint32 LoginNumber = 0;
    QString memo;
    QString EntityId;
    // Created empty on first read; never null.
    CASignInfo* caLoginObject() { return m_CaLoginObject.get(); }
    qint64 LoginedID = 0;
    bool IsCAUsered = false;
    qint64 CertStatus = 0;
    bool IsCALogined = false;

protected:
    void visitFields(rpc::FieldVisitor& v) override;

private:
    rpc::Owned<CASignInfo> m_CaLoginObject;
};

// Travels both ways: getLoginVOAndUserVO delivers it and modifyUserInfo sends it. The record has
// no notion of an unset field, so whatever the caller leaves alone is presented as its default, an
// empty string, 0 or false. For an update, starting from a fetched record keeps the other values.
class UserVO final : public rpc::Record
{
    RPC_RECORD(UserVO)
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
    DayCount Birthday = 0;
    qint64 Sex = 0;
    QString Email;
    QString SpareEmail;
    QString Http;
    QString Blog;
    DayCount RegisterTime = 0;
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
    qint32 Point = 0;
    qint32 UserLevel = 0;
    bool IsCAUsered = false;
    DayCount ExpirationTime = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// The leading "a" of the members is also part of their wire names.
class LoginInfo final : public rpc::Record
{
    RPC_RECORD(LoginInfo)
    QString aUserName;
    QString aPassword;
    QString aCertId;
    QString aCertData;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// One entry of the array that getHistoryOrders delivers. It has both a TogetherId and an OrderId,
// and both start at 0.
class OrderHistory final : public rpc::Record
{
    RPC_RECORD(OrderHistory)
    qint64 TogetherId = 0;
    qint64 OrderId = 0;
    qint64 LotteryId = 0;
    QString WareIssue;
    double Money = 0;
    double TotalBonus = 0;
    qint32 State = 0;
    qint64 ConsumePoint = 0;
    DayCount Buytime = 0;
    qint32 JoinQuo = 0;
    double Progress = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// One entry of the array that getTogetherList delivers. Shares, BuyedShare, LeftShares and
// Progress are independent stored values; changing one in memory does not update the others.
class OrderTogether final : public rpc::Record
{
    RPC_RECORD(OrderTogether)
    qint64 ID = 0;
    qint32 BuyQuomodo = 0;
    bool IsAdvanced = false;
    qint64 WareId = 0;
    QString WareIssue;
    qint64 LotteryId = 0;
    QString Rule;
    QString Pass;
    DayCount BuyTime = 0;
    qint32 State = 0;
    bool IsPrinted = false;
    qint32 Shares = 0;
    qint32 BuyedShare = 0;
    qint32 LeftShares = 0;
    double Progress = 0;
    double BailProgress = 0;
    double Money = 0;
    double shareMoney = 0;
    QString InitiateBuyer;
    double CommisionPercent = 0;
    bool IsBail = false;
    QString BailBuyer;
    qint32 BailShares = 0;
    double BailMoney = 0;
    QString Caption;
    QString Description;
    bool IsUploaded = false;
    QString UploadFilename;
    bool IsTop = false;
    qint32 Medal1 = 0;
    qint32 Medal2 = 0;
    qint32 TogetherCount = 0;
    qint32 together_multiple = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Goes only from caller to implementation, as the single argument of userRegister, which returns
// no new id, just a CommandResult.
class RegisterVO final : public rpc::Record
{
    RPC_RECORD(RegisterVO)
    QString USER_NAME;
    QString PASSWORD;
    QString NICKNAME;
    QString REAL_NAME;
    QString TITLE;
    QString PAPER_NAME;
    QString PAPER_NUMBER;
    QString BUSINESS_PHONE;
    qint64 SEX = 0;
    QString MOBILE;
    QString EMAIL;
    qint64 CREATOR_ID = 0;
    qint64 CREATE_MODE = 0;

protected:
    void visitFields(rpc::FieldVisitor& v) override;
};

// Adds nothing but a name to the generic array; this and the two arrays below inherit their
// behaviour. Separate classes are needed because each array is registered, and later unregistered,
// under its own class name.
class AccountChangeArray final : public rpc::ObjectArray<AccountChange>
{
    RPC_RECORD(AccountChangeArray)
};

class OrderHistoryArray final : public rpc::ObjectArray<OrderHistory>
{
    RPC_RECORD(OrderHistoryArray)
};

class OrderTogetherArray final : public rpc::ObjectArray<OrderTogether>
{
    RPC_RECORD(OrderTogetherArray)
};

using ::rpc::StringArray;

// The betting interface. Out records and arrays are reset when a call starts; what a call returns belongs to
// the caller. Errors of the transport and of the server arrive as exceptions.
class IClientService
{
public:
    // Key under which the proxy class is registered and unregistered. Both places use this
    // constant, so they cannot drift apart.
    static constexpr char IID[] = "{C7E0201B-3984-4C1B-B34F-AD6874E73343}";
    static constexpr char InterfaceName[] = "ClientService";

    // Virtual because createClientService returns the proxy as a pointer to this interface, and
    // the caller destroys it through that pointer.
    virtual ~IClientService();
    // The id is a plain reference, not a record, so the proxy does not reset it: after an
    // exception it still has the value the caller gave it.
    virtual std::unique_ptr<CommandResult> login(const LoginInfo* aLoginInfo, qint64& aLoginId) = 0;
    virtual std::unique_ptr<CommandResult>
    personalBet(const BetUserInfo* aBetUserInfo, const BetWareInfo* aBetwareInfo, const BetSchemeInfo* aBetSchemeInfo,
                qint32 aOrderOpenDepth, const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCaSignInfo,
                std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
        = 0;
    virtual std::unique_ptr<CommandResult>
    togetherInitiateBet(const BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth, const BetWareInfo* aBetWareInfo,
                        const BetSchemeInfo* aBetSchemeInfo,
                        const BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
                        const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCASignInfo,
                        std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
        = 0;
    virtual std::unique_ptr<CommandResult> getHistoryOrders(qint64 aLoginID, qint64 aLotteryID, DayCount aStartDate,
                                                            DayCount aEndDate, qint32 aState, qint32 aType,
                                                            std::unique_ptr<OrderHistoryArray>& aOrderHistorys)
        = 0;
    virtual std::unique_ptr<CommandResult> userRegister(const RegisterVO* aRegisterVO) = 0;
    virtual std::unique_ptr<CommandResult> getAccountDetails(qint64 aUserID, DayCount aStartDate, DayCount aEndDate,
                                                             qint64 aType,
                                                             std::unique_ptr<AccountChangeArray>& aChanges)
        = 0;
    // Has neither arguments nor a result, so an implementation can report trouble only by
    // throwing.
    virtual void submitWithDraw() = 0;
    virtual std::unique_ptr<CommandResult> modifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                          const QString& aNewPwd)
        = 0;
    virtual std::unique_ptr<CommandResult> modifyUserInfo(qint64 aUserID, const UserVO* aUserVO) = 0;
    virtual QString getWebLoginCookie(const QString& aValue) = 0;
    virtual std::unique_ptr<CommandResult> getLoginVOAndUserVO(qint64 aLoginId, std::unique_ptr<LoginVO>& aLoginVO,
                                                               std::unique_ptr<UserVO>& aUserVO)
        = 0;
    virtual std::unique_ptr<CommandResult> getTogetherList(qint64 aWareID, qint32 aSearchType, const QString& aNameOrID,
                                                           std::unique_ptr<OrderTogetherArray>& TogetherList)
        = 0;
    // The stream is taken by value: the service side hands over the message's own buffer, which the
    // implementation may release as soon as it has read it.
    virtual std::unique_ptr<CommandResult> uploadTickets(QByteArray aTicketsStream, QString& aFileName) = 0;
};

// The rpc base is inherited privately, so users of this class see the betting calls but not the
// message handling beneath them. Request and reply pass through one shared message, which is why a
// call has to read everything it wants to return before it ends.
class ClientServiceProxy final : public IClientService, private rpc::Proxy
{
public:
    ClientServiceProxy(rpc::Message* message, rpc::Channel* channel);

    std::unique_ptr<CommandResult> login(const LoginInfo* aLoginInfo, qint64& aLoginId) override;
    std::unique_ptr<CommandResult> personalBet(const BetUserInfo* aBetUserInfo, const BetWareInfo* aBetwareInfo,
                                               const BetSchemeInfo* aBetSchemeInfo, qint32 aOrderOpenDepth,
                                               const BetAutoBuySettings* aBetAutoBuySettings,
                                               const CASignInfo* aCaSignInfo,
                                               std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo) override;
    std::unique_ptr<CommandResult> togetherInitiateBet(const BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth,
                                                       const BetWareInfo* aBetWareInfo,
                                                       const BetSchemeInfo* aBetSchemeInfo,
                                                       const BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
                                                       const BetAutoBuySettings* aBetAutoBuySettings,
                                                       const CASignInfo* aCASignInfo,
                                                       std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo) override;
    std::unique_ptr<CommandResult> getHistoryOrders(qint64 aLoginID, qint64 aLotteryID, DayCount aStartDate,
                                                    DayCount aEndDate, qint32 aState, qint32 aType,
                                                    std::unique_ptr<OrderHistoryArray>& aOrderHistorys) override;
    std::unique_ptr<CommandResult> userRegister(const RegisterVO* aRegisterVO) override;
    std::unique_ptr<CommandResult> getAccountDetails(qint64 aUserID, DayCount aStartDate, DayCount aEndDate,
                                                     qint64 aType,
                                                     std::unique_ptr<AccountChangeArray>& aChanges) override;
    void submitWithDraw() override;
    std::unique_ptr<CommandResult> modifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                  const QString& aNewPwd) override;
    std::unique_ptr<CommandResult> modifyUserInfo(qint64 aUserID, const UserVO* aUserVO) override;
    QString getWebLoginCookie(const QString& aValue) override;
    std::unique_ptr<CommandResult> getLoginVOAndUserVO(qint64 aLoginId, std::unique_ptr<LoginVO>& aLoginVO,
                                                       std::unique_ptr<UserVO>& aUserVO) override;
    std::unique_ptr<CommandResult> getTogetherList(qint64 aWareID, qint32 aSearchType, const QString& aNameOrID,
                                                   std::unique_ptr<OrderTogetherArray>& TogetherList) override;
    std::unique_ptr<CommandResult> uploadTickets(QByteArray aTicketsStream, QString& aFileName) override;
};

// Creator of the betting proxy on a composition's message and channel (neither is owned by the proxy).
std::unique_ptr<IClientService> createClientService(rpc::Message* message, rpc::Channel* channel);

// Server side: reads a betting request, calls the implementation and writes its reply.
class ClientServiceInvoker final : public rpc::Invoker
{
public:
    // Keeps only a reference, so the implementation has to outlive the invoker. It must not be a
    // temporary.
    explicit ClientServiceInvoker(IClientService& implementation)
        : m_impl(implementation)
    { }
    // Handles one request per call and leaves the reply in the same message. Exceptions from
    // reading, from the implementation or for an unknown operation are not caught here, so the
    // caller has to deal with them.
    void invoke(rpc::Message& message) override;

private:
    IClientService& m_impl;
};

// Makes sure the registrations of this unit have run (they run when the program starts).
void ensureRegistered();

} // namespace MainContract
