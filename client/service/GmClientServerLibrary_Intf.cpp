/*
 * Carries a betting client's calls to its service as messages, and unpacks them again on the
 * receiving side. The data types list their members to a field visitor. The proxy writes an
 * operation name and arguments, dispatches, then reads the result and any output values from the
 * reply. The invoker mirrors this: it picks a branch by operation name, reads the arguments in the
 * order the proxy wrote them, calls the implementation and writes the reply. A static object
 * registers the types and the proxy at load time and removes them at exit. Names, value types and
 * order must therefore be changed on both sides together.
 */
#include "GmClientServerLibrary_Intf.h"

namespace GmClientServerLibrary {

// The visitor receives each member with its external name, in a fixed sequence. The other
// visitFields methods follow the same pattern, so a new member reaches the message only once it
// has a line here, and moving a line changes the order the visitor sees.
void CommandResult::visitFields(RoFieldVisitor& v)
{
    v.field("Result", Result);
    v.field("ErrorCode", ErrorCode);
    v.field("StrTag", StrTag);
}

void LoginInfo::visitFields(RoFieldVisitor& v)
{
    v.field("aUserName", aUserName);
    v.field("aPassword", aPassword);
    v.field("aCertId", aCertId);
    v.field("aCertData", aCertData);
}

void BetUserInfo::visitFields(RoFieldVisitor& v)
{
    v.field("UserID", UserID);
    v.field("LoginID", LoginID);
    v.field("UserName", UserName);
    v.field("CreatorId", CreatorId);
}

void BetWareInfo::visitFields(RoFieldVisitor& v)
{
    v.field("LotteryID", LotteryID);
    v.field("WareIssue", WareIssue);
    v.field("Rule", Rule);
}

// External names and member names are separate things: "Multiple" maps to multiple and
// "TicketCount" to ticketCount. Renaming a C++ member is harmless to the message as long as the
// quoted string stays the same.
void BetSchemeInfo::visitFields(RoFieldVisitor& v)
{
    v.field("BetSchemeForm", BetSchemeForm);
    // A nested object goes through object() instead of field(), and the m_ prefix of the member is
    // not part of the name given to the visitor.
    v.object("BetContents", m_BetContents);
    v.field("UploadFilename", UploadFilename);
    v.field("Multiple", multiple);
    v.field("OriginalOrderId", OriginalOrderId);
    v.field("Money", Money);
    v.field("GameNoList", GameNoList);
    v.field("PassMode", PassMode);
    v.field("TicketCount", ticketCount);
    v.field("PreEndMinutesByTicket", PreEndMinutesByTicket);
}

void BetAutoBuySettings::visitFields(RoFieldVisitor& v)
{
    v.field("ExpectIssues", ExpectIssues);
}

void CASignInfo::visitFields(RoFieldVisitor& v)
{
    v.field("SignedData", SignedData);
    v.field("OriginalData", OriginalData);
    v.field("CertData", CertData);
    v.field("CertId", CertId);
}

// Amounts pass through exactly as stored. Money is not worked out from Shares and ShareMoney here,
// nor BailMoney from BailShares, so whoever fills the object has to set every one of them.
void BetTogetherInitiateSettings::visitFields(RoFieldVisitor& v)
{
    v.field("Title", Title);
    v.field("Description", Description);
    v.field("Money", Money);
    v.field("Shares", Shares);
    v.field("ShareMoney", ShareMoney);
    v.field("IsBail", IsBail);
    v.field("BailShares", BailShares);
    v.field("BailMoney", BailMoney);
    v.field("CommisionPercent", CommisionPercent);
    v.field("IsAdvanced", IsAdvanced);
    v.field("IsCustomAdvancedDelayMinutes", IsCustomAdvancedDelayMinutes);
    v.field("CustomAdvancedDelayMinutes", CustomAdvancedDelayMinutes);
    v.field("InitiatorShares", InitiatorShares);
    v.field("InitiatorMoney", InitiatorMoney);
    // This is the one member here that is itself an object, so it takes the object() route like
    // BetContents in BetSchemeInfo.
    v.object("AllowJoinUserLoginNickName", m_AllowJoinUserLoginNickName);
    v.field("JoinPassword", JoinPassword);
}

// Filled by the service and returned through the output parameter of PersonalBet and
// TogetherInitiateBet. The quoted names are part of the message format, so their spelling has to
// stay equal to what the peer uses.
void BetVoucherInfo::visitFields(RoFieldVisitor& v)
{
    v.field("OrderId", OrderId);
    v.field("TogegherId", TogegherId);
    v.field("DecuctMoney", DecuctMoney);
    v.field("FreezeMoney", FreezeMoney);
}

void RegisterVO::visitFields(RoFieldVisitor& v)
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

// Returned together with a UserVO by GetLoginVOAndUserVO. It mixes three visitor calls, field,
// dateTime and object, and the choice per member decides how the value is handled, so keep the
// call when moving a line.
void LoginVO::visitFields(RoFieldVisitor& v)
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
    v.dateTime("LatestLoginTime", LatestLoginTime);
    v.field("LatestLoginMode", LatestLoginMode);
    v.field("LatestLoginIp", LatestLoginIp);
    // Goes through field, unlike LatestLoginTime and LatestOrderTime, which use dateTime.
    // Switching it would change the visitor call made for this name, so both ends would have to
    // switch together.
    v.field("LatestOnlineTime", LatestOnlineTime);
    v.dateTime("LatestOrderTime", LatestOrderTime);
    v.field("LoginNumber", LoginNumber);
    v.field("Memo", memo);
    v.field("EntityId", EntityId);
    v.object("CaLoginObject", m_CaLoginObject);
    v.field("LoginedID", LoginedID);
    v.field("IsCAUsered", IsCAUsered);
    v.field("CertStatus", CertStatus);
    v.field("IsCALogined", IsCALogined);
}

// Travels in both directions: ModifyUserInfo sends it as an argument and GetLoginVOAndUserVO
// returns it. A change to this list therefore affects requests as well as replies.
void UserVO::visitFields(RoFieldVisitor& v)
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

// The before and after values are carried as stored and not computed from AMOUNT. With FUND_BEFORE
// 100 and AMOUNT 20, nothing here would set FUND_AFTER; the sender supplies it.
void AccountChange::visitFields(RoFieldVisitor& v)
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

void OrderHistory::visitFields(RoFieldVisitor& v)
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

// LeftShares and Progress are sent as their own values and not derived on arrival. If Shares is
// 100 and BuyedShare is 40, the receiver sees 60 left only if the sender put 60 in LeftShares.
void OrderTogether::visitFields(RoFieldVisitor& v)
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
    v.field("ShareMoney", ShareMoney);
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
    v.field("together_multiple", together_multiple);
}

// Registered with the other types below, although none of the service operations takes or returns
// it directly.
void UserAccount::visitFields(RoFieldVisitor& v)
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

// The library and interface names are fixed here and handed to the base class, so callers supply
// only the message and the channel. Each call dereferences m_message, so the message has to be
// non-null and alive whenever a method is used.
TClientService_Proxy::TClientService_Proxy(RoMessage* message, RoTransportChannel* channel)
    : RoProxy(message, channel, LibraryName, InterfaceName)
{ }

// Shows the sequence the other calls repeat: open the scope, begin the call, write arguments,
// dispatch, read the reply. aLoginId is assigned only after the result has been read, so an
// exception before that leaves the caller's old value in place.
std::unique_ptr<CommandResult> TClientService_Proxy::Login(const LoginInfo* aLoginInfo, qint64& aLoginId)
{
    // Declared first so that it lives until the method returns, covering the request, the dispatch
    // and the reading of the reply. Its destructor also runs when one of those steps throws.
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("Login");
    m.WriteObject("aLoginInfo", aLoginInfo);
    dispatch();
    // The result comes before the output values because Invoke writes them in that order. The same
    // m that held the request now supplies the reply, so nothing may be read from it before
    // dispatch().
    auto result = m.ReadObject<CommandResult>("Result");
    aLoginId = m.ReadInt64("aLoginId");
    return result;
}

std::unique_ptr<CommandResult>
TClientService_Proxy::PersonalBet(const BetUserInfo* aBetUserInfo, const BetWareInfo* aBetwareInfo,
                                  const BetSchemeInfo* aBetSchemeInfo, qint32 aOrderOpenDepth,
                                  const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCaSignInfo,
                                  std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    // Cleared before anything can throw, so a failed call leaves the caller with null instead of a
    // voucher from an earlier bet.
    aBetVoucherInfo.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("PersonalBet");
    m.WriteObject("aBetUserInfo", aBetUserInfo);
    // Spelled aBetwareInfo here but aBetWareInfo in TogetherInitiateBet, and aCaSignInfo likewise
    // differs from aCASignInfo there. Invoke uses the matching spelling in each branch, so copying
    // lines between the two calls would mix up the names.
    m.WriteObject("aBetwareInfo", aBetwareInfo);
    m.WriteObject("aBetSchemeInfo", aBetSchemeInfo);
    m.WriteInteger("aOrderOpenDepth", aOrderOpenDepth);
    m.WriteObject("aBetAutoBuySettings", aBetAutoBuySettings);
    m.WriteObject("aCaSignInfo", aCaSignInfo);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    aBetVoucherInfo = m.ReadObject<BetVoucherInfo>("aBetVoucherInfo");
    return result;
}

// Differs from PersonalBet in more than the extra settings object: aOrderOpenDepth is written
// second here, straight after the user, while PersonalBet writes it fourth. Invoke reads it at the
// matching place in each branch.
std::unique_ptr<CommandResult>
TClientService_Proxy::TogetherInitiateBet(const BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth,
                                          const BetWareInfo* aBetWareInfo, const BetSchemeInfo* aBetSchemeInfo,
                                          const BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
                                          const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCASignInfo,
                                          std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    aBetVoucherInfo.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("TogetherInitiateBet");
    m.WriteObject("aBetUserInfo", aBetUserInfo);
    m.WriteInteger("aOrderOpenDepth", aOrderOpenDepth);
    m.WriteObject("aBetWareInfo", aBetWareInfo);
    m.WriteObject("aBetSchemeInfo", aBetSchemeInfo);
    m.WriteObject("aBetTogetherInitiateSettings", aBetTogetherInitiateSettings);
    m.WriteObject("aBetAutoBuySettings", aBetAutoBuySettings);
    m.WriteObject("aCASignInfo", aCASignInfo);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    aBetVoucherInfo = m.ReadObject<BetVoucherInfo>("aBetVoucherInfo");
    return result;
}

// The two dates are written with WriteDateTime and the last two filters as 32-bit integers.
// GetAccountDetails sends its aType as a 64-bit value instead, so the write call has to follow the
// signature of each method.
std::unique_ptr<CommandResult>
TClientService_Proxy::GetHistoryOrders(qint64 aLoginID, qint64 aLotteryID, DayCount aStartDate, DayCount aEndDate,
                                       qint32 aState, qint32 aType, std::unique_ptr<OrderHistoryArray>& aOrderHistorys)
{
    // Drops any earlier list first, so the caller cannot mistake old orders for the answer when
    // the call throws.
    aOrderHistorys.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetHistoryOrders");
    m.WriteInt64("aLoginID", aLoginID);
    m.WriteInt64("aLotteryID", aLotteryID);
    m.WriteDateTime("aStartDate", aStartDate);
    m.WriteDateTime("aEndDate", aEndDate);
    m.WriteInteger("aState", aState);
    m.WriteInteger("aType", aType);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    aOrderHistorys = m.ReadObject<OrderHistoryArray>("aOrderHistorys");
    return result;
}

std::unique_ptr<CommandResult> TClientService_Proxy::UserRegister(const RegisterVO* aRegisterVO)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("UserRegister");
    m.WriteObject("aRegisterVO", aRegisterVO);
    dispatch();
    // The reply is read while the scope is still open, since a return value is built before local
    // objects are destroyed.
    return m.ReadObject<CommandResult>("Result");
}

std::unique_ptr<CommandResult> TClientService_Proxy::GetAccountDetails(qint64 aUserID, DayCount aStartDate,
                                                                       DayCount aEndDate, qint64 aType,
                                                                       std::unique_ptr<AccountChangeArray>& aChanges)
{
    aChanges.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetAccountDetails");
    m.WriteInt64("aUserID", aUserID);
    m.WriteDateTime("aStartDate", aStartDate);
    m.WriteDateTime("aEndDate", aEndDate);
    // Written as Int64 to match the qint64 parameter, and read back with ReadInt64 in Invoke.
    // Narrowing one side alone would make the two disagree on the value's type.
    m.WriteInt64("aType", aType);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    aChanges = m.ReadObject<AccountChangeArray>("aChanges");
    return result;
}

// Sends only the operation name. There are no arguments and no result, so the reference returned
// by beginCall is not kept, and the caller learns of a failure only through an exception.
void TClientService_Proxy::SubmitWithDraw()
{
    RoMessageScope scope(*m_message);
    beginCall("SubmitWithDraw");
    dispatch();
}

std::unique_ptr<CommandResult> TClientService_Proxy::ModifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                                    const QString& aNewPwd)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("ModifyPassword");
    m.WriteInt64("aLoginId", aLoginId);
    m.WriteString("aOriPwd", aOriPwd);
    m.WriteString("aNewPwd", aNewPwd);
    dispatch();
    return m.ReadObject<CommandResult>("Result");
}

std::unique_ptr<CommandResult> TClientService_Proxy::ModifyUserInfo(qint64 aUserID, const UserVO* aUserVO)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("ModifyUserInfo");
    m.WriteInt64("aUserID", aUserID);
    m.WriteObject("aUserVO", aUserVO);
    dispatch();
    return m.ReadObject<CommandResult>("Result");
}

// Returns a plain string with no CommandResult around it, so there is no separate error code for
// the caller to check.
QString TClientService_Proxy::GetWebLoginCookie(const QString& aValue)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetWebLoginCookie");
    m.WriteString("aValue", aValue);
    dispatch();
    return m.ReadString("Result");
}

std::unique_ptr<CommandResult> TClientService_Proxy::GetLoginVOAndUserVO(qint64 aLoginId,
                                                                         std::unique_ptr<LoginVO>& aLoginVO,
                                                                         std::unique_ptr<UserVO>& aUserVO)
{
    // Both outputs are cleared up front, so after a failure neither one holds data from a previous
    // login.
    aLoginVO.reset();
    aUserVO.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetLoginVOAndUserVO");
    m.WriteInt64("aLoginId", aLoginId);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    // Both objects are read into locals before either output is assigned. If reading the second
    // one throws, the caller still sees two nulls and not a login without its user.
    auto loginVO = m.ReadObject<LoginVO>("aLoginVO");
    auto userVO = m.ReadObject<UserVO>("aUserVO");
    aLoginVO = std::move(loginVO);
    aUserVO = std::move(userVO);
    return result;
}

std::unique_ptr<CommandResult> TClientService_Proxy::GetTogetherList(qint64 aWareID, qint32 aSearchType,
                                                                     const QString& aNameOrID,
                                                                     std::unique_ptr<OrderTogetherArray>& TogetherList)
{
    TogetherList.reset();
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetTogetherList");
    m.WriteInt64("aWareID", aWareID);
    m.WriteInteger("aSearchType", aSearchType);
    m.WriteString("aNameOrID", aNameOrID);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    TogetherList = m.ReadObject<OrderTogetherArray>("TogetherList");
    return result;
}

// aFileName works in both directions: its current value is sent along with the data, then replaced
// by the name in the reply. If the call throws before that last read, the caller's name is
// unchanged.
std::unique_ptr<CommandResult> TClientService_Proxy::UpaloadTickets(const QByteArray& aTicketsStream,
                                                                    QString& aFileName)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("UpaloadTickets");
    m.WriteBinary("aTicketsStream", aTicketsStream);
    m.WriteString("aFileName", aFileName);
    dispatch();
    auto result = m.ReadObject<CommandResult>("Result");
    aFileName = m.ReadString("aFileName");
    return result;
}

// The caller owns the returned proxy and sees it only through the interface. The message and
// channel are passed on as raw pointers.
std::unique_ptr<IClientService> CoClientService(RoMessage* message, RoTransportChannel* channel)
{
    return std::make_unique<TClientService_Proxy>(message, channel);
}

// ---- invoker

void TClientService_Invoker::Invoke(RoMessage& m)
{
    // Held as a local copy because m is reused for the reply and the name is also needed for the
    // error text at the end. The comparisons are exact and case-sensitive, so "login" would not
    // match "Login".
    const QByteArray op = m.operation();
    if (op == "Login") {
        auto aLoginInfo = m.ReadObject<LoginInfo>("aLoginInfo");
        // Placed after the last argument is read and before the implementation runs, so a mismatch
        // in the arguments is dealt with before the call has any effect. Each branch keeps this
        // position.
        m.ExpectEnd();
        // Starts at zero so that a defined value goes into the reply even when the implementation
        // does not set it.
        qint64 aLoginId = 0;
        auto result = m_impl.Login(aLoginInfo.get(), aLoginId);
        // Comes after the arguments are in locals and the implementation has returned, because the
        // reply is built in the same message. If the implementation throws, this line is not
        // reached and no reply is started here.
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteInt64("aLoginId", aLoginId);
    } else if (op == "PersonalBet") {
        auto aBetUserInfo = m.ReadObject<BetUserInfo>("aBetUserInfo");
        auto aBetwareInfo = m.ReadObject<BetWareInfo>("aBetwareInfo");
        auto aBetSchemeInfo = m.ReadObject<BetSchemeInfo>("aBetSchemeInfo");
        // Read fourth, exactly where PersonalBet writes it. The reads run as separate statements,
        // which fixes their order; placed inside the call's argument list, they could be evaluated
        // in a different order.
        const qint32 aOrderOpenDepth = m.ReadInteger("aOrderOpenDepth");
        auto aBetAutoBuySettings = m.ReadObject<BetAutoBuySettings>("aBetAutoBuySettings");
        auto aCaSignInfo = m.ReadObject<CASignInfo>("aCaSignInfo");
        m.ExpectEnd();
        // Begins as null and is filled by the implementation. If it stays unset, WriteObject below
        // receives a null pointer. The unique_ptr frees the voucher at the end of the branch,
        // after it has been written.
        std::unique_ptr<BetVoucherInfo> aBetVoucherInfo;
        auto result = m_impl.PersonalBet(aBetUserInfo.get(), aBetwareInfo.get(), aBetSchemeInfo.get(), aOrderOpenDepth,
                                         aBetAutoBuySettings.get(), aCaSignInfo.get(), aBetVoucherInfo);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("aBetVoucherInfo", aBetVoucherInfo.get());
    } else if (op == "TogetherInitiateBet") {
        auto aBetUserInfo = m.ReadObject<BetUserInfo>("aBetUserInfo");
        const qint32 aOrderOpenDepth = m.ReadInteger("aOrderOpenDepth");
        auto aBetWareInfo = m.ReadObject<BetWareInfo>("aBetWareInfo");
        auto aBetSchemeInfo = m.ReadObject<BetSchemeInfo>("aBetSchemeInfo");
        // Only the local name is shortened; the quoted name remains the one the proxy writes.
        auto aSettings = m.ReadObject<BetTogetherInitiateSettings>("aBetTogetherInitiateSettings");
        auto aBetAutoBuySettings = m.ReadObject<BetAutoBuySettings>("aBetAutoBuySettings");
        auto aCASignInfo = m.ReadObject<CASignInfo>("aCASignInfo");
        m.ExpectEnd();
        std::unique_ptr<BetVoucherInfo> aBetVoucherInfo;
        auto result = m_impl.TogetherInitiateBet(aBetUserInfo.get(), aOrderOpenDepth, aBetWareInfo.get(),
                                                 aBetSchemeInfo.get(), aSettings.get(), aBetAutoBuySettings.get(),
                                                 aCASignInfo.get(), aBetVoucherInfo);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("aBetVoucherInfo", aBetVoucherInfo.get());
    } else if (op == "GetHistoryOrders") {
        const qint64 aLoginID = m.ReadInt64("aLoginID");
        const qint64 aLotteryID = m.ReadInt64("aLotteryID");
        const DayCount aStartDate = m.ReadDateTime("aStartDate");
        const DayCount aEndDate = m.ReadDateTime("aEndDate");
        const qint32 aState = m.ReadInteger("aState");
        const qint32 aType = m.ReadInteger("aType");
        m.ExpectEnd();
        std::unique_ptr<OrderHistoryArray> aOrderHistorys;
        auto result
            = m_impl.GetHistoryOrders(aLoginID, aLotteryID, aStartDate, aEndDate, aState, aType, aOrderHistorys);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("aOrderHistorys", aOrderHistorys.get());
    } else if (op == "UserRegister") {
        auto aRegisterVO = m.ReadObject<RegisterVO>("aRegisterVO");
        m.ExpectEnd();
        auto result = m_impl.UserRegister(aRegisterVO.get());
        m.InitializeReply();
        m.WriteObject("Result", result.get());
    } else if (op == "GetAccountDetails") {
        const qint64 aUserID = m.ReadInt64("aUserID");
        const DayCount aStartDate = m.ReadDateTime("aStartDate");
        const DayCount aEndDate = m.ReadDateTime("aEndDate");
        const qint64 aType = m.ReadInt64("aType");
        m.ExpectEnd();
        std::unique_ptr<AccountChangeArray> aChanges;
        auto result = m_impl.GetAccountDetails(aUserID, aStartDate, aEndDate, aType, aChanges);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("aChanges", aChanges.get());
    } else if (op == "SubmitWithDraw") {
        // There is nothing to read, but the end check still runs, and the reply is still
        // initialised although no values go into it.
        m.ExpectEnd();
        m_impl.SubmitWithDraw();
        m.InitializeReply();
    } else if (op == "ModifyPassword") {
        const qint64 aLoginId = m.ReadInt64("aLoginId");
        const QString aOriPwd = m.ReadString("aOriPwd");
        const QString aNewPwd = m.ReadString("aNewPwd");
        m.ExpectEnd();
        auto result = m_impl.ModifyPassword(aLoginId, aOriPwd, aNewPwd);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
    } else if (op == "ModifyUserInfo") {
        const qint64 aUserID = m.ReadInt64("aUserID");
        auto aUserVO = m.ReadObject<UserVO>("aUserVO");
        m.ExpectEnd();
        auto result = m_impl.ModifyUserInfo(aUserID, aUserVO.get());
        m.InitializeReply();
        m.WriteObject("Result", result.get());
    } else if (op == "GetWebLoginCookie") {
        const QString aValue = m.ReadString("aValue");
        m.ExpectEnd();
        const QString result = m_impl.GetWebLoginCookie(aValue);
        m.InitializeReply();
        m.WriteString("Result", result);
    } else if (op == "GetLoginVOAndUserVO") {
        const qint64 aLoginId = m.ReadInt64("aLoginId");
        m.ExpectEnd();
        // Both locals own what the implementation returns, and are written after the result in the
        // order the proxy reads them: login first, then user.
        std::unique_ptr<LoginVO> aLoginVO;
        std::unique_ptr<UserVO> aUserVO;
        auto result = m_impl.GetLoginVOAndUserVO(aLoginId, aLoginVO, aUserVO);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("aLoginVO", aLoginVO.get());
        m.WriteObject("aUserVO", aUserVO.get());
    } else if (op == "GetTogetherList") {
        const qint64 aWareID = m.ReadInt64("aWareID");
        const qint32 aSearchType = m.ReadInteger("aSearchType");
        const QString aNameOrID = m.ReadString("aNameOrID");
        m.ExpectEnd();
        std::unique_ptr<OrderTogetherArray> togetherList;
        auto result = m_impl.GetTogetherList(aWareID, aSearchType, aNameOrID, togetherList);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteObject("TogetherList", togetherList.get());
    } else if (op == "UpaloadTickets") {
        const QByteArray aTicketsStream = m.ReadBinary("aTicketsStream");
        // Not const, because the implementation receives it by reference and may replace it. Left
        // untouched, the name the client sent goes back unchanged: "a.txt" in, "a.txt" out.
        QString aFileName = m.ReadString("aFileName");
        m.ExpectEnd();
        auto result = m_impl.UpaloadTickets(aTicketsStream, aFileName);
        m.InitializeReply();
        m.WriteObject("Result", result.get());
        m.WriteString("aFileName", aFileName);
    } else {
        // Reached when no branch matches, before any argument is read or the implementation is
        // called. The two-argument form of arg() fills both places in one pass, so a percent sign
        // in the interface name is not taken for a placeholder. For operation "Foo" the text ends
        // in ".Foo".
        throw RoException(QStringLiteral("Unknown operation %1.%2")
                              .arg(QString::fromLatin1(m.interfaceName()), QString::fromLatin1(op)));
    }
}

// ---- registration

namespace {

// Ties registration to an object's lifetime: the constructor adds the classes and the proxy, and
// the destructor takes the same set out again.
struct Registration
{
    Registration()
    {
        // The data types and array types used in the calls are listed by hand. A new type needs a
        // line here and its name in the destructor's list, or the two will no longer cover the
        // same set.
        ro::registerClass<CommandResult>();
        ro::registerClass<BetUserInfo>();
        ro::registerClass<BetWareInfo>();
        ro::registerClass<BetSchemeInfo>();
        ro::registerClass<BetAutoBuySettings>();
        ro::registerClass<CASignInfo>();
        ro::registerClass<BetVoucherInfo>();
        ro::registerClass<BetTogetherInitiateSettings>();
        ro::registerClass<UserAccount>();
        ro::registerClass<AccountChange>();
        ro::registerClass<LoginVO>();
        ro::registerClass<UserVO>();
        ro::registerClass<LoginInfo>();
        ro::registerClass<OrderHistory>();
        ro::registerClass<OrderTogether>();
        ro::registerClass<RegisterVO>();
        ro::registerClass<StringArray>();
        ro::registerClass<AccountChangeArray>();
        ro::registerClass<OrderHistoryArray>();
        ro::registerClass<OrderTogetherArray>();
        // Links the interface identifier to the proxy by class name, given as text, so renaming
        // the proxy class means changing this string as well.
        ro::registerProxyClass(IClientService::IID, QByteArrayLiteral("TClientService_Proxy"));
    }
    ~Registration()
    {
        // Removal goes by text name while registration goes by C++ type, so the compiler does not
        // notice when a renamed class leaves its old name in this list.
        for (const char* name :
             {"CommandResult",      "BetUserInfo",        "BetWareInfo",       "BetSchemeInfo",
              "BetAutoBuySettings", "CASignInfo",         "BetVoucherInfo",    "BetTogetherInitiateSettings",
              "UserAccount",        "AccountChange",      "LoginVO",           "UserVO",
              "LoginInfo",          "OrderHistory",       "OrderTogether",     "RegisterVO",
              "StringArray",        "AccountChangeArray", "OrderHistoryArray", "OrderTogetherArray"})
            ro::unregisterClass(QByteArray(name));
        ro::unregisterProxyClass(IClientService::IID);
    }
};

// Constructed during static initialisation and destroyed at program exit, so the registries behind
// the ro functions have to be usable at both moments. Being const at namespace scope, it is
// private to this source file.
const Registration registration;

} // namespace

// Does no work when run; registration happens in the static object's constructor. A reference to
// this function from elsewhere makes the linker keep this object file when it sits in a static
// library, and with it the registration object.
void ensureRegistered()
{
    (void)&registration;
}

} // namespace GmClientServerLibrary
