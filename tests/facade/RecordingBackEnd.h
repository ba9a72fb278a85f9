/*
 * Answers the facade's remote calls inside the test process. LocalBackEnd hands out endpoints
 * whose local channels pass each request to a dispatcher, which calls the recording objects
 * through the contracts' invokers, so requests and replies take the same path as with a remote
 * service. A test sets the public reply fields first, calls the facade, and then reads what was
 * received from the other public fields. FakeSigner stands apart from this path and is given to
 * the facade directly.
 */
#pragma once

// An in-process back end that records what the facade sends, for the rules the real back end cannot show
// (the exact request records, certificate signing, paper users, transport failures).

#include "CertSigner.h"
#include "Channel.h"
#include "ClientFacade.h"
#include "Dispatcher.h"
#include "MainContract.h"
#include "MatchContract.h"

#include <QStringList>
#include <memory>

namespace facadetest {

using namespace MainContract;

// Calls that return a CommandResult build it in reply(), so one setting of result, strTag or
// throwTransport holds for all of them until the test changes it. The last... pointers are null
// until a matching call has arrived, so a test must make the call before it dereferences them.
class RecordingBetting final : public MainContract::IClientService
{
public:
    // What the next replies carry.
    QString strTag;
    // Independent of strTag: a reply can succeed and still carry a code, or fail without one.
    bool result = true;
    bool throwTransport = false;
    int failRefreshCalls = 0; // getLoginVOAndUserVO calls that raise before one answers
    // Handed out by login() only. A refresh returns loginVO, whose own LoginId has to be set
    // separately.
    qint64 loginId = 77;
    std::unique_ptr<LoginVO> loginVO = std::make_unique<LoginVO>();
    std::unique_ptr<UserVO> userVO = std::make_unique<UserVO>();

    // What the last calls received.
    std::unique_ptr<BetUserInfo> lastUser;
    std::unique_ptr<BetWareInfo> lastWare;
    std::unique_ptr<BetSchemeInfo> lastScheme;
    std::unique_ptr<CASignInfo> lastSign;
    std::unique_ptr<BetTogetherInitiateSettings> lastTogether;
    std::unique_ptr<LoginInfo> lastLogin;
    QByteArray lastTickets;
    // -1 means that no bet has arrived yet.
    int lastDepth = -1;
    int refreshCalls = 0;

    std::unique_ptr<CommandResult> reply()
    {
        // The callers record their arguments before they come here, so the last request can be
        // read even when the reply is a failure or an exception.
        if (throwTransport)
            throw rpc::TransportError(QStringLiteral("connection refused"));
        auto r = std::make_unique<CommandResult>();
        r->Result = result;
        r->StrTag = strTag;
        return r;
    }
    template<class T>
    static std::unique_ptr<T> copyOf(const T* source)
    {
        // A null source gives a default record and not a null pointer, so a test can look at the
        // fields without checking the pointer. A copy is needed because the source belongs to the
        // caller and may be gone after the call.
        auto out = std::make_unique<T>();
        if (source)
            out->assign(*source);
        return out;
    }

    std::unique_ptr<CommandResult> login(const LoginInfo* aLoginInfo, qint64& aLoginId) override
    {
        lastLogin = copyOf(aLoginInfo);
        // The id is set whatever the result is, so a refused login also carries one back.
        aLoginId = loginId;
        return reply();
    }
    std::unique_ptr<CommandResult> personalBet(const BetUserInfo* u, const BetWareInfo* w, const BetSchemeInfo* s,
                                               qint32 depth, const BetAutoBuySettings*, const CASignInfo* c,
                                               std::unique_ptr<BetVoucherInfo>& v) override
    {
        lastUser = copyOf(u);
        lastWare = copyOf(w);
        lastScheme = copyOf(s);
        lastSign = copyOf(c);
        lastDepth = depth;
        // An empty voucher is returned with refusals too.
        v = std::make_unique<BetVoucherInfo>();
        return reply();
    }
    std::unique_ptr<CommandResult> togetherInitiateBet(const BetUserInfo* u, qint32 depth, const BetWareInfo* w,
                                                       const BetSchemeInfo* s, const BetTogetherInitiateSettings* t,
                                                       const BetAutoBuySettings*, const CASignInfo* c,
                                                       std::unique_ptr<BetVoucherInfo>& v) override
    {
        // Only the group-buy terms are kept here; the rest is recorded by personalBet(), which
        // takes the depth after the scheme and not after the user. The auto-buy settings can be
        // passed as null because personalBet() ignores them.
        lastTogether = copyOf(t);
        return personalBet(u, w, s, depth, nullptr, c, v);
    }
    std::unique_ptr<CommandResult> getHistoryOrders(qint64, qint64, DayCount, DayCount, qint32, qint32,
                                                    std::unique_ptr<OrderHistoryArray>& a) override
    {
        a = std::make_unique<OrderHistoryArray>();
        return reply();
    }
    std::unique_ptr<CommandResult> userRegister(const RegisterVO*) override { return reply(); }
    std::unique_ptr<CommandResult> getAccountDetails(qint64, DayCount, DayCount, qint64,
                                                     std::unique_ptr<AccountChangeArray>& a) override
    {
        a = std::make_unique<AccountChangeArray>();
        return reply();
    }
    void submitWithDraw() override { }
    std::unique_ptr<CommandResult> modifyPassword(qint64, const QString&, const QString&) override { return reply(); }
    std::unique_ptr<CommandResult> modifyUserInfo(qint64, const UserVO*) override { return reply(); }
    QString getWebLoginCookie(const QString&) override { return {}; }
    std::unique_ptr<CommandResult> getLoginVOAndUserVO(qint64, std::unique_ptr<LoginVO>& l,
                                                       std::unique_ptr<UserVO>& u) override
    {
        // Counted before the failure check, so refreshCalls includes the attempts that raise. With
        // failRefreshCalls = 2, calls 1 and 2 raise and call 3 answers.
        ++refreshCalls;
        if (failRefreshCalls > 0) {
            --failRefreshCalls;
            throw rpc::TransportError(QStringLiteral("time-out"));
        }
        l = copyOf(loginVO.get());
        u = copyOf(userVO.get());
        return reply();
    }
    std::unique_ptr<CommandResult> getTogetherList(qint64, qint32, const QString&,
                                                   std::unique_ptr<OrderTogetherArray>& a) override
    {
        a = std::make_unique<OrderTogetherArray>();
        return reply();
    }
    std::unique_ptr<CommandResult> uploadTickets(QByteArray stream, QString& name) override
    {
        lastTickets = stream;
        // The prefix lets a test tell the name given by the service from the one it sent: "a.txt"
        // comes back as "srv-a.txt".
        name = QStringLiteral("srv-") + name;
        return reply();
    }
};

class RecordingConfig final : public MatchContract::IClientService
{
public:
    QString version = QStringLiteral("1.90");
    QByteArray config;
    bool throwTransport = false;
    int configCalls = 0;

    qint32 userLogin(const QString&, const QString&, const QString&, const QString&) override { return 0; }
    QString getClientVer(qint32) override
    {
        if (throwTransport)
            throw rpc::TransportError(QStringLiteral("connection refused"));
        return version;
    }
    QByteArray getClientConfig(qint32) override
    {
        // Counted so that a test can show that the configuration was not asked for at all.
        ++configCalls;
        return config;
    }
};

class RecordingMatch final : public MatchContract::IMatchService
{
public:
    // Raises on every call, for the test of a match download that fails. The other methods give
    // empty values.
    QByteArray getCurrentMatch(qint32) override { throw rpc::TransportError(QStringLiteral("down")); }
    QByteArray getCurrentSp(qint32) override { return {}; }
    QByteArray getMatch(qint32, const QString&) override { return {}; }
    DayCount getServerTime() override { return 0; }
    QString getCurrentIssue(const QString&) override { return {}; }
};

// Signs by writing "SIG(" + data + ")".
class FakeSigner final : public ICertSigner
{
public:
    std::optional<CertificateSignEntry> findCert(const QString& name) const override
    {
        // One certificate is known, and its name is found in upper or lower case. Other names give
        // no certificate.
        if (name.compare(QStringLiteral("certuser"), Qt::CaseInsensitive) == 0)
            return CertificateSignEntry {QStringLiteral("container-1"), QStringLiteral("CERTDATA")};
        return std::nullopt;
    }
    // The signed text stays readable inside the signature, so a test sees exactly which data was
    // signed.
    QString signData(const QString& data) override { return QStringLiteral("SIG(") + data + QStringLiteral(")"); }
};

// Both compositions on local channels that call the recording services through the real dispatcher.
struct LocalBackEnd
{
    // The invokers work on these members themselves: a field changed by a test after construction
    // shows in the next reply. This object must therefore outlive the endpoints made from it.
    RecordingBetting betting;
    RecordingConfig config;
    RecordingMatch match;
    std::shared_ptr<rpc::Dispatcher> mainDispatcher = std::make_shared<rpc::Dispatcher>();
    std::shared_ptr<rpc::Dispatcher> matchDispatcher = std::make_shared<rpc::Dispatcher>();

    LocalBackEnd()
    {
        MainContract::ensureRegistered();
        MatchContract::ensureRegistered();
        mainDispatcher->addService(QByteArray(MainContract::LibraryName),
                                   QByteArray(MainContract::IClientService::InterfaceName),
                                   std::make_shared<MainContract::ClientServiceInvoker>(betting));
        matchDispatcher->addService(QByteArray(MatchContract::LibraryName),
                                    QByteArray(MatchContract::IClientService::InterfaceName),
                                    std::make_shared<MatchContract::ClientServiceInvoker>(config));
        // Two services share this dispatcher and the library name; the interface name tells them
        // apart.
        matchDispatcher->addService(QByteArray(MatchContract::LibraryName),
                                    QByteArray(MatchContract::IMatchService::InterfaceName),
                                    std::make_shared<MatchContract::MatchServiceInvoker>(match));
    }

    std::unique_ptr<rpc::Endpoint> matchCompose()
    {
        auto c = rpc::Endpoint::createEndpoint<rpc::LocalChannel, rpc::Message>();
        // The handler holds its own shared pointer, so the dispatcher lives as long as the channel
        // that calls it. The cast fits because the endpoint has just been created with a
        // LocalChannel.
        auto d = matchDispatcher;
        static_cast<rpc::LocalChannel*>(c->channel())->setHandler([d](const QByteArray& r) { return d->dispatch(r); });
        return c;
    }
    std::unique_ptr<rpc::Endpoint> mainCompose()
    {
        auto c = rpc::Endpoint::createEndpoint<rpc::LocalChannel, rpc::Message>();
        auto d = mainDispatcher;
        static_cast<rpc::LocalChannel*>(c->channel())->setHandler([d](const QByteArray& r) { return d->dispatch(r); });
        return c;
    }
};

} // namespace facadetest
