/*
 * Provides in-memory doubles of the service interfaces, and helpers that generate, copy and
 * compare records through their declared fields. The doubles answer with records generated from
 * fixed seeds, so a test can generate the same record again and compare it with what came over the
 * wire. What a call received is stored in public members under a mutex, to be read once the call
 * is done. The dispatcher builders at the end wrap a double in its invokers and register it under
 * the library and interface names.
 */
#pragma once

// Test doubles of the four interfaces and helpers that fill and compare records field by field.

#include "Dispatcher.h"
#include "MainContract.h"
#include "MatchContract.h"

#include <QStringList>
#include <memory>
#include <mutex>

namespace fake {

using namespace MainContract;

// Gives every field a value derived from seed and its position: texts carry Chinese, dates fractions.
inline void fill(rpc::Object& object, int seed)
{
    // Arrays are handled before the Record cast because they are filled by adding elements, not by
    // walking fields. Clearing first makes a repeated fill give the same three strings.
    if (auto* strings = dynamic_cast<rpc::StringArray*>(&object)) {
        strings->clear();
        for (int i = 0; i < 3; ++i)
            strings->add(QStringLiteral("昵称%1-%2").arg(seed).arg(i));
        return;
    }
    // Elements get the seeds seed * 10 + i, so seed 5 gives 50 and 51 and the two elements differ.
    if (auto* changes = dynamic_cast<AccountChangeArray*>(&object)) {
        changes->clear();
        for (int i = 0; i < 2; ++i)
            fill(*changes->addNew(), seed * 10 + i);
        return;
    }
    if (auto* orders = dynamic_cast<OrderHistoryArray*>(&object)) {
        orders->clear();
        for (int i = 0; i < 2; ++i)
            fill(*orders->addNew(), seed * 10 + i);
        return;
    }
    if (auto* together = dynamic_cast<OrderTogetherArray*>(&object)) {
        together->clear();
        for (int i = 0; i < 2; ++i)
            fill(*together->addNew(), seed * 10 + i);
        return;
    }
    // An object that is neither one of the arrays above nor a Record is left as it was, without an
    // error. A further array type therefore needs its own branch.
    auto* record = dynamic_cast<rpc::Record*>(&object);
    if (!record)
        return;
    int n = 0;
    for (const auto& f : record->declaredFields()) {
        ++n;
        // Each field gets its own number from its 1-based position: seed 1 and the third field
        // give 1003. Reordering the declared fields changes the generated values.
        const qint64 v = qint64(seed) * 1000 + n;
        switch (f.kind) {
        // The sign is turned, so negative integers are covered: 1003 becomes -1003.
        case rpc::FieldKind::Integer:
            *static_cast<qint32*>(f.ptr) = static_cast<qint32>(-v);
            break;
        // The factor lifts the value beyond 32 bits: 1003 becomes 10030000000000.
        case rpc::FieldKind::Int64:
            *static_cast<qint64*>(f.ptr) = v * 10000000000LL;
            break;
        // A quarter has an exact binary form, so comparing for equality after a round trip is
        // sound; the half used for dates is exact as well.
        case rpc::FieldKind::Double:
            *static_cast<double*>(f.ptr) = double(v) + 0.25;
            break;
        case rpc::FieldKind::DateTime:
            *static_cast<double*>(f.ptr) = 46000.5 + double(v);
            break;
        // seed * 1000 is even, so for seeds from 0 up the position decides: odd positions are
        // true, even ones false.
        case rpc::FieldKind::Boolean:
            *static_cast<bool*>(f.ptr) = (v % 2) == 1;
            break;
        // The field name is part of the text, so two swapped strings show up as a difference.
        case rpc::FieldKind::String:
            *static_cast<QString*>(f.ptr) = QStringLiteral("%1 单场%2").arg(QLatin1String(f.name)).arg(v);
            break;
        // Three equal bytes holding the low eight bits of the number: 1003 gives 0xEB.
        case rpc::FieldKind::Binary:
            *static_cast<QByteArray*>(f.ptr) = QByteArray(3, char(v));
            break;
        // The nested object gets seed + n: at position 3 with seed 1 it is filled from seed 4, so
        // its numbers start at 4001. Nested objects are always filled, so a record type that
        // contained itself would recurse without end.
        case rpc::FieldKind::Object:
            fill(*static_cast<rpc::OwnedBase*>(f.ptr)->ensureObject(), seed + n);
            break;
        }
    }
}

// Two calls with the same type and seed give equal content, which is how a test gets the expected
// value for an answer.
template<class T>
std::unique_ptr<T> filled(int seed)
{
    auto object = std::make_unique<T>();
    fill(*object, seed);
    return object;
}

// Null stays null, so an absent record can be told from an empty one. The copy is created as T,
// the static type of the pointer.
template<class T>
std::unique_ptr<T> clone(const T* source)
{
    if (!source)
        return nullptr;
    auto copy = std::make_unique<T>();
    copy->assign(*source);
    return copy;
}

// Empty when equal, else the first difference.
inline QString diff(const rpc::Object* a, const rpc::Object* b)
{
    // Two nulls count as equal; this also covers nested objects that are absent on both sides.
    if (!a || !b)
        return (a == b) ? QString() : QStringLiteral("one side is null");
    // Comparing the class names first lets the code below cast b to the same kind as a and index
    // both field lists with one counter.
    if (a->className() != b->className())
        return QStringLiteral("class %1 vs %2")
            .arg(QString::fromLatin1(a->className()), QString::fromLatin1(b->className()));
    if (const auto* sa = dynamic_cast<const rpc::StringArray*>(a)) {
        const auto* sb = dynamic_cast<const rpc::StringArray*>(b);
        if (sa->count() != sb->count())
            return QStringLiteral("count");
        for (int i = 0; i < sa->count(); ++i) {
            if (sa->items(i) != sb->items(i))
                return QStringLiteral("item %1").arg(i);
        }
        return {};
    }
    if (const auto* oa = dynamic_cast<const rpc::ObjectArrayBase*>(a)) {
        const auto* ob = dynamic_cast<const rpc::ObjectArrayBase*>(b);
        if (oa->count() != ob->count())
            return QStringLiteral("count");
        // Elements are compared recursively and the index is put in front: a difference in the
        // field Name of the second element reads "[1] Name".
        for (int i = 0; i < oa->count(); ++i) {
            const QString d = diff(oa->objectAt(i), ob->objectAt(i));
            if (!d.isEmpty())
                return QStringLiteral("[%1] %2").arg(i).arg(d);
        }
        return {};
    }
    const auto* ra = dynamic_cast<const rpc::Record*>(a);
    const auto* rb = dynamic_cast<const rpc::Record*>(b);
    const auto fa = ra->declaredFields();
    const auto fb = rb->declaredFields();
    for (std::size_t i = 0; i < fa.size(); ++i) {
        const QString name = QString::fromLatin1(fa[i].name);
        // Nested objects are compared by content, and the path is joined with a dot, so the result
        // leads to the innermost field that differs.
        if (fa[i].kind == rpc::FieldKind::Object) {
            const QString d = diff(static_cast<const rpc::OwnedBase*>(fa[i].ptr)->peekObject(),
                                   static_cast<const rpc::OwnedBase*>(fb[i].ptr)->peekObject());
            if (!d.isEmpty())
                return name + QLatin1Char('.') + d;
        } else if (ra->fieldValue(name) != rb->fieldValue(name)) {
            return name;
        }
    }
    return {};
}

// The betting interface: keeps copies of what arrived and answers with filled records.
class Betting final : public IClientService
{
public:
    // Each override holds this for its whole body. keep and result run under that lock and must
    // not take it themselves, since std::mutex is not recursive.
    std::mutex mutex;
    QByteArray lastOperation;
    // Grows with every call and is not cleared here, while scalars is replaced. Calls without
    // scalars, such as login, leave the former ones in place.
    std::vector<std::unique_ptr<rpc::Object>> received; // request records in message order
    QList<QVariant> scalars; // request scalars in message order
    QString throwClass; // when set, every call raises KivoException of it
    bool nullResult = false;

    // Notes the operation first, so it is known even when the call then raises. A set throwClass
    // wins over nullResult. The overrides call this last, so requests are recorded and out
    // parameters filled before an exception leaves.
    std::unique_ptr<CommandResult> result(const char* op)
    {
        lastOperation = op;
        if (!throwClass.isEmpty())
            throw KivoException(QStringLiteral("失败: %1").arg(QLatin1String(op)), throwClass);
        if (nullResult)
            return nullptr;
        // The answer is the record of seed 1 with StrTag replaced, so an expected record needs the
        // same replacement. The out parameters use other seeds, from 2 to 8, which keeps them
        // distinguishable.
        auto r = filled<CommandResult>(1);
        r->StrTag = QStringLiteral("Bet304");
        return r;
    }
    template<class T>
    void keep(const T* record)
    {
        // The argument belongs to the caller, so a copy is stored. A null argument still takes a
        // slot, which keeps the positions of the later records.
        received.push_back(clone(record));
    }

    std::unique_ptr<CommandResult> login(const LoginInfo* aLoginInfo, qint64& aLoginId) override
    {
        std::lock_guard lock(mutex);
        keep(aLoginInfo);
        // Larger than 32 bits can hold, so a truncated id would be noticed.
        aLoginId = 9876543210LL;
        return result("Login");
    }
    std::unique_ptr<CommandResult> personalBet(const BetUserInfo* u, const BetWareInfo* w, const BetSchemeInfo* s,
                                               qint32 depth, const BetAutoBuySettings* a, const CASignInfo* c,
                                               std::unique_ptr<BetVoucherInfo>& voucher) override
    {
        std::lock_guard lock(mutex);
        // The comma operator evaluates from left to right, so the records are stored in parameter
        // order; depth goes to scalars instead.
        keep(u), keep(w), keep(s), keep(a), keep(c);
        scalars = {depth};
        voucher = filled<BetVoucherInfo>(2);
        return result("PersonalBet");
    }
    std::unique_ptr<CommandResult> togetherInitiateBet(const BetUserInfo* u, qint32 depth, const BetWareInfo* w,
                                                       const BetSchemeInfo* s, const BetTogetherInitiateSettings* t,
                                                       const BetAutoBuySettings* a, const CASignInfo* c,
                                                       std::unique_ptr<BetVoucherInfo>& voucher) override
    {
        std::lock_guard lock(mutex);
        keep(u), keep(w), keep(s), keep(t), keep(a), keep(c);
        scalars = {depth};
        voucher = filled<BetVoucherInfo>(3);
        return result("TogetherInitiateBet");
    }
    std::unique_ptr<CommandResult> getHistoryOrders(qint64 loginId, qint64 lotteryId, DayCount start, DayCount end,
                                                    qint32 state, qint32 type,
                                                    std::unique_ptr<OrderHistoryArray>& orders) override
    {
        std::lock_guard lock(mutex);
        scalars = {loginId, lotteryId, start, end, state, type};
        orders = filled<OrderHistoryArray>(4);
        return result("GetHistoryOrders");
    }
    std::unique_ptr<CommandResult> userRegister(const RegisterVO* vo) override
    {
        std::lock_guard lock(mutex);
        keep(vo);
        return result("UserRegister");
    }
    std::unique_ptr<CommandResult> getAccountDetails(qint64 userId, DayCount start, DayCount end, qint64 type,
                                                     std::unique_ptr<AccountChangeArray>& changes) override
    {
        std::lock_guard lock(mutex);
        scalars = {userId, start, end, type};
        changes = filled<AccountChangeArray>(5);
        return result("GetAccountDetails");
    }
    void submitWithDraw() override
    {
        std::lock_guard lock(mutex);
        // The answer is dropped: the call still notes its name and can raise, but nullResult has
        // no effect. The same holds for getWebLoginCookie.
        result("SubmitWithDraw");
    }
    std::unique_ptr<CommandResult> modifyPassword(qint64 loginId, const QString& oldPwd, const QString& newPwd) override
    {
        std::lock_guard lock(mutex);
        scalars = {loginId, oldPwd, newPwd};
        return result("ModifyPassword");
    }
    std::unique_ptr<CommandResult> modifyUserInfo(qint64 userId, const UserVO* vo) override
    {
        std::lock_guard lock(mutex);
        scalars = {userId};
        keep(vo);
        return result("ModifyUserInfo");
    }
    QString getWebLoginCookie(const QString& value) override
    {
        std::lock_guard lock(mutex);
        scalars = {value};
        result("GetWebLoginCookie");
        return QStringLiteral("cookie=") + value;
    }
    std::unique_ptr<CommandResult> getLoginVOAndUserVO(qint64 loginId, std::unique_ptr<LoginVO>& login,
                                                       std::unique_ptr<UserVO>& user) override
    {
        std::lock_guard lock(mutex);
        scalars = {loginId};
        login = filled<LoginVO>(6);
        user = filled<UserVO>(7);
        return result("GetLoginVOAndUserVO");
    }
    std::unique_ptr<CommandResult> getTogetherList(qint64 wareId, qint32 searchType, const QString& nameOrId,
                                                   std::unique_ptr<OrderTogetherArray>& list) override
    {
        std::lock_guard lock(mutex);
        scalars = {wareId, searchType, nameOrId};
        list = filled<OrderTogetherArray>(8);
        return result("GetTogetherList");
    }
    std::unique_ptr<CommandResult> uploadTickets(QByteArray stream, QString& fileName) override
    {
        std::lock_guard lock(mutex);
        // The incoming name must be stored before the next line overwrites it: "a" is recorded,
        // and "upload/a.已存" goes back.
        scalars = {stream, fileName};
        fileName = QStringLiteral("upload/") + fileName + QStringLiteral(".已存");
        return result("UpaloadTickets");
    }
};

// One object serves all three interfaces, so calls through any of them end up in the same recorded
// state. Unlike Betting it has no switch for failures.
class Match final : public MatchContract::IMatchService,
                    public MatchContract::IManagerService,
                    public MatchContract::IClientService
{
public:
    std::mutex mutex;
    QList<QVariant> scalars;
    QByteArray lastOperation;

    // 70000 bytes do not fit a 16-bit length, so a large reply is covered.
    QByteArray getCurrentMatch(qint32 id) override { return note("GetCurrentMatch", {id}, QByteArray(70000, 'm')); }
    // The length is given because the text contains a zero byte; without it the array would end
    // after "sp".
    QByteArray getCurrentSp(qint32 id) override { return note("GetCurrentSp", {id}, QByteArray("sp\0\1", 4)); }
    QByteArray getMatch(qint32 id, const QString& key) override { return note("GetMatch", {id, key}, key.toUtf8()); }
    DayCount getServerTime() override
    {
        note("GetServerTime", {}, {});
        return 46371.75;
    }
    QString getCurrentIssue(const QString& id) override
    {
        note("GetCurrentIssue", {id}, {});
        return QStringLiteral("第") + id + QStringLiteral("期");
    }
    QByteArray getLog(const QString& date) override { return note("GetLog", {date}, date.toLatin1()); }
    qint32 userLogin(const QString& s, const QString& u, const QString& n, const QString& v) override
    {
        note("UserLogin", {s, u, n, v}, {});
        return 42;
    }
    QString getClientVer(qint32 id) override
    {
        note("GetClientVer", {id}, {});
        return QStringLiteral("1.91");
    }
    QByteArray getClientConfig(qint32 id) override
    {
        return note("GetClientConfig", {id},
                    QStringLiteral("AutoLoginUrl=http://x/%s?t=%s\r\n首页=http://y/").toUtf8());
    }

private:
    // Takes the lock itself, so the methods above must not hold it when they call. Methods that
    // return something other than bytes use it only for recording and ignore the empty reply.
    QByteArray note(const char* op, QList<QVariant> values, QByteArray reply)
    {
        std::lock_guard lock(mutex);
        lastOperation = op;
        scalars = std::move(values);
        return reply;
    }
};

// Betting holds a std::mutex and cannot be copied, so the invoker works on the caller's object,
// which has to outlive the dispatcher.
inline std::shared_ptr<rpc::Dispatcher> mainDispatcher(Betting& betting)
{
    auto d = std::make_shared<rpc::Dispatcher>();
    d->addService(LibraryName, MainContract::IClientService::InterfaceName,
                  std::make_shared<ClientServiceInvoker>(betting));
    return d;
}

inline std::shared_ptr<rpc::Dispatcher> matchDispatcher(Match& match, const rpc::Encryption& encryption)
{
    using namespace MatchContract;
    auto d = std::make_shared<rpc::Dispatcher>();
    d->setEncryption(encryption);
    // LibraryName and IClientService exist in both contract namespaces, and both are visible here,
    // so these names need the MatchContract prefix. The three invokers share the one match object.
    d->addService(MatchContract::LibraryName, IMatchService::InterfaceName,
                  std::make_shared<MatchServiceInvoker>(match));
    d->addService(MatchContract::LibraryName, IManagerService::InterfaceName,
                  std::make_shared<ManagerServiceInvoker>(match));
    d->addService(MatchContract::LibraryName, MatchContract::IClientService::InterfaceName,
                  std::make_shared<MatchContract::ClientServiceInvoker>(match));
    return d;
}

// Takes method and keys from default-constructed settings, so a dispatcher built with the result
// follows those defaults when they change.
inline rpc::Encryption matchEncryption()
{
    const rpc::MatchEncryptionSettings s;
    rpc::Encryption e;
    e.EncryptionMethod = s.method;
    e.EncryptionSendKey = s.sendKey;
    e.EncryptionRecvKey = s.receiveKey;
    return e;
}

} // namespace fake
