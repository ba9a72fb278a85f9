/*
 * Carries the three service interfaces over the wire in both directions. A proxy method opens a
 * call on the shared message, writes its arguments by name, dispatches, and reads the answer from
 * the same message under the name "Result". The matching invoker reads those arguments, calls the
 * implementation and writes "Result" back. Operation names, argument names, types and order are
 * written out on both sides, so a change to one side has to be made in the other too. A static
 * object registers the proxy class names by interface id while the program is loaded.
 */
#include "GladmereClientLibrary_Intf.h"

namespace GladmereClientLibrary {

IMatchService::~IMatchService() = default;
IManagerService::~IManagerService() = default;
IClientService::~IClientService() = default;

// ---- proxies

TMatchService_Proxy::TMatchService_Proxy(RoMessage* message, RoTransportChannel* channel)
    : RoProxy(message, channel, LibraryName, InterfaceName)
{ }

// The text "GetCurrentMatch" picks the branch in TMatchService_Invoker::Invoke, so renaming the
// operation here alone would end in unknownOperation there.
QByteArray TMatchService_Proxy::GetCurrentMatch(qint32 lottoID)
{
    // The scope is opened before beginCall and closes only after the result has been read, because
    // request and reply both use this one message.
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetCurrentMatch");
    // This argument is called "LottoID" on the wire, while the other match calls use "aLottoID";
    // the invoker reads exactly this spelling.
    m.WriteInteger("LottoID", lottoID);
    dispatch();
    return m.ReadBinary("Result");
}

QByteArray TMatchService_Proxy::GetCurrentSp(qint32 aLottoID)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetCurrentSp");
    m.WriteInteger("aLottoID", aLottoID);
    dispatch();
    return m.ReadBinary("Result");
}

QByteArray TMatchService_Proxy::GetMatch(qint32 aLottoID, const QString& aIssueKey)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetMatch");
    m.WriteInteger("aLottoID", aLottoID);
    // Arguments go out in the order in which the invoker reads them: the lottery id first, then
    // the issue key.
    m.WriteString("aIssueKey", aIssueKey);
    dispatch();
    return m.ReadBinary("Result");
}

DayCount TMatchService_Proxy::GetServerTime()
{
    RoMessageScope scope(*m_message);
    // No arguments are written, and the invoker accordingly calls ExpectEnd before it reads
    // anything.
    RoMessage& m = beginCall("GetServerTime");
    dispatch();
    return m.ReadDateTime("Result");
}

QString TMatchService_Proxy::GetCurrentIssue(const QString& aLottoID)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetCurrentIssue");
    // Unlike in the other match calls the lottery id is a string here, so the invoker has to read
    // it with ReadString.
    m.WriteString("aLottoID", aLottoID);
    dispatch();
    return m.ReadString("Result");
}

TManagerService_Proxy::TManagerService_Proxy(RoMessage* message, RoTransportChannel* channel)
    : RoProxy(message, channel, LibraryName, InterfaceName)
{ }

QByteArray TManagerService_Proxy::GetLog(const QString& aDate)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetLog");
    m.WriteString("aDate", aDate);
    dispatch();
    return m.ReadBinary("Result");
}

TClientService_Proxy::TClientService_Proxy(RoMessage* message, RoTransportChannel* channel)
    : RoProxy(message, channel, LibraryName, InterfaceName)
{ }

// The four strings are alike in type, so swapping two of them at a call site compiles without
// complaint; only the names written below keep them apart.
qint32 TClientService_Proxy::UserLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                                       const QString& aAppVer)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("UserLogin");
    m.WriteString("aSessionID", aSessionID);
    m.WriteString("aUserName", aUserName);
    m.WriteString("aAppName", aAppName);
    m.WriteString("aAppVer", aAppVer);
    dispatch();
    return m.ReadInteger("Result");
}

QString TClientService_Proxy::GetClientVer(qint32 aAppID)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetClientVer");
    m.WriteInteger("aAppID", aAppID);
    dispatch();
    return m.ReadString("Result");
}

QByteArray TClientService_Proxy::GetClientConfig(qint32 aAppID)
{
    RoMessageScope scope(*m_message);
    RoMessage& m = beginCall("GetClientConfig");
    m.WriteInteger("aAppID", aAppID);
    dispatch();
    return m.ReadBinary("Result");
}

// The proxy is built on the caller's raw pointers and leaves their ownership with the caller, so
// message and channel have to outlive the returned object.
std::unique_ptr<IMatchService> CoMatchService(RoMessage* message, RoTransportChannel* channel)
{
    return std::make_unique<TMatchService_Proxy>(message, channel);
}

std::unique_ptr<IClientService> CoClientService(RoMessage* message, RoTransportChannel* channel)
{
    return std::make_unique<TClientService_Proxy>(message, channel);
}

// ---- invokers

namespace {

// Marked noreturn because callers rely on it: TManagerService_Invoker::Invoke goes straight on to
// read the GetLog arguments after its check.
[[noreturn]] void unknownOperation(const RoMessage& m)
{
    throw RoException(QStringLiteral("Unknown operation %1.%2")
                          .arg(QString::fromLatin1(m.interfaceName()), QString::fromLatin1(m.operation())));
}

} // namespace

// Each branch keeps one order: read the arguments, check the end of the request, call the
// implementation, start the reply, write the result. The same message holds request and reply, so
// the arguments are copied into locals before InitializeReply.
void TMatchService_Invoker::Invoke(RoMessage& m)
{
    const QByteArray op = m.operation();
    if (op == "GetCurrentMatch") {
        const qint32 lottoId = m.ReadInteger("LottoID");
        // A request with arguments left over is checked for here, before the implementation runs,
        // so a mismatch between the two sides has no effect on the service.
        m.ExpectEnd();
        const QByteArray result = m_impl.GetCurrentMatch(lottoId);
        // The reply is started only once the result exists; if the implementation throws, no reply
        // has been begun.
        m.InitializeReply();
        m.WriteBinary("Result", result);
    } else if (op == "GetCurrentSp") {
        const qint32 aLottoID = m.ReadInteger("aLottoID");
        m.ExpectEnd();
        const QByteArray result = m_impl.GetCurrentSp(aLottoID);
        m.InitializeReply();
        m.WriteBinary("Result", result);
    } else if (op == "GetMatch") {
        const qint32 aLottoID = m.ReadInteger("aLottoID");
        const QString aIssueKey = m.ReadString("aIssueKey");
        m.ExpectEnd();
        const QByteArray result = m_impl.GetMatch(aLottoID, aIssueKey);
        m.InitializeReply();
        m.WriteBinary("Result", result);
    } else if (op == "GetServerTime") {
        m.ExpectEnd();
        const DayCount result = m_impl.GetServerTime();
        m.InitializeReply();
        m.WriteDateTime("Result", result);
    } else if (op == "GetCurrentIssue") {
        const QString aLottoID = m.ReadString("aLottoID");
        m.ExpectEnd();
        const QString result = m_impl.GetCurrentIssue(aLottoID);
        m.InitializeReply();
        m.WriteString("Result", result);
    } else {
        unknownOperation(m);
    }
}

void TManagerService_Invoker::Invoke(RoMessage& m)
{
    // There is a single operation, so a guard takes the place of the chain of comparisons;
    // unknownOperation does not return.
    if (m.operation() != "GetLog")
        unknownOperation(m);
    const QString aDate = m.ReadString("aDate");
    m.ExpectEnd();
    const QByteArray result = m_impl.GetLog(aDate);
    m.InitializeReply();
    m.WriteBinary("Result", result);
}

void TClientService_Invoker::Invoke(RoMessage& m)
{
    const QByteArray op = m.operation();
    if (op == "UserLogin") {
        // The reads follow the order of the writes in TClientService_Proxy::UserLogin.
        const QString aSessionID = m.ReadString("aSessionID");
        const QString aUserName = m.ReadString("aUserName");
        const QString aAppName = m.ReadString("aAppName");
        const QString aAppVer = m.ReadString("aAppVer");
        m.ExpectEnd();
        const qint32 result = m_impl.UserLogin(aSessionID, aUserName, aAppName, aAppVer);
        m.InitializeReply();
        m.WriteInteger("Result", result);
    } else if (op == "GetClientVer") {
        const qint32 aAppID = m.ReadInteger("aAppID");
        m.ExpectEnd();
        const QString result = m_impl.GetClientVer(aAppID);
        m.InitializeReply();
        m.WriteString("Result", result);
    } else if (op == "GetClientConfig") {
        const qint32 aAppID = m.ReadInteger("aAppID");
        m.ExpectEnd();
        const QByteArray result = m_impl.GetClientConfig(aAppID);
        m.InitializeReply();
        m.WriteBinary("Result", result);
    } else {
        unknownOperation(m);
    }
}

// ---- registration

namespace {

// Ties the registration to the lifetime of one static object: the constructor enters the three
// proxy classes, the destructor removes the same three. A new interface needs a line in both.
struct Registration
{
    Registration()
    {
        ro::registerProxyClass(IMatchService::IID, QByteArrayLiteral("TMatchService_Proxy"));
        ro::registerProxyClass(IManagerService::IID, QByteArrayLiteral("TManagerService_Proxy"));
        ro::registerProxyClass(IClientService::IID, QByteArrayLiteral("TClientService_Proxy"));
    }
    ~Registration()
    {
        ro::unregisterProxyClass(IMatchService::IID);
        ro::unregisterProxyClass(IManagerService::IID);
        ro::unregisterProxyClass(IClientService::IID);
    }
};

const Registration registration;

} // namespace

// The body has no effect of its own. Calling it makes the linker keep this object file when it
// sits in a static library, and with it the static object above whose constructor does the
// registering.
void ensureRegistered()
{
    (void)&registration;
}

} // namespace GladmereClientLibrary
