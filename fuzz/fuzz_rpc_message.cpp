// libs: kivo_service kivo_service_server
// The message reader on both sides: the dispatcher reads the input as a request (clear and enciphered
// endpoint), and a client reads it as the reply of every kind of operation.

#include "Dispatcher.h"
#include "MainContract.h"
#include "MatchContract.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace MainContract;

class NullBetting final : public IClientService
{
public:
    std::unique_ptr<CommandResult> login(const LoginInfo*, qint64&) override { return {}; }
    std::unique_ptr<CommandResult> personalBet(const BetUserInfo*, const BetWareInfo*, const BetSchemeInfo*, qint32,
                                               const BetAutoBuySettings*, const CASignInfo*,
                                               std::unique_ptr<BetVoucherInfo>&) override
    {
        // A non-null result lets a dispatched request reach the case where there is a result
        // object to write. The voucher pointer is left as it came.
        return std::make_unique<CommandResult>();
    }
    std::unique_ptr<CommandResult> togetherInitiateBet(const BetUserInfo*, qint32, const BetWareInfo*,
                                                       const BetSchemeInfo*, const BetTogetherInitiateSettings*,
                                                       const BetAutoBuySettings*, const CASignInfo*,
                                                       std::unique_ptr<BetVoucherInfo>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> getHistoryOrders(qint64, qint64, DayCount, DayCount, qint32, qint32,
                                                    std::unique_ptr<OrderHistoryArray>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> userRegister(const RegisterVO*) override { return {}; }
    std::unique_ptr<CommandResult> getAccountDetails(qint64, DayCount, DayCount, qint64,
                                                     std::unique_ptr<AccountChangeArray>&) override
    {
        return {};
    }
    void submitWithDraw() override { }
    std::unique_ptr<CommandResult> modifyPassword(qint64, const QString&, const QString&) override { return {}; }
    std::unique_ptr<CommandResult> modifyUserInfo(qint64, const UserVO*) override { return {}; }
    // Gives the argument back, so a string decoded from the request also becomes output.
    QString getWebLoginCookie(const QString& v) override { return v; }
    std::unique_ptr<CommandResult> getLoginVOAndUserVO(qint64, std::unique_ptr<LoginVO>&,
                                                       std::unique_ptr<UserVO>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> getTogetherList(qint64, qint32, const QString&,
                                                   std::unique_ptr<OrderTogetherArray>&) override
    {
        return {};
    }
    std::unique_ptr<CommandResult> uploadTickets(QByteArray, QString&) override { return {}; }
};

// Serves two interfaces from one object; makeDispatcher registers it once for each. Except for
// getCurrentIssue, the answers are empty or zero.
class NullMatch final : public MatchContract::IMatchService, public MatchContract::IClientService
{
public:
    QByteArray getCurrentMatch(qint32) override { return {}; }
    QByteArray getCurrentSp(qint32) override { return {}; }
    QByteArray getMatch(qint32, const QString&) override { return {}; }
    DayCount getServerTime() override { return 0; }
    // Echoes its text like getWebLoginCookie, which carries input bytes into the answer.
    QString getCurrentIssue(const QString& v) override { return v; }
    qint32 userLogin(const QString&, const QString&, const QString&, const QString&) override { return 0; }
    QString getClientVer(qint32) override { return {}; }
    QByteArray getClientConfig(qint32) override { return {}; }
};

// Answers every request with the fuzz input, so the proxies read it as their reply.
class EchoChannel final : public rpc::Channel
{
public:
    // Filled once per input, before a proxy is used. An unset reply is an empty array.
    QByteArray reply;

protected:
    // The request is ignored, so the operations called below all read identical bytes, each
    // expecting its own result type.
    QByteArray post(const QByteArray&) override { return reply; }
};

// These live at namespace scope so that they outlast the static dispatchers, whose invokers are
// constructed on them.
NullBetting betting;
NullMatch match;

// Both dispatchers get the same three registrations; the flag decides only whether encryption is
// set.
std::shared_ptr<rpc::Dispatcher> makeDispatcher(bool encrypted)
{
    auto d = std::make_shared<rpc::Dispatcher>();
    if (encrypted) {
        // Method and keys are the defaults of the settings type, copied field by field: the send
        // key stays the send key and the receive key the receive key.
        const rpc::MatchEncryptionSettings s;
        rpc::Encryption e;
        e.EncryptionMethod = s.method;
        e.EncryptionSendKey = s.sendKey;
        e.EncryptionRecvKey = s.receiveKey;
        d->setEncryption(e);
    }
    // IClientService without a qualifier is the one of MainContract. MatchContract has an
    // interface of the same name, registered under that contract's own LibraryName.
    d->addService(LibraryName, IClientService::InterfaceName, std::make_shared<ClientServiceInvoker>(betting));
    d->addService(MatchContract::LibraryName, MatchContract::IMatchService::InterfaceName,
                  std::make_shared<MatchContract::MatchServiceInvoker>(match));
    d->addService(MatchContract::LibraryName, MatchContract::IClientService::InterfaceName,
                  std::make_shared<MatchContract::ClientServiceInvoker>(match));
    return d;
}

// Only KivoException counts as an orderly refusal of bad input. Another exception type is not
// caught here and stops the fuzzer.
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
    // Function-local statics: made when the first input arrives, then kept for the life of the
    // process.
    static const auto plain = makeDispatcher(false);
    static const auto enciphered = makeDispatcher(true);
    // Copies the bytes, so the array owns its buffer for as long as the reader and the channel use
    // it.
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    (void)plain->dispatch(input);
    (void)enciphered->dispatch(input);

    // The body alone, as if it had come out of an envelope.
    rpc::Message request;
    // The two readings share one lambda, so a throw from readRequestBody also skips the reader
    // below. A body has to be accepted first to be walked by hand.
    swallow([&] {
        request.readRequestBody(input);
        // Begins at the first byte again and follows the layout itself: one byte, three names,
        // then the fields.
        rpc::Reader r(input.constData(), input.size());
        r.readU8();
        for (int i = 0; i < 3; ++i)
            r.readName();
        // A pass takes a name, then a tag, and lets skipBody step over the value that the tag
        // announces. Truncated input can leave the loop through an exception.
        while (!r.atEnd()) {
            r.readName();
            r.skipBody(r.readTag());
        }
    });

    // The proxies receive pointers to the channel and the message, so both are declared first and
    // destroyed last.
    EchoChannel channel;
    channel.reply = input;
    rpc::Message message;
    auto proxy = createClientService(&message, &channel);
    // Separate swallow calls keep the operations independent: a throw here does not stop the ones
    // after it. The out-parameters are local, so partly read objects are released during
    // unwinding.
    swallow([&] {
        std::unique_ptr<LoginVO> login;
        std::unique_ptr<UserVO> user;
        proxy->getLoginVOAndUserVO(1, login, user);
    });
    swallow([&] {
        std::unique_ptr<OrderTogetherArray> list;
        proxy->getTogetherList(1, 1, QString(), list);
    });
    swallow([&] {
        std::unique_ptr<AccountChangeArray> changes;
        proxy->getAccountDetails(1, 0, 0, 0, changes);
    });
    // Here the extra output is a string and not an object or array.
    swallow([&] {
        QString name;
        proxy->uploadTickets(QByteArray(), name);
    });
    // A void operation, so nothing is expected back but the reply itself.
    swallow([&] { proxy->submitWithDraw(); });
    // The other contract's proxy reads the same reply through the same message object.
    auto matchProxy = MatchContract::createMatchService(&message, &channel);
    swallow([&] { matchProxy->getCurrentMatch(44); });
    swallow([&] { matchProxy->getServerTime(); });
    return 0;
}
