/*
 * Turns calls on the three service interfaces into messages and back. A proxy method writes its
 * parameters by name into the message, dispatches it and reads "Result" from that same message. An
 * invoker does the reverse: it picks a branch by operation name, reads the parameters, calls the
 * implementation and writes the reply. The two halves meet only through string literals and value
 * types, so an operation name, a parameter name, its type or its position must change on both
 * sides together. A static object registers the proxy class names at start-up and removes them at
 * exit.
 */
#include "MatchContract.h"

namespace MatchContract {

// These destructors are the only virtual functions of the interfaces that are not pure. Under the
// key-function rule of the Itanium C++ ABI, defining them out of line places each vtable in this
// translation unit.
IMatchService::~IMatchService() = default;
IManagerService::~IManagerService() = default;
IClientService::~IClientService() = default;

// ---- proxies

MatchServiceProxy::MatchServiceProxy(rpc::Message* message, rpc::Channel* channel)
    : rpc::Proxy(message, channel, LibraryName, InterfaceName)
{ }

// The parameter is sent as "LottoID", without the leading "a" that the other calls use.
// MatchServiceInvoker reads exactly that name.
QByteArray MatchServiceProxy::getCurrentMatch(qint32 lottoID)
{
    // The scope is a local, so it lasts until the method is left by return or by exception. The
    // result is read into the return value before the scope ends.
    rpc::MessageScope scope(*m_message);
    // m is the request up to dispatch and the reply after it, so parameters must be written before
    // that call and "Result" read after it.
    rpc::Message& m = beginCall("GetCurrentMatch");
    m.writeInteger("LottoID", lottoID);
    dispatch();
    return m.readBinary("Result");
}

QByteArray MatchServiceProxy::getCurrentSp(qint32 aLottoID)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetCurrentSp");
    m.writeInteger("aLottoID", aLottoID);
    dispatch();
    return m.readBinary("Result");
}

// The lottery number goes first and the issue key second, which is the order in which the invoker
// reads them.
QByteArray MatchServiceProxy::getMatch(qint32 aLottoID, const QString& aIssueKey)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetMatch");
    m.writeInteger("aLottoID", aLottoID);
    m.writeString("aIssueKey", aIssueKey);
    dispatch();
    return m.readBinary("Result");
}

DayCount MatchServiceProxy::getServerTime()
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetServerTime");
    dispatch();
    return m.readDateTime("Result");
}

// The lottery is identified by a string here and by a qint32 in the other calls. The invoker uses
// readString to match, so changing the type on one side alone breaks the pair.
QString MatchServiceProxy::getCurrentIssue(const QString& aLottoID)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetCurrentIssue");
    m.writeString("aLottoID", aLottoID);
    dispatch();
    return m.readString("Result");
}

// InterfaceName resolves to the constant inherited from the interface, so the same constructor
// text passes a different name in each proxy.
ManagerServiceProxy::ManagerServiceProxy(rpc::Message* message, rpc::Channel* channel)
    : rpc::Proxy(message, channel, LibraryName, InterfaceName)
{ }

// The date travels as text exactly as the caller gives it; no format is checked on either side of
// this contract.
QByteArray ManagerServiceProxy::getLog(const QString& aDate)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetLog");
    m.writeString("aDate", aDate);
    dispatch();
    return m.readBinary("Result");
}

ClientServiceProxy::ClientServiceProxy(rpc::Message* message, rpc::Channel* channel)
    : rpc::Proxy(message, channel, LibraryName, InterfaceName)
{ }

// Returns the server's integer unchanged; its meaning is left to the caller.
qint32 ClientServiceProxy::userLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                                     const QString& aAppVer)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("UserLogin");
    m.writeString("aSessionID", aSessionID);
    m.writeString("aUserName", aUserName);
    m.writeString("aAppName", aAppName);
    m.writeString("aAppVer", aAppVer);
    dispatch();
    return m.readInteger("Result");
}

QString ClientServiceProxy::getClientVer(qint32 aAppID)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetClientVer");
    m.writeInteger("aAppID", aAppID);
    dispatch();
    return m.readString("Result");
}

QByteArray ClientServiceProxy::getClientConfig(qint32 aAppID)
{
    rpc::MessageScope scope(*m_message);
    rpc::Message& m = beginCall("GetClientConfig");
    m.writeInteger("aAppID", aAppID);
    dispatch();
    return m.readBinary("Result");
}

// The caller owns the returned proxy and deletes it through the interface, which relies on the
// virtual destructor there.
std::unique_ptr<IMatchService> createMatchService(rpc::Message* message, rpc::Channel* channel)
{
    return std::make_unique<MatchServiceProxy>(message, channel);
}

std::unique_ptr<IClientService> createClientService(rpc::Message* message, rpc::Channel* channel)
{
    return std::make_unique<ClientServiceProxy>(message, channel);
}

// ---- invokers

namespace {

// Being noreturn, it can end a branch or guard without a return after it. For interface
// MatchService and operation Foo the text is "Unknown operation MatchService.Foo".
[[noreturn]] void unknownOperation(const rpc::Message& m)
{
    throw rpc::Exception(QStringLiteral("Unknown operation %1.%2")
                             .arg(QString::fromLatin1(m.interfaceName()), QString::fromLatin1(m.operation())));
}

} // namespace

// Operation names are compared exactly, including case, and a name that matches no branch ends in
// an exception.
void MatchServiceInvoker::invoke(rpc::Message& m)
{
    const QByteArray op = m.operation();
    if (op == "GetCurrentMatch") {
        const qint32 lottoId = m.readInteger("LottoID");
        // The end of the parameters is checked before the implementation runs, so a request that
        // fails here has had no effect on it.
        m.expectEnd();
        const QByteArray result = m_impl.getCurrentMatch(lottoId);
        // The reply is started only once the implementation has returned. If it throws, no reply
        // has been begun, and the parameters are already held in locals.
        m.initializeReply();
        m.writeBinary("Result", result);
    } else if (op == "GetCurrentSp") {
        const qint32 aLottoID = m.readInteger("aLottoID");
        m.expectEnd();
        const QByteArray result = m_impl.getCurrentSp(aLottoID);
        m.initializeReply();
        m.writeBinary("Result", result);
    } else if (op == "GetMatch") {
        const qint32 aLottoID = m.readInteger("aLottoID");
        const QString aIssueKey = m.readString("aIssueKey");
        m.expectEnd();
        const QByteArray result = m_impl.getMatch(aLottoID, aIssueKey);
        m.initializeReply();
        m.writeBinary("Result", result);
    } else if (op == "GetServerTime") {
        m.expectEnd();
        const DayCount result = m_impl.getServerTime();
        m.initializeReply();
        m.writeDateTime("Result", result);
    } else if (op == "GetCurrentIssue") {
        const QString aLottoID = m.readString("aLottoID");
        m.expectEnd();
        const QString result = m_impl.getCurrentIssue(aLottoID);
        m.initializeReply();
        m.writeString("Result", result);
    } else {
        unknownOperation(m);
    }
}

void ManagerServiceInvoker::invoke(rpc::Message& m)
{
    if (m.operation() != "GetLog")
        unknownOperation(m);
    const QString aDate = m.readString("aDate");
    m.expectEnd();
    const QByteArray result = m_impl.getLog(aDate);
    m.initializeReply();
    m.writeBinary("Result", result);
}

void ClientServiceInvoker::invoke(rpc::Message& m)
{
    const QByteArray op = m.operation();
    if (op == "UserLogin") {
        // Each parameter gets its own statement because C++ leaves the evaluation order of
        // function arguments open; reading them inside the userLogin call could take them out of
        // order.
        const QString aSessionID = m.readString("aSessionID");
        const QString aUserName = m.readString("aUserName");
        const QString aAppName = m.readString("aAppName");
        const QString aAppVer = m.readString("aAppVer");
        m.expectEnd();
        const qint32 result = m_impl.userLogin(aSessionID, aUserName, aAppName, aAppVer);
        m.initializeReply();
        m.writeInteger("Result", result);
    } else if (op == "GetClientVer") {
        const qint32 aAppID = m.readInteger("aAppID");
        m.expectEnd();
        const QString result = m_impl.getClientVer(aAppID);
        m.initializeReply();
        m.writeString("Result", result);
    } else if (op == "GetClientConfig") {
        const qint32 aAppID = m.readInteger("aAppID");
        m.expectEnd();
        const QByteArray result = m_impl.getClientConfig(aAppID);
        m.initializeReply();
        m.writeBinary("Result", result);
    } else {
        unknownOperation(m);
    }
}

// ---- registration

namespace {

// Ties the proxy registrations to the lifetime of one static object: entered during static
// initialisation, removed during static destruction.
struct Registration
{
    Registration()
    {
        rpc::registerProxyClass(IMatchService::IID, QByteArrayLiteral("TMatchService_Proxy"));
        rpc::registerProxyClass(IManagerService::IID, QByteArrayLiteral("TManagerService_Proxy"));
        rpc::registerProxyClass(IClientService::IID, QByteArrayLiteral("TClientService_Proxy"));
    }
    ~Registration()
    {
        rpc::unregisterProxyClass(IMatchService::IID);
        rpc::unregisterProxyClass(IManagerService::IID);
        rpc::unregisterProxyClass(IClientService::IID);
    }
};

const Registration registration;

} // namespace

// Does no work when run. A call to it from another file makes the linker take this object file out
// of a static library, and the constructor of registration comes along with it.
void ensureRegistered()
{
    (void)&registration;
}

} // namespace MatchContract
