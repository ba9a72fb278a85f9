#pragma once

// An in-process back end that records what the facade sends, for the rules the real back end cannot show
// (the exact request records, certificate signing, paper users, transport failures).

#include "CertSigner.h"
#include "GladmereClientLibrary_Intf.h"
#include "GladmereClientService.h"
#include "GmClientServerLibrary_Intf.h"
#include "RoChannel.h"
#include "RoDispatcher.h"

#include <QStringList>
#include <memory>

namespace facadetest {

using namespace GmClientServerLibrary;

class RecordingBetting final : public GmClientServerLibrary::IClientService
{
public:
    // What the next replies carry.
    QString strTag;
    bool result = true;
    bool throwTransport = false;
    int failRefreshCalls = 0; // GetLoginVOAndUserVO calls that raise before one answers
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
    int lastDepth = -1;
    int refreshCalls = 0;

    std::unique_ptr<CommandResult> reply()
    {
        if (throwTransport)
            throw RoTransportError(QStringLiteral("connection refused"));
        auto r = std::make_unique<CommandResult>();
        r->Result = result;
        r->StrTag = strTag;
        return r;
    }
    template<class T>
    static std::unique_ptr<T> copyOf(const T* source)
    {
        auto out = std::make_unique<T>();
        if (source)
            out->assign(*source);
        return out;
    }

    std::unique_ptr<CommandResult> Login(const LoginInfo* aLoginInfo, qint64& aLoginId) override
    {
        lastLogin = copyOf(aLoginInfo);
        aLoginId = loginId;
        return reply();
    }
    std::unique_ptr<CommandResult> PersonalBet(const BetUserInfo* u, const BetWareInfo* w, const BetSchemeInfo* s,
                                               qint32 depth, const BetAutoBuySettings*, const CASignInfo* c,
                                               std::unique_ptr<BetVoucherInfo>& v) override
    {
        lastUser = copyOf(u);
        lastWare = copyOf(w);
        lastScheme = copyOf(s);
        lastSign = copyOf(c);
        lastDepth = depth;
        v = std::make_unique<BetVoucherInfo>();
        return reply();
    }
    std::unique_ptr<CommandResult> TogetherInitiateBet(const BetUserInfo* u, qint32 depth, const BetWareInfo* w,
                                                       const BetSchemeInfo* s, const BetTogetherInitiateSettings* t,
                                                       const BetAutoBuySettings*, const CASignInfo* c,
                                                       std::unique_ptr<BetVoucherInfo>& v) override
    {
        lastTogether = copyOf(t);
        return PersonalBet(u, w, s, depth, nullptr, c, v);
    }
    std::unique_ptr<CommandResult> GetHistoryOrders(qint64, qint64, DayCount, DayCount, qint32, qint32,
                                                    std::unique_ptr<OrderHistoryArray>& a) override
    {
        a = std::make_unique<OrderHistoryArray>();
        return reply();
    }
    std::unique_ptr<CommandResult> UserRegister(const RegisterVO*) override { return reply(); }
    std::unique_ptr<CommandResult> GetAccountDetails(qint64, DayCount, DayCount, qint64,
                                                     std::unique_ptr<AccountChangeArray>& a) override
    {
        a = std::make_unique<AccountChangeArray>();
        return reply();
    }
    void SubmitWithDraw() override { }
    std::unique_ptr<CommandResult> ModifyPassword(qint64, const QString&, const QString&) override { return reply(); }
    std::unique_ptr<CommandResult> ModifyUserInfo(qint64, const UserVO*) override { return reply(); }
    QString GetWebLoginCookie(const QString&) override { return {}; }
    std::unique_ptr<CommandResult> GetLoginVOAndUserVO(qint64, std::unique_ptr<LoginVO>& l,
                                                       std::unique_ptr<UserVO>& u) override
    {
        ++refreshCalls;
        if (failRefreshCalls > 0) {
            --failRefreshCalls;
            throw RoTransportError(QStringLiteral("time-out"));
        }
        l = copyOf(loginVO.get());
        u = copyOf(userVO.get());
        return reply();
    }
    std::unique_ptr<CommandResult> GetTogetherList(qint64, qint32, const QString&,
                                                   std::unique_ptr<OrderTogetherArray>& a) override
    {
        a = std::make_unique<OrderTogetherArray>();
        return reply();
    }
    std::unique_ptr<CommandResult> UpaloadTickets(const QByteArray& stream, QString& name) override
    {
        lastTickets = stream;
        name = QStringLiteral("srv-") + name;
        return reply();
    }
};

class RecordingConfig final : public GladmereClientLibrary::IClientService
{
public:
    QString version = QStringLiteral("1.90");
    QByteArray config;
    bool throwTransport = false;
    int configCalls = 0;

    qint32 UserLogin(const QString&, const QString&, const QString&, const QString&) override { return 0; }
    QString GetClientVer(qint32) override
    {
        if (throwTransport)
            throw RoTransportError(QStringLiteral("connection refused"));
        return version;
    }
    QByteArray GetClientConfig(qint32) override
    {
        ++configCalls;
        return config;
    }
};

class RecordingMatch final : public GladmereClientLibrary::IMatchService
{
public:
    QByteArray GetCurrentMatch(qint32) override { throw RoTransportError(QStringLiteral("down")); }
    QByteArray GetCurrentSp(qint32) override { return {}; }
    QByteArray GetMatch(qint32, const QString&) override { return {}; }
    DayCount GetServerTime() override { return 0; }
    QString GetCurrentIssue(const QString&) override { return {}; }
};

// Signs by writing "SIG(" + data + ")".
class FakeSigner final : public ICertSigner
{
public:
    std::optional<TCertSignEntry> FindCert(const QString& name) const override
    {
        if (name.compare(QStringLiteral("certuser"), Qt::CaseInsensitive) == 0)
            return TCertSignEntry {QStringLiteral("container-1"), QStringLiteral("CERTDATA")};
        return std::nullopt;
    }
    QString SignData(const QString& data) override { return QStringLiteral("SIG(") + data + QStringLiteral(")"); }
};

// Both compositions on local channels that call the recording services through the real dispatcher.
struct LocalBackEnd
{
    RecordingBetting betting;
    RecordingConfig config;
    RecordingMatch match;
    std::shared_ptr<RoDispatcher> mainDispatcher = std::make_shared<RoDispatcher>();
    std::shared_ptr<RoDispatcher> matchDispatcher = std::make_shared<RoDispatcher>();

    LocalBackEnd()
    {
        GmClientServerLibrary::ensureRegistered();
        GladmereClientLibrary::ensureRegistered();
        mainDispatcher->AddService(QByteArray(GmClientServerLibrary::LibraryName),
                                   QByteArray(GmClientServerLibrary::IClientService::InterfaceName),
                                   std::make_shared<GmClientServerLibrary::TClientService_Invoker>(betting));
        matchDispatcher->AddService(QByteArray(GladmereClientLibrary::LibraryName),
                                    QByteArray(GladmereClientLibrary::IClientService::InterfaceName),
                                    std::make_shared<GladmereClientLibrary::TClientService_Invoker>(config));
        matchDispatcher->AddService(QByteArray(GladmereClientLibrary::LibraryName),
                                    QByteArray(GladmereClientLibrary::IMatchService::InterfaceName),
                                    std::make_shared<GladmereClientLibrary::TMatchService_Invoker>(match));
    }

    std::unique_ptr<TRoClientCompose> matchCompose()
    {
        auto c = TRoClientCompose::CreateCompose<RoLocalChannel, RoMessage>();
        auto d = matchDispatcher;
        static_cast<RoLocalChannel*>(c->Channel())->setHandler([d](const QByteArray& r) { return d->Dispatch(r); });
        return c;
    }
    std::unique_ptr<TRoClientCompose> mainCompose()
    {
        auto c = TRoClientCompose::CreateCompose<RoLocalChannel, RoMessage>();
        auto d = mainDispatcher;
        static_cast<RoLocalChannel*>(c->Channel())->setHandler([d](const QByteArray& r) { return d->Dispatch(r); });
        return c;
    }
};

} // namespace facadetest
