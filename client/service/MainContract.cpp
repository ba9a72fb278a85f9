/*
 * Carries the calls of the betting interface over an RPC message, in both directions. On the
 * calling side a proxy method writes its arguments into the message, dispatches it and reads the
 * results back from the same message. On the serving side the invoker picks a branch by operation
 * name, reads the arguments, calls the implementation and writes the reply. Operation and
 * parameter names are string literals repeated on both sides and handled in the same order, so a
 * change to one side needs the same change on the other. A static object registers the record
 * classes and the proxy at program start and removes them at exit.
 */
#include "MainContract.h"

namespace MainContract {

// Hands the members to the visitor one by one under their wire names, so the record has a single
// field list whatever the visitor does with it. A member missing from the list is not seen by the
// visitor at all. The string is the name that travels: a C++ member can be renamed freely, but a
// string only together with the peer.
void CommandResult::visitFields(rpc::FieldVisitor& v)
{
    // The same name is used one level up, where a call's whole return value is read and written as
    // "Result".
    v.field("Result", Result);
    v.field("ErrorCode", ErrorCode);
    v.field("StrTag", StrTag);
}

void LoginInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("aUserName", aUserName);
    v.field("aPassword", aPassword);
    v.field("aCertId", aCertId);
    v.field("aCertData", aCertData);
}

void BetUserInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("UserID", UserID);
    v.field("LoginID", LoginID);
    v.field("UserName", UserName);
    v.field("CreatorId", CreatorId);
}

void BetWareInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("LotteryID", LotteryID);
    v.field("WareIssue", WareIssue);
    v.field("Rule", Rule);
}

void BetSchemeInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("BetSchemeForm", BetSchemeForm);
    // The nested list goes through v.object rather than v.field, and the owning wrapper is passed,
    // not the pointer that betContents() returns.
    v.object("BetContents", m_BetContents);
    v.field("UploadFilename", UploadFilename);
    // Here and for TicketCount the wire name has a capital that the member lacks. The string is
    // the part that has to stay as it is.
    v.field("Multiple", multiple);
    v.field("OriginalOrderId", OriginalOrderId);
    v.field("Money", Money);
    v.field("GameNoList", GameNoList);
    v.field("PassMode", PassMode);
    v.field("TicketCount", ticketCount);
    v.field("PreEndMinutesByTicket", PreEndMinutesByTicket);
}

void BetAutoBuySettings::visitFields(rpc::FieldVisitor& v)
{
    v.field("ExpectIssues", ExpectIssues);
}

void CASignInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("SignedData", SignedData);
    v.field("OriginalData", OriginalData);
    v.field("CertData", CertData);
    v.field("CertId", CertId);
}

void BetTogetherInitiateSettings::visitFields(rpc::FieldVisitor& v)
{
    v.field("Title", Title);
    v.field("Description", Description);
    v.field("Money", Money);
    v.field("Shares", Shares);
    v.field("ShareMoney", shareMoney);
    v.field("IsBail", IsBail);
    v.field("BailShares", BailShares);
    v.field("BailMoney", BailMoney);
    v.field("CommisionPercent", CommisionPercent);
    v.field("IsAdvanced", IsAdvanced);
    v.field("IsCustomAdvancedDelayMinutes", IsCustomAdvancedDelayMinutes);
    v.field("CustomAdvancedDelayMinutes", CustomAdvancedDelayMinutes);
    v.field("InitiatorShares", InitiatorShares);
    v.field("InitiatorMoney", InitiatorMoney);
    v.object("AllowJoinUserLoginNickName", m_AllowJoinUserLoginNickName);
    v.field("JoinPassword", JoinPassword);
}

// TogegherId and DecuctMoney are wire names exactly as spelled. Changing them on one end only
// would leave the two ends with different field names.
void BetVoucherInfo::visitFields(rpc::FieldVisitor& v)
{
    v.field("OrderId", OrderId);
    v.field("TogegherId", TogegherId);
    v.field("DecuctMoney", DecuctMoney);
    v.field("FreezeMoney", FreezeMoney);
}

// The wire names here are upper case with underscores, as in AccountChange and UserAccount, while
// UserVO has names such as Mobile for MOBILE. Values therefore have to be carried from one record
// to the other member by member, not by matching names.
void RegisterVO::visitFields(rpc::FieldVisitor& v)
{
    v.field("USER_NAME", USER_NAME);
    v.field("PASSWORD", PASSWORD);
    v.field("NICKNAME", NICKNAME);
    v.field("REAL_NAME", REAL_NAME);
    v.field("TITLE", TITLE);
    v.field("PAPER_NAME", PAPER_NAME);
    v.field("PAPER_NUMBER", PAPER_NUMBER);
    v.field("BUSINESS_PHONE", BUSINESS_PHONE);
    v.field("SEX", SEX);
    v.field("MOBILE", MOBILE);
    v.field("EMAIL", EMAIL);
    v.field("CREATOR_ID", CREATOR_ID);
    v.field("CREATE_MODE", CREATE_MODE);
}

void LoginVO::visitFields(rpc::FieldVisitor& v)
{
    v.field("LoginId", LoginId);
    v.field("BindId", BindId);
    v.field("UserName", UserName);
    v.field("Password", Password);
    v.field("NickName", NickName);
    v.field("UserId", UserId);
    v.field("UserStatus", UserStatus);
    v.field("IsSystem", IsSystem);
    v.field("LoginMode", LoginMode);
    v.field("Balance", Balance);
    v.field("Point", Point);
    v.field("UserLevel", UserLevel);
    v.field("LoginImage", LoginImage);
    v.field("IsPaperUser", IsPaperUser);
    v.field("LoginDesc", LoginDesc);
    // DayCount members go through v.dateTime so that the visitor can tell them from plain numbers.
    // A new DayCount member has to do the same.
    v.dateTime("LatestLoginTime", LatestLoginTime);
    v.field("LatestLoginMode", LatestLoginMode);
    v.field("LatestLoginIp", LatestLoginIp);
    // Despite the neighbouring names this is a qint32, not a DayCount, which is why it goes
    // through v.field.
    v.field("LatestOnlineTime", LatestOnlineTime);
    v.dateTime("LatestOrderTime", LatestOrderTime);
    v.field("LoginNumber", LoginNumber);
    v.field("Memo", memo);
    v.field("EntityId", EntityId);
    // A CASignInfo travels inside this record as a nested object, so a field added to CASignInfo
    // changes what a LoginVO carries as well.
    v.object("CaLoginObject", m_CaLoginObject);
    v.field("LoginedID", LoginedID);
    v.field("IsCAUsered", IsCAUsered);
    v.field("CertStatus", CertStatus);
    v.field("IsCALogined", IsCALogined);
}

void UserVO::visitFields(rpc::FieldVisitor& v)
{
    v.field("UserId", UserId);
    v.field("RealName", RealName);
    v.field("Title", Title);
    v.field("Introduction", Introduction);
    v.field("Photo", Photo);
    v.field("PaperName", PaperName);
    v.field("PaperNumber", PaperNumber);
    v.field("BusinessAddress", BusinessAddress);
    v.field("BusinessZip", BusinessZip);
    v.field("BusinessPhone", BusinessPhone);
    v.field("BusinessFax", BusinessFax);
    v.field("HomeAddress", HomeAddress);
    v.field("HomeZip", HomeZip);
    v.field("HomePhone", HomePhone);
    v.field("HomeFax", HomeFax);
    v.field("Mobile", Mobile);
    v.field("SpareMobile", SpareMobile);
    v.field("SpareAdress", SpareAdress);
    v.field("SpareZip", SpareZip);
    v.field("SparePhone", SparePhone);
    // Birthday, RegisterTime and ExpirationTime are the DayCount members of this record; the
    // others are strings, numbers or flags and use v.field.
    v.dateTime("Birthday", Birthday);
    v.field("Sex", Sex);
    v.field("Email", Email);
    v.field("SpareEmail", SpareEmail);
    v.field("Http", Http);
    v.field("Blog", Blog);
    v.dateTime("RegisterTime", RegisterTime);
    v.field("RegisterIp", RegisterIp);
    v.field("CreateMode", CreateMode);
    v.field("CreatorId", CreatorId);
    v.field("CreatorCode", CreatorCode);
    v.field("CreatorName", CreatorName);
    v.field("CreatorRelation", CreatorRelation);
    v.field("CreateDesc", CreateDesc);
    v.field("Memo", memo);
    v.field("EntityId", EntityId);
    v.field("OrgID", OrgID);
    v.field("CertificateType", CertificateType);
    v.field("AmountFund", AmountFund);
    v.field("FrozenFund", FrozenFund);
    v.field("ViceAmountFund", ViceAmountFund);
    v.field("ViceFrozenFund", ViceFrozenFund);
    v.field("Point", Point);
    v.field("UserLevel", UserLevel);
    v.field("IsCAUsered", IsCAUsered);
    v.dateTime("ExpirationTime", ExpirationTime);
}

void AccountChange::visitFields(rpc::FieldVisitor& v)
{
    v.field("CHANGE_ID", CHANGE_ID);
    v.field("ACCOUNT_ID", ACCOUNT_ID);
    v.field("LOGIN_ID", LOGIN_ID);
    v.field("USER_ID", USER_ID);
    v.field("USER_NAME", USER_NAME);
    v.field("CHANGE_TYPE", CHANGE_TYPE);
    v.field("REASON_TYPE", REASON_TYPE);
    v.field("REASON_ID", REASON_ID);
    v.field("ACCOUNT_TYPE", ACCOUNT_TYPE);
    v.field("AMOUNT", AMOUNT);
    v.field("FUND_BEFORE", FUND_BEFORE);
    v.field("FUND_AFTER", FUND_AFTER);
    v.field("FROZEN_BEFORE", FROZEN_BEFORE);
    v.field("FROZEN_AFTER", FROZEN_AFTER);
    v.field("REASON_DESC", REASON_DESC);
    v.dateTime("CHANGE_TIME", CHANGE_TIME);
    v.field("OPERATOR_ID", OPERATOR_ID);
    v.field("MEMO", MEMO);
}

void OrderHistory::visitFields(rpc::FieldVisitor& v)
{
    v.field("TogetherId", TogetherId);
    v.field("OrderId", OrderId);
    v.field("LotteryId", LotteryId);
    v.field("WareIssue", WareIssue);
    v.field("Money", Money);
    v.field("TotalBonus", TotalBonus);
    v.field("State", State);
    v.field("ConsumePoint", ConsumePoint);
    v.dateTime("Buytime", Buytime);
    v.field("JoinQuo", JoinQuo);
    v.field("Progress", Progress);
}

void OrderTogether::visitFields(rpc::FieldVisitor& v)
{
    v.field("ID", ID);
    v.field("BuyQuomodo", BuyQuomodo);
    v.field("IsAdvanced", IsAdvanced);
    v.field("WareId", WareId);
    v.field("WareIssue", WareIssue);
    v.field("LotteryId", LotteryId);
    v.field("Rule", Rule);
    v.field("Pass", Pass);
    v.dateTime("BuyTime", BuyTime);
    v.field("State", State);
    v.field("IsPrinted", IsPrinted);
    v.field("Shares", Shares);
    v.field("BuyedShare", BuyedShare);
    v.field("LeftShares", LeftShares);
    v.field("Progress", Progress);
    v.field("BailProgress", BailProgress);
    v.field("Money", Money);
    v.field("ShareMoney", shareMoney);
    v.field("InitiateBuyer", InitiateBuyer);
    v.field("CommisionPercent", CommisionPercent);
    v.field("IsBail", IsBail);
    v.field("BailBuyer", BailBuyer);
    v.field("BailShares", BailShares);
    v.field("BailMoney", BailMoney);
    v.field("Caption", Caption);
    v.field("Description", Description);
    v.field("IsUploaded", IsUploaded);
    v.field("UploadFilename", UploadFilename);
    v.field("IsTop", IsTop);
    v.field("Medal1", Medal1);
    v.field("Medal2", Medal2);
    v.field("TogetherCount", TogetherCount);
    // The one wire name in this record that begins with a small letter; it is the same as the
    // member name, unlike ShareMoney, which maps to shareMoney.
    v.field("together_multiple", together_multiple);
}

void UserAccount::visitFields(rpc::FieldVisitor& v)
{
    v.field("ACCOUNT_ID", ACCOUNT_ID);
    v.field("USER_ID", USER_ID);
    v.field("REAL_NAME", REAL_NAME);
    v.field("ACCOUNT_TYPE", ACCOUNT_TYPE);
    v.field("AMOUNT_FUND", AMOUNT_FUND);
    v.field("FROZEN_FUND", FROZEN_FUND);
    v.field("CAN_DRAW", CAN_DRAW);
    v.field("LATEST_CHANGE_TYPE", LATEST_CHANGE_TYPE);
    v.field("LATEST_CHANGE_MODE", LATEST_CHANGE_MODE);
    v.dateTime("LATEST_CHANGE_TIME", LATEST_CHANGE_TIME);
    v.field("LATEST_CHANGE_NUMBER", LATEST_CHANGE_NUMBER);
    v.field("LATEST_OPERATOR_ID", LATEST_OPERATOR_ID);
    v.field("MEMO", MEMO);
}
// ---- proxy

IClientService::~IClientService() = default;

// Keeps nothing of its own: the message, the channel and the two names that identify the service
// go to the rpc::Proxy base. The message has to outlive the proxy, because every call goes back to
// m_message.
ClientServiceProxy::ClientServiceProxy(rpc::Message* message, rpc::Channel* channel)
    : rpc::Proxy(message, channel, LibraryName, InterfaceName)
{ }

// Shows the pattern the other calls follow: open a scope on the message, name the operation, write
// the arguments, dispatch, then read the reply from that same message. Nothing may be read before
// dispatch(), since until then the message holds the request. aLoginId is assigned last, so if an
// exception ends the call earlier, the caller's variable keeps its old value.
std::unique_ptr<CommandResult> ClientServiceProxy::login(const LoginInfo* aLoginInfo, qint64& aLoginId)
{
    // Declared before anything else touches the message, so it stays alive until the function
    // returns. The return value is built before the scope is destroyed, so reading the reply is
    // still covered.
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("Login");
    m.writeObject("aLoginInfo", aLoginInfo);
    dispatch();
    // Result is read first and aLoginId second because the invoker writes them in that order.
    auto result = m.readObject<CommandResult>("Result");
    aLoginId = m.readInt64("aLoginId");
    return result;
}

std::unique_ptr<CommandResult>
ClientServiceProxy::personalBet(const BetUserInfo* aBetUserInfo, const BetWareInfo* aBetwareInfo,
                                const BetSchemeInfo* aBetSchemeInfo, qint32 aOrderOpenDepth,
                                const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCaSignInfo,
                                std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    // Drops the caller's previous voucher before anything can fail. An exception from a later line
    // then leaves the pointer null instead of holding the voucher of an earlier bet. Raw pointers
    // to the old voucher are invalid from here on.
    aBetVoucherInfo.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("PersonalBet");
    m.writeObject("aBetUserInfo", aBetUserInfo);
    // The spelling belongs to the operation: PersonalBet uses aBetwareInfo and aCaSignInfo,
    // TogetherInitiateBet uses aBetWareInfo and aCASignInfo. The matching invoker branches use the
    // same spellings, so making the two operations alike means editing both sides.
    m.writeObject("aBetwareInfo", aBetwareInfo);
    m.writeObject("aBetSchemeInfo", aBetSchemeInfo);
    m.writeInteger("aOrderOpenDepth", aOrderOpenDepth);
    m.writeObject("aBetAutoBuySettings", aBetAutoBuySettings);
    m.writeObject("aCaSignInfo", aCaSignInfo);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    aBetVoucherInfo = m.readObject<BetVoucherInfo>("aBetVoucherInfo");
    return result;
}

// Works like personalBet with one more settings record, but the parameter order differs:
// aOrderOpenDepth comes second, straight after the user, not after the scheme. Copying the write
// sequence from personalBet would put the arguments out of step with the reads in the invoker.
std::unique_ptr<CommandResult>
ClientServiceProxy::togetherInitiateBet(const BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth,
                                        const BetWareInfo* aBetWareInfo, const BetSchemeInfo* aBetSchemeInfo,
                                        const BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
                                        const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCASignInfo,
                                        std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    aBetVoucherInfo.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("TogetherInitiateBet");
    m.writeObject("aBetUserInfo", aBetUserInfo);
    m.writeInteger("aOrderOpenDepth", aOrderOpenDepth);
    m.writeObject("aBetWareInfo", aBetWareInfo);
    m.writeObject("aBetSchemeInfo", aBetSchemeInfo);
    m.writeObject("aBetTogetherInitiateSettings", aBetTogetherInitiateSettings);
    m.writeObject("aBetAutoBuySettings", aBetAutoBuySettings);
    m.writeObject("aCASignInfo", aCASignInfo);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    aBetVoucherInfo = m.readObject<BetVoucherInfo>("aBetVoucherInfo");
    return result;
}

// The two dates go through writeDateTime and are read with readDateTime on the other side. They
// are sent as given, so a start later than the end is left for the implementation to deal with.
// The old array is released first, as with the voucher in personalBet.
std::unique_ptr<CommandResult> ClientServiceProxy::getHistoryOrders(qint64 aLoginID, qint64 aLotteryID,
                                                                    DayCount aStartDate, DayCount aEndDate,
                                                                    qint32 aState, qint32 aType,
                                                                    std::unique_ptr<OrderHistoryArray>& aOrderHistorys)
{
    aOrderHistorys.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetHistoryOrders");
    m.writeInt64("aLoginID", aLoginID);
    m.writeInt64("aLotteryID", aLotteryID);
    m.writeDateTime("aStartDate", aStartDate);
    m.writeDateTime("aEndDate", aEndDate);
    m.writeInteger("aState", aState);
    m.writeInteger("aType", aType);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    aOrderHistorys = m.readObject<OrderHistoryArray>("aOrderHistorys");
    return result;
}

// There is no out parameter, so the CommandResult is the whole reply and can be returned straight
// from the read.
std::unique_ptr<CommandResult> ClientServiceProxy::userRegister(const RegisterVO* aRegisterVO)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("UserRegister");
    m.writeObject("aRegisterVO", aRegisterVO);
    dispatch();
    return m.readObject<CommandResult>("Result");
}

// aType is 64 bits wide here and uses writeInt64, whereas aType in getHistoryOrders is a qint32
// and uses writeInteger. The invoker reads each with the matching call, so a change of width has
// to be made on both sides together.
std::unique_ptr<CommandResult> ClientServiceProxy::getAccountDetails(qint64 aUserID, DayCount aStartDate,
                                                                     DayCount aEndDate, qint64 aType,
                                                                     std::unique_ptr<AccountChangeArray>& aChanges)
{
    aChanges.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetAccountDetails");
    m.writeInt64("aUserID", aUserID);
    m.writeDateTime("aStartDate", aStartDate);
    m.writeDateTime("aEndDate", aEndDate);
    m.writeInt64("aType", aType);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    aChanges = m.readObject<AccountChangeArray>("aChanges");
    return result;
}

// Sends no arguments and reads no result, but still dispatches and so waits on the same path as
// the other calls. Since there is no CommandResult, an exception is the only sign of failure the
// caller can get.
void ClientServiceProxy::submitWithDraw()
{
    rpc::MessageScope scope(*m_message);
    beginCall("SubmitWithDraw");
    dispatch();
}

std::unique_ptr<CommandResult> ClientServiceProxy::modifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                                  const QString& aNewPwd)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("ModifyPassword");
    m.writeInt64("aLoginId", aLoginId);
    m.writeString("aOriPwd", aOriPwd);
    m.writeString("aNewPwd", aNewPwd);
    dispatch();
    return m.readObject<CommandResult>("Result");
}

// The user id is sent beside the record, which has a UserId of its own. Nothing on this side makes
// the two equal, so the caller sets both.
std::unique_ptr<CommandResult> ClientServiceProxy::modifyUserInfo(qint64 aUserID, const UserVO* aUserVO)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("ModifyUserInfo");
    m.writeInt64("aUserID", aUserID);
    m.writeObject("aUserVO", aUserVO);
    dispatch();
    return m.readObject<CommandResult>("Result");
}

// Here "Result" names a plain string instead of a CommandResult. There is no error code to look
// at, so a failure shows up as an exception or in the string itself.
QString ClientServiceProxy::getWebLoginCookie(const QString& aValue)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetWebLoginCookie");
    m.writeString("aValue", aValue);
    dispatch();
    return m.readString("Result");
}

std::unique_ptr<CommandResult> ClientServiceProxy::getLoginVOAndUserVO(qint64 aLoginId,
                                                                       std::unique_ptr<LoginVO>& aLoginVO,
                                                                       std::unique_ptr<UserVO>& aUserVO)
{
    aLoginVO.reset();
    aUserVO.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetLoginVOAndUserVO");
    m.writeInt64("aLoginId", aLoginId);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    // Both records are read into locals and moved out only once both are there. If reading the
    // second one throws, the first is destroyed with its local and the caller is left with two
    // null pointers, not with a login that lacks its user. Assigning each straight away would lose
    // this.
    auto loginVO = m.readObject<LoginVO>("aLoginVO");
    auto userVO = m.readObject<UserVO>("aUserVO");
    aLoginVO = std::move(loginVO);
    aUserVO = std::move(userVO);
    return result;
}

// The out parameter is called TogetherList, without the leading "a" of the other parameters, and
// its wire name is the same.
std::unique_ptr<CommandResult> ClientServiceProxy::getTogetherList(qint64 aWareID, qint32 aSearchType,
                                                                   const QString& aNameOrID,
                                                                   std::unique_ptr<OrderTogetherArray>& TogetherList)
{
    TogetherList.reset();
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetTogetherList");
    m.writeInt64("aWareID", aWareID);
    m.writeInteger("aSearchType", aSearchType);
    m.writeString("aNameOrID", aNameOrID);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    TogetherList = m.readObject<OrderTogetherArray>("TogetherList");
    return result;
}

// aFileName works both ways: its value goes out with the request and is replaced by the name in
// the reply. The replacement comes after Result has been read, so if the dispatch or that read
// throws, the caller still has the name it passed in.
std::unique_ptr<CommandResult> ClientServiceProxy::uploadTickets(QByteArray aTicketsStream, QString& aFileName)
{
    rpc::MessageScope scope(*m_message);
    // The operation name is matched letter by letter in the invoker, which has this same spelling.
    // Changing it here alone would send the call to the invoker's unknown-operation exception.
    rpc::Message& m = beginCall("UpaloadTickets");
    m.writeBinary("aTicketsStream", aTicketsStream);
    m.writeString("aFileName", aFileName);
    dispatch();
    auto result = m.readObject<CommandResult>("Result");
    aFileName = m.readString("aFileName");
    return result;
}

std::unique_ptr<IClientService> createClientService(rpc::Message* message, rpc::Channel* channel)
{
    return std::make_unique<ClientServiceProxy>(message, channel);
}

// ---- invoker

void ClientServiceInvoker::invoke(rpc::Message& m)
{
    // Kept in a local for the comparisons below and for the error text. The comparison is exact
    // and case-sensitive, so "login" does not match "Login" and ends in the throw.
    const QByteArray op = m.operation();
    if (op == "Login") {
        auto aLoginInfo = m.readObject<LoginInfo>("aLoginInfo");
        // Comes after the last argument and before the implementation runs. If it throws, the
        // operation has not been started, so a new branch should keep this order.
        m.expectEnd();
        // The reply carries this value whatever the outcome, so an implementation that never
        // assigns it sends 0.
        qint64 aLoginId = 0;
        // The pointer is only lent: aLoginInfo owns the record and frees it at the end of the
        // branch. An implementation that needs the data later has to copy it. The records passed
        // in the other branches follow the same rule.
        auto result = m_impl.login(aLoginInfo.get(), aLoginId);
        // Request and reply share one message, so the arguments must have been read before this
        // point. If the implementation throws, this line is not reached and the exception leaves
        // invoke() with no reply begun.
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeInt64("aLoginId", aLoginId);
    } else if (op == "PersonalBet") {
        auto aBetUserInfo = m.readObject<BetUserInfo>("aBetUserInfo");
        auto aBetwareInfo = m.readObject<BetWareInfo>("aBetwareInfo");
        auto aBetSchemeInfo = m.readObject<BetSchemeInfo>("aBetSchemeInfo");
        const qint32 aOrderOpenDepth = m.readInteger("aOrderOpenDepth");
        auto aBetAutoBuySettings = m.readObject<BetAutoBuySettings>("aBetAutoBuySettings");
        auto aCaSignInfo = m.readObject<CASignInfo>("aCaSignInfo");
        m.expectEnd();
        // Starts out null and is written through get(), so when the implementation sets no
        // voucher, writeObject receives a null pointer.
        std::unique_ptr<BetVoucherInfo> aBetVoucherInfo;
        auto result = m_impl.personalBet(aBetUserInfo.get(), aBetwareInfo.get(), aBetSchemeInfo.get(), aOrderOpenDepth,
                                         aBetAutoBuySettings.get(), aCaSignInfo.get(), aBetVoucherInfo);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("aBetVoucherInfo", aBetVoucherInfo.get());
    } else if (op == "TogetherInitiateBet") {
        auto aBetUserInfo = m.readObject<BetUserInfo>("aBetUserInfo");
        // Read second because the proxy writes it second for this operation, unlike in
        // PersonalBet.
        const qint32 aOrderOpenDepth = m.readInteger("aOrderOpenDepth");
        auto aBetWareInfo = m.readObject<BetWareInfo>("aBetWareInfo");
        auto aBetSchemeInfo = m.readObject<BetSchemeInfo>("aBetSchemeInfo");
        auto aSettings = m.readObject<BetTogetherInitiateSettings>("aBetTogetherInitiateSettings");
        auto aBetAutoBuySettings = m.readObject<BetAutoBuySettings>("aBetAutoBuySettings");
        auto aCASignInfo = m.readObject<CASignInfo>("aCASignInfo");
        m.expectEnd();
        std::unique_ptr<BetVoucherInfo> aBetVoucherInfo;
        auto result = m_impl.togetherInitiateBet(aBetUserInfo.get(), aOrderOpenDepth, aBetWareInfo.get(),
                                                 aBetSchemeInfo.get(), aSettings.get(), aBetAutoBuySettings.get(),
                                                 aCASignInfo.get(), aBetVoucherInfo);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("aBetVoucherInfo", aBetVoucherInfo.get());
    } else if (op == "GetHistoryOrders") {
        const qint64 aLoginID = m.readInt64("aLoginID");
        const qint64 aLotteryID = m.readInt64("aLotteryID");
        const DayCount aStartDate = m.readDateTime("aStartDate");
        const DayCount aEndDate = m.readDateTime("aEndDate");
        const qint32 aState = m.readInteger("aState");
        const qint32 aType = m.readInteger("aType");
        m.expectEnd();
        std::unique_ptr<OrderHistoryArray> aOrderHistorys;
        auto result
            = m_impl.getHistoryOrders(aLoginID, aLotteryID, aStartDate, aEndDate, aState, aType, aOrderHistorys);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("aOrderHistorys", aOrderHistorys.get());
    } else if (op == "UserRegister") {
        auto aRegisterVO = m.readObject<RegisterVO>("aRegisterVO");
        m.expectEnd();
        auto result = m_impl.userRegister(aRegisterVO.get());
        m.initializeReply();
        m.writeObject("Result", result.get());
    } else if (op == "GetAccountDetails") {
        const qint64 aUserID = m.readInt64("aUserID");
        const DayCount aStartDate = m.readDateTime("aStartDate");
        const DayCount aEndDate = m.readDateTime("aEndDate");
        // Read as 64 bits to match writeInt64 in the proxy; the aType of GetHistoryOrders above is
        // read with readInteger.
        const qint64 aType = m.readInt64("aType");
        m.expectEnd();
        std::unique_ptr<AccountChangeArray> aChanges;
        auto result = m_impl.getAccountDetails(aUserID, aStartDate, aEndDate, aType, aChanges);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("aChanges", aChanges.get());
    } else if (op == "SubmitWithDraw") {
        // There are no arguments, so the end check comes first. The reply is started but gets no
        // values, which matches the proxy, where nothing is read after the dispatch.
        m.expectEnd();
        m_impl.submitWithDraw();
        m.initializeReply();
    } else if (op == "ModifyPassword") {
        const qint64 aLoginId = m.readInt64("aLoginId");
        const QString aOriPwd = m.readString("aOriPwd");
        const QString aNewPwd = m.readString("aNewPwd");
        m.expectEnd();
        auto result = m_impl.modifyPassword(aLoginId, aOriPwd, aNewPwd);
        m.initializeReply();
        m.writeObject("Result", result.get());
    } else if (op == "ModifyUserInfo") {
        const qint64 aUserID = m.readInt64("aUserID");
        auto aUserVO = m.readObject<UserVO>("aUserVO");
        m.expectEnd();
        auto result = m_impl.modifyUserInfo(aUserID, aUserVO.get());
        m.initializeReply();
        m.writeObject("Result", result.get());
    } else if (op == "GetWebLoginCookie") {
        const QString aValue = m.readString("aValue");
        m.expectEnd();
        const QString result = m_impl.getWebLoginCookie(aValue);
        m.initializeReply();
        m.writeString("Result", result);
    } else if (op == "GetLoginVOAndUserVO") {
        const qint64 aLoginId = m.readInt64("aLoginId");
        m.expectEnd();
        // The two records are independent: either may still be null after the call. They are
        // written in the order in which the proxy reads them, the login before the user.
        std::unique_ptr<LoginVO> aLoginVO;
        std::unique_ptr<UserVO> aUserVO;
        auto result = m_impl.getLoginVOAndUserVO(aLoginId, aLoginVO, aUserVO);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("aLoginVO", aLoginVO.get());
        m.writeObject("aUserVO", aUserVO.get());
    } else if (op == "GetTogetherList") {
        const qint64 aWareID = m.readInt64("aWareID");
        const qint32 aSearchType = m.readInteger("aSearchType");
        const QString aNameOrID = m.readString("aNameOrID");
        m.expectEnd();
        // The local begins with a small letter, but the reply has to use "TogetherList", the name
        // the proxy reads.
        std::unique_ptr<OrderTogetherArray> togetherList;
        auto result = m_impl.getTogetherList(aWareID, aSearchType, aNameOrID, togetherList);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeObject("TogetherList", togetherList.get());
    } else if (op == "UpaloadTickets") {
        // Up to 96 MiB: taken out of the message rather than copied, and handed on.
        QByteArray aTicketsStream = m.takeBinary("aTicketsStream");
        // Not const like the other string arguments, because it is passed by reference and written
        // back afterwards. If "a.txt" comes in and the implementation sets "b.txt", the caller
        // ends up with "b.txt"; if it changes nothing, "a.txt" goes back.
        QString aFileName = m.readString("aFileName");
        m.expectEnd();
        // Moving into the by-value parameter leaves no second reference to the buffer here, so the
        // implementation can really free the memory. The local must not be used for its contents
        // after this line.
        auto result = m_impl.uploadTickets(std::move(aTicketsStream), aFileName);
        m.initializeReply();
        m.writeObject("Result", result.get());
        m.writeString("aFileName", aFileName);
    } else {
        // An operation that no branch knows is refused before any argument is read. Both
        // placeholders are filled by one arg() call, so a percent sign in the first name is not
        // taken for a placeholder. Interface ClientService with operation Foo gives "Unknown
        // operation ClientService.Foo".
        throw rpc::Exception(QStringLiteral("Unknown operation %1.%2")
                                 .arg(QString::fromLatin1(m.interfaceName()), QString::fromLatin1(op)));
    }
}

// ---- registration

namespace {

// Ties the registrations to an object's lifetime: the constructor adds the classes and the proxy,
// the destructor takes them away again. A new record or array class needs an entry in both places.
struct Registration
{
    Registration()
    {
        rpc::registerClass<CommandResult>();
        rpc::registerClass<BetUserInfo>();
        rpc::registerClass<BetWareInfo>();
        rpc::registerClass<BetSchemeInfo>();
        rpc::registerClass<BetAutoBuySettings>();
        rpc::registerClass<CASignInfo>();
        rpc::registerClass<BetVoucherInfo>();
        rpc::registerClass<BetTogetherInitiateSettings>();
        rpc::registerClass<UserAccount>();
        rpc::registerClass<AccountChange>();
        rpc::registerClass<LoginVO>();
        rpc::registerClass<UserVO>();
        rpc::registerClass<LoginInfo>();
        rpc::registerClass<OrderHistory>();
        rpc::registerClass<OrderTogether>();
        rpc::registerClass<RegisterVO>();
        // This class belongs to rpc and not to this contract, but BetSchemeInfo and
        // BetTogetherInitiateSettings each hold one.
        rpc::registerClass<rpc::StringArray>();
        rpc::registerClass<AccountChangeArray>();
        rpc::registerClass<OrderHistoryArray>();
        rpc::registerClass<OrderTogetherArray>();
        // The proxy is registered under the interface's IID, the same constant the destructor uses
        // to remove it.
        rpc::registerProxyClass(IClientService::IID, QByteArrayLiteral("TClientService_Proxy"));
    }
    ~Registration()
    {
        // Registration goes by type but removal goes by name, so the compiler cannot notice a name
        // that is missing or misspelled here. The list holds the same twenty classes, in the same
        // order, as the constructor.
        for (const char* name :
             {"CommandResult",      "BetUserInfo",        "BetWareInfo",       "BetSchemeInfo",
              "BetAutoBuySettings", "CASignInfo",         "BetVoucherInfo",    "BetTogetherInitiateSettings",
              "UserAccount",        "AccountChange",      "LoginVO",           "UserVO",
              "LoginInfo",          "OrderHistory",       "OrderTogether",     "RegisterVO",
              "StringArray",        "AccountChangeArray", "OrderHistoryArray", "OrderTogetherArray"})
            rpc::unregisterClass(QByteArray(name));
        rpc::unregisterProxyClass(IClientService::IID);
    }
};

// Being at namespace scope, this object is constructed during static initialisation and destroyed
// at program exit. The rpc registration functions therefore have to be usable before main() begins
// and still be usable while static objects are being destroyed.
const Registration registration;

} // namespace

// Taking the address does no work and constructs nothing. What counts is the call from elsewhere:
// it refers to a symbol of this unit, so a linker that takes only needed object files from a
// static library keeps this one, and with it the registration object.
void ensureRegistered()
{
    (void)&registration;
}

} // namespace MainContract
