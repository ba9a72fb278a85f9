/*
 * Declares a remote contract of three interfaces, each with a client half and a server half.
 * Callers hold an interface whose proxy forwards over a message and channel, while on the server
 * an invoker unpacks a message and calls an implementation of the same interface. Both halves
 * share one set of method signatures, so a changed signature has to be followed in the proxy, the
 * invoker and the implementation.
 */
#pragma once

#include "Proxy.h"
#include "RecordCodec.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The match and configuration contract: scalars and binary streams only.
namespace MatchContract {

// Every proxy passes this to its rpc::Proxy base together with its own InterfaceName.
inline constexpr char LibraryName[] = "GladmereClientLibrary";

class IMatchService
{
public:
    // Key under which the proxy class is registered and unregistered; it is separate from
    // InterfaceName, which the proxy constructor uses.
    static constexpr char IID[] = "{EF8AE920-531E-4569-927A-09CA176962BA}";
    static constexpr char InterfaceName[] = "MatchService";

    virtual ~IMatchService();
    virtual QByteArray getCurrentMatch(qint32 lottoID) = 0;
    virtual QByteArray getCurrentSp(qint32 aLottoID) = 0;
    virtual QByteArray getMatch(qint32 aLottoID, const QString& aIssueKey) = 0;
    virtual DayCount getServerTime() = 0;
    // Takes the lottery as text, unlike the integer in the methods above, and the message carries
    // it as a string.
    virtual QString getCurrentIssue(const QString& aLottoID) = 0;
};

class IManagerService
{
public:
    static constexpr char IID[] = "{C751C957-8A23-49C8-B9FD-83E54EB94E16}";
    static constexpr char InterfaceName[] = "ManagerService";

    virtual ~IManagerService();
    virtual QByteArray getLog(const QString& aDate) = 0;
};

// The configuration interface (not the betting interface of the same name).
class IClientService
{
public:
    static constexpr char IID[] = "{8483C00D-FFA3-4342-A0F3-CC0246CE89CE}";
    static constexpr char InterfaceName[] = "ClientService";

    virtual ~IClientService();
    virtual qint32 userLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                             const QString& aAppVer)
        = 0;
    virtual QString getClientVer(qint32 aAppID) = 0;
    virtual QByteArray getClientConfig(qint32 aAppID) = 0;
};

// The rpc::Proxy base is private, so users of the proxy see only the interface and cannot reach
// the message or the dispatch step through it.
class MatchServiceProxy final : public IMatchService, private rpc::Proxy
{
public:
    MatchServiceProxy(rpc::Message* message, rpc::Channel* channel);
    QByteArray getCurrentMatch(qint32 lottoID) override;
    QByteArray getCurrentSp(qint32 aLottoID) override;
    QByteArray getMatch(qint32 aLottoID, const QString& aIssueKey) override;
    DayCount getServerTime() override;
    QString getCurrentIssue(const QString& aLottoID) override;
};

class ManagerServiceProxy final : public IManagerService, private rpc::Proxy
{
public:
    ManagerServiceProxy(rpc::Message* message, rpc::Channel* channel);
    QByteArray getLog(const QString& aDate) override;
};

class ClientServiceProxy final : public IClientService, private rpc::Proxy
{
public:
    ClientServiceProxy(rpc::Message* message, rpc::Channel* channel);
    qint32 userLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                     const QString& aAppVer) override;
    QString getClientVer(qint32 aAppID) override;
    QByteArray getClientConfig(qint32 aAppID) override;
};

// Both factories return the interface type, which keeps callers independent of the proxy classes.
std::unique_ptr<IMatchService> createMatchService(rpc::Message* message, rpc::Channel* channel);
std::unique_ptr<IClientService> createClientService(rpc::Message* message, rpc::Channel* channel);

// Server side of the three interfaces.
class MatchServiceInvoker final : public rpc::Invoker
{
public:
    explicit MatchServiceInvoker(IMatchService& implementation)
        : m_impl(implementation)
    { }
    void invoke(rpc::Message& message) override;

private:
    // A reference, not ownership: the implementation must outlive the invoker.
    IMatchService& m_impl;
};

class ManagerServiceInvoker final : public rpc::Invoker
{
public:
    explicit ManagerServiceInvoker(IManagerService& implementation)
        : m_impl(implementation)
    { }
    void invoke(rpc::Message& message) override;

private:
    IManagerService& m_impl;
};

class ClientServiceInvoker final : public rpc::Invoker
{
public:
    explicit ClientServiceInvoker(IClientService& implementation)
        : m_impl(implementation)
    { }
    void invoke(rpc::Message& message) override;

private:
    IClientService& m_impl;
};

// Call this from code that needs the proxy registrations when the contract is linked as a static
// library.
void ensureRegistered();

} // namespace MatchContract
