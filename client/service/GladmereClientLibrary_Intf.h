/*
 * Declares three remote interfaces together with both ends of each: a proxy that turns a method
 * call into a message, and an invoker that turns a message back into a call on an implementation.
 * Client code holds the interface type and gets match and configuration proxies from the Co
 * functions. Proxies and invokers only refer to the message, channel or implementation given to
 * them, so those have to live longer.
 */
#pragma once

#include "RoComplexType.h"
#include "RoProxy.h"

#include <QByteArray>
#include <QString>
#include <memory>

// The match and configuration contract: scalars and binary streams only.
namespace GladmereClientLibrary {

// Passed to RoProxy by each proxy constructor together with the interface's own InterfaceName; the
// two names address a service.
inline constexpr char LibraryName[] = "GladmereClientLibrary";

class IMatchService
{
public:
    // The key under which the proxy class is registered and later unregistered.
    static constexpr char IID[] = "{EF8AE920-531E-4569-927A-09CA176962BA}";
    static constexpr char InterfaceName[] = "MatchService";

    // Virtual because the Co functions hand out proxies as pointers to the interface, and deleting
    // them that way has to reach the proxy's destructor.
    virtual ~IMatchService();
    virtual QByteArray GetCurrentMatch(qint32 lottoID) = 0;
    virtual QByteArray GetCurrentSp(qint32 aLottoID) = 0;
    virtual QByteArray GetMatch(qint32 aLottoID, const QString& aIssueKey) = 0;
    virtual DayCount GetServerTime() = 0;
    // Takes the lottery id as text, unlike its neighbours; the proxy and the invoker both treat it
    // as a string.
    virtual QString GetCurrentIssue(const QString& aLottoID) = 0;
};

class IManagerService
{
public:
    static constexpr char IID[] = "{C751C957-8A23-49C8-B9FD-83E54EB94E16}";
    static constexpr char InterfaceName[] = "ManagerService";

    virtual ~IManagerService();
    virtual QByteArray GetLog(const QString& aDate) = 0;
};

// The configuration interface (not the betting interface of the same name).
class IClientService
{
public:
    static constexpr char IID[] = "{8483C00D-FFA3-4342-A0F3-CC0246CE89CE}";
    // Serves as the interface part of the address, so it has to stay as it is even though a
    // betting interface shares the name; the library name tells them apart.
    static constexpr char InterfaceName[] = "ClientService";

    virtual ~IClientService();
    virtual qint32 UserLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                             const QString& aAppVer)
        = 0;
    virtual QString GetClientVer(qint32 aAppID) = 0;
    virtual QByteArray GetClientConfig(qint32 aAppID) = 0;
};

// RoProxy is a private base: the message handling stays an inner matter, and callers see only the
// interface.
class TMatchService_Proxy final : public IMatchService, private RoProxy
{
public:
    TMatchService_Proxy(RoMessage* message, RoTransportChannel* channel);
    QByteArray GetCurrentMatch(qint32 lottoID) override;
    QByteArray GetCurrentSp(qint32 aLottoID) override;
    QByteArray GetMatch(qint32 aLottoID, const QString& aIssueKey) override;
    DayCount GetServerTime() override;
    QString GetCurrentIssue(const QString& aLottoID) override;
};

class TManagerService_Proxy final : public IManagerService, private RoProxy
{
public:
    TManagerService_Proxy(RoMessage* message, RoTransportChannel* channel);
    QByteArray GetLog(const QString& aDate) override;
};

class TClientService_Proxy final : public IClientService, private RoProxy
{
public:
    TClientService_Proxy(RoMessage* message, RoTransportChannel* channel);
    qint32 UserLogin(const QString& aSessionID, const QString& aUserName, const QString& aAppName,
                     const QString& aAppVer) override;
    QString GetClientVer(qint32 aAppID) override;
    QByteArray GetClientConfig(qint32 aAppID) override;
};

// The caller owns the returned proxy and has to destroy it before the message and the channel it
// points to.
std::unique_ptr<IMatchService> CoMatchService(RoMessage* message, RoTransportChannel* channel);
std::unique_ptr<IClientService> CoClientService(RoMessage* message, RoTransportChannel* channel);

// Server side of the three interfaces.
class TMatchService_Invoker final : public RoInvoker
{
public:
    explicit TMatchService_Invoker(IMatchService& implementation)
        : m_impl(implementation)
    { }
    void Invoke(RoMessage& message) override;

private:
    // A reference, not a copy: the implementation has to exist for as long as the invoker is used.
    IMatchService& m_impl;
};

class TManagerService_Invoker final : public RoInvoker
{
public:
    explicit TManagerService_Invoker(IManagerService& implementation)
        : m_impl(implementation)
    { }
    void Invoke(RoMessage& message) override;

private:
    IManagerService& m_impl;
};

class TClientService_Invoker final : public RoInvoker
{
public:
    explicit TClientService_Invoker(IClientService& implementation)
        : m_impl(implementation)
    { }
    void Invoke(RoMessage& message) override;

private:
    IClientService& m_impl;
};

// Call this before the proxies are needed; repeated calls do no harm, since the registering itself
// happens once in a static constructor.
void ensureRegistered();

} // namespace GladmereClientLibrary
