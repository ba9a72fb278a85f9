// libs: kivo_service kivo_service_server
// The message reader on both sides: the dispatcher reads the input as a request (clear and enciphered
// endpoint), and a client reads it as the reply of every kind of operation.

#include "GladmereClientLibrary_Intf.h"
#include "GmClientServerLibrary_Intf.h"
#include "RoDispatcher.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace GmClientServerLibrary;

// Does no work and holds no state, so one input cannot change what a later one meets here.
// Out-parameters stay as the caller passed them, and every CommandResult operation except
// PersonalBet returns null, which gives the invoker a reply without a result object.
class NullBetting final : public IClientService
{
public:
    std::unique_ptr<CommandResult> Login(const LoginInfo*, qint64&) override { return {}; }
    std::unique_ptr<CommandResult> PersonalBet(const BetUserInfo*, const BetWareInfo*, const BetSchemeInfo*, qint32,
                                               const BetAutoBuySettings*, const CASignInfo*,
                                               std::unique_ptr<BetVoucherInfo>&) override
    {
        // The one result that is a real object, so that requests can lead to a reply with a result
        // as well as to one without. The voucher stays unset.
        return std::make_unique<CommandResult>();
    }
    std::unique_ptr<CommandResult> TogetherInitiateBet(const BetUserInfo*, qint32, const BetWareInfo*,
                                                       const BetSchemeInfo*, const BetTogetherInitiateSettings*,
                                                       const BetAutoBuySettings*, const CASignInfo*,
                                                       std::unique_ptr<BetVoucherInfo>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> GetHistoryOrders(qint64, qint64, DayCount, DayCount, qint32, qint32,
                                                    std::unique_ptr<OrderHistoryArray>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> UserRegister(const RegisterVO*) override { return {}; }
    std::unique_ptr<CommandResult> GetAccountDetails(qint64, DayCount, DayCount, qint64,
                                                     std::unique_ptr<AccountChangeArray>&) override
    {
        return {};
    }
    void SubmitWithDraw() override { }
    std::unique_ptr<CommandResult> ModifyPassword(qint64, const QString&, const QString&) override { return {}; }
    std::unique_ptr<CommandResult> ModifyUserInfo(qint64, const UserVO*) override { return {}; }
    // Hands the decoded text straight back, so whatever string the request carried also reaches
    // the reply side.
    QString GetWebLoginCookie(const QString& v) override { return v; }
    std::unique_ptr<CommandResult> GetLoginVOAndUserVO(qint64, std::unique_ptr<LoginVO>&,
                                                       std::unique_ptr<UserVO>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> GetTogetherList(qint64, qint32, const QString&,
                                                   std::unique_ptr<OrderTogetherArray>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> UpaloadTickets(const QByteArray&, QString&) override { return {}; }
};

// One object implements both interfaces of this library, and makeDispatcher passes it to two
// invokers. Answers are empty arrays, empty strings or zeros, apart from GetCurrentIssue.
class NullMatch final : public GladmereClientLibrary::IMatchService, public GladmereClientLibrary::IClientService
{
public:
    QByteArray GetCurrentMatch(qint32) override { return {}; }
    QByteArray GetCurrentSp(qint32) override { return {}; }
    QByteArray GetMatch(qint32, const QString&) override { return {}; }
    DayCount GetServerTime() override { return 0; }
    // Returns its argument, as GetWebLoginCookie does, so text from the input is carried into the
    // answer.
    QString GetCurrentIssue(const QString& v) override { return v; }
    qint32 UserLogin(const QString&, const QString&, const QString&, const QString&) override { return 0; }
    QString GetClientVer(qint32) override { return {}; }
    QByteArray GetClientConfig(qint32) override { return {}; }
};

// Answers every request with the fuzz input, so the proxies read it as their reply.
class EchoChannel final : public RoTransportChannel
{
public:
    // Must be set before the first proxy call; until then each call is answered with an empty
    // array.
    QByteArray reply;

protected:
    // Drops the request bytes. The same reply answers whichever operation asks, so one input is
    // read under several expected reply shapes.
    QByteArray post(const QByteArray&) override { return reply; }
};

// At namespace scope because the dispatchers are static and their invokers are built on these two
// objects; they are constructed earlier and destroyed later than the dispatchers.
NullBetting betting;
NullMatch match;

// Registers the same three services on both kinds of dispatcher, so the two differ only in
// encryption.
std::shared_ptr<RoDispatcher> makeDispatcher(bool encrypted)
{
    auto d = std::make_shared<RoDispatcher>();
    if (encrypted) {
        // Default-constructed settings supply the method and both keys. Send goes to send and
        // receive to receive, with no swap for the server side.
        const RoMatchEncryptionSettings s;
        RoEncryption e;
        e.EncryptionMethod = s.method;
        e.EncryptionSendKey = s.sendKey;
        e.EncryptionRecvKey = s.receiveKey;
        d->SetEncryption(e);
    }
    // The unqualified names come from GmClientServerLibrary through the using directive. The other
    // library has an IClientService too, so that one is written out in full below.
    d->AddService(LibraryName, IClientService::InterfaceName, std::make_shared<TClientService_Invoker>(betting));
    d->AddService(GladmereClientLibrary::LibraryName, GladmereClientLibrary::IMatchService::InterfaceName,
                  std::make_shared<GladmereClientLibrary::TMatchService_Invoker>(match));
    d->AddService(GladmereClientLibrary::LibraryName, GladmereClientLibrary::IClientService::InterfaceName,
                  std::make_shared<GladmereClientLibrary::TClientService_Invoker>(match));
    return d;
}

// A KivoException is the expected answer to malformed bytes. Any other exception type passes
// through and ends the run, so it shows up as a finding.
template<class F>
void swallow(F&& f)
{
    try {
        f();
    } catch (const KivoException&) { }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Built on the first input and reused for all later ones.
    static const auto plain = makeDispatcher(false);
    static const auto enciphered = makeDispatcher(true);
    // A deep copy, so the buffer belongs to this array and the channel's reply can share it.
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    (void)plain->Dispatch(input);
    (void)enciphered->Dispatch(input);

    // The body alone, as if it had come out of an envelope.
    RoMessage request;
    // If ReadRequestBody throws, control leaves the whole lambda, so the walk by hand below runs
    // only for bodies that it accepts.
    swallow([&] {
        request.ReadRequestBody(input);
        // Starts again at the first byte, independently of what the message has read.
        RoReader r(input.constData(), input.size());
        r.readU8();
        for (int i = 0; i < 3; ++i)
            r.readName();
        // Each field is a name, a tag and a body. The tag is passed to skipBody, so values are
        // stepped over and not decoded. The loop ends at the end of the input or by a throw.
        while (!r.atEnd()) {
            r.readName();
            r.skipBody(r.readTag());
        }
    });

    // Declared before the proxies that get pointers to it and to message, so both outlive them.
    EchoChannel channel;
    channel.reply = input;
    RoMessage message;
    auto proxy = CoClientService(&message, &channel);
    // Every call has its own swallow, so a reply that one operation rejects is still tried on the
    // next. The arguments hardly matter, because the channel ignores the request.
    swallow([&] {
        std::unique_ptr<LoginVO> login;
        std::unique_ptr<UserVO> user;
        proxy->GetLoginVOAndUserVO(1, login, user);
    });
    swallow([&] {
        std::unique_ptr<OrderTogetherArray> list;
        proxy->GetTogetherList(1, 1, QString(), list);
    });
    swallow([&] {
        std::unique_ptr<AccountChangeArray> changes;
        proxy->GetAccountDetails(1, 0, 0, 0, changes);
    });
    swallow([&] {
        QString name;
        proxy->UpaloadTickets(QByteArray(), name);
    });
    // No out-parameter and no return value: the shortest reply a proxy can expect.
    swallow([&] { proxy->SubmitWithDraw(); });
    // The second library's proxy shares message and channel with the first, so it reads the same
    // bytes.
    auto matchProxy = GladmereClientLibrary::CoMatchService(&message, &channel);
    swallow([&] { matchProxy->GetCurrentMatch(44); });
    swallow([&] { matchProxy->GetServerTime(); });
    return 0;
}
