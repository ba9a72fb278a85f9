/*
 * Carries out the betting operations on the store: account statement, order history, group-buy
 * list, ticket uploads and the placing of bets. An upload is decoded and counted line by line as
 * it arrives, and a later bet on it compares the kept figures instead of reading the lines again.
 * Personal and group bets share placeBet(), which checks the request without locks first, then
 * repeats the checks that can go stale inside the transaction that writes order, balance,
 * statement line and voucher. Amounts are whole fen in the store and in the sums, and become yuan
 * in the replies.
 */
#include "DevBettingService.h"

#include "DevBettingReplies.h"

#include "TicketFile.h"

#include "BetScheme.h"
#include "Clock.h"
#include "DevBetRules.h"
#include "DevCertAuthority.h"
#include "DevMatchServices.h"
#include "DevPassword.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "Games.h"
#include "HttpServer.h"
#include "KivoException.h"
#include "MatchList.h"
#include "TextCodec.h"
#include "TogetherRules.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QStringDecoder>
#include <cmath>
#include <mutex>
#include <set>

using namespace MainContract;

namespace dev {

namespace {

// A refusal with its code; caught at the top of each operation.
struct Refusal
{
    QString code;
};

// placeBet() holds the catch that turns this into a reply, so its helpers and transaction lambdas
// may refuse from any depth; called outside that try, the exception would escape. Refusal has no
// base class, so the handlers for KivoException let it pass.
[[noreturn]] void refuse(const QString& code)
{
    throw Refusal {code};
}

// Turns "5, 12" into {5, 12}, keeping the order, because placeBet() compares it with the order of
// matches in the upload. One bad item spoils the whole list: "5,5", "0", "61" and an empty text
// all set ok to false.
QList<int> parseGameNos(const QString& text, bool& ok)
{
    ok = true;
    QList<int> out;
    std::set<int> seen;
    for (const QString& item : text.split(u',')) {
        bool itemOk = false;
        const int n = item.trimmed().toInt(&itemOk);
        if (!itemOk || n < 1 || n > 60 || !seen.insert(n).second) {
            ok = false;
            return {};
        }
        out << n;
    }
    return out;
}

// The refusal when the issue or one of the bet's matches is no longer on sale; empty when all are.
QString saleRefusal(const MatchList& schedule, const QList<int>& matches, double now)
{
    // An end equal to now already counts as closed. The issue is judged before its matches, so a
    // closed issue gives Bet702 even when a match number is wrong too.
    if (schedule.m_state != 1 || schedule.m_endTime <= now)
        return QStringLiteral("Bet702");
    for (const int id : matches) {
        const MatchRow* match = nullptr;
        for (int i = 0; i < schedule.count(); ++i)
            if (schedule.items(i)->FID == id)
                match = schedule.items(i);
        if (match == nullptr)
            return QStringLiteral("Bet703");
        if (match->m_state != 1)
            return QStringLiteral("Bet704");
        if (match->m_endSellTime <= now)
            return QStringLiteral("Bet705");
    }
    return {};
}

// What a sale depends on, as the store holds it now: the issue's state and end, and its matches' states and
// ends, without the rest of the schedule (no prices to read). False when there is no such issue.
bool loadSaleState(QSqlDatabase& db, int lottoId, const QString& issue, MatchList& schedule)
{
    // The LEFT JOIN keeps an issue that has no matches: it comes back as one row with null match
    // columns, so the caller can tell "no matches" from "no such issue".
    QSqlQuery q = dev::exec(db,
                            QStringLiteral("SELECT i.issue, i.state, i.end_time, m.no, m.state, m.end_sell_time FROM "
                                           "issues i LEFT JOIN matches m ON m.issue_id = i.id WHERE i.lotto_id = ? "
                                           "AND i.issue = ?"),
                            {lottoId, issue});
    // Cleared first because the rows are appended; a list used before would otherwise keep its old
    // matches.
    schedule.clear();
    bool found = false;
    while (q.next()) {
        found = true;
        // The issue's own columns repeat on each row, so setting them again per match changes
        // nothing.
        schedule.m_issue = q.value(0).toString();
        schedule.m_state = q.value(1).toInt();
        schedule.m_endTime = q.value(2).toDouble();
        if (q.value(3).isNull())
            continue;
        auto item = std::make_unique<MatchRow>();
        item->FID = q.value(3).toInt();
        item->m_state = q.value(4).toInt();
        item->m_endSellTime = q.value(5).toDouble();
        schedule.add(std::move(item));
    }
    return found;
}

// saleRefusal() on what the store holds now (read under the issue's lock).
QString saleRefusalNow(QSqlDatabase& db, int lottoId, const QString& issue, const QList<int>& matches, double now)
{
    // Loaded into a fresh list on purpose: the schedule placeBet() read earlier may be out of date
    // by the time the lock is held.
    MatchList schedule;
    if (!loadSaleState(db, lottoId, issue, schedule))
        return QStringLiteral("Bet701");
    return saleRefusal(schedule, matches, now);
}

// What a bet on an upload needs to know of it, counted once: the match numbers its lines name (those of the
// first line, comma-separated) and the games whose options every line fits (",44,47,"; empty for none).
struct UploadFigures
{
    // Numbers are written back from their parsed value, so "05" in the file is held as "5", the
    // same form placeBet() builds from the bet's own match list.
    QString matchNos;
    // The commas at both ends let a search for ",44," hit that game alone; a bare "44" would also
    // be found inside a longer number.
    QString fitLottos;
};

// Counts an upload's figures a line at a time, as the lines are decoded.
class UploadCounter
{
public:
    // Starts with the five games as candidates. Lines can strike games off but never add one, so
    // what is left after the last line fits every line.
    UploadCounter()
    {
        for (const int id : {GameIdHandicapResult, GameIdTotalGoals, GameIdGoalsOverUnderOddEven, GameIdCorrectScore,
                             GameIdHalfFullTime})
            m_fitting.push_back(gameById(id));
    }

    void add(const QString& line)
    {
        const QString trimmed = line.trimmed();
        // The first line fixes which matches, in which order, the whole file is about. It is then
        // tested below like the others, since a line can name its matches and still have bad
        // options.
        if (m_first) {
            m_first = false;
            QStringList nos;
            for (const QString& item : trimmed.split(u'/')) {
                // Without a colon indexOf() gives -1, and left(-1) keeps the whole item. A number
                // may come out of that, but the line still fails parseUploadLine(), which demands
                // the colon.
                const QString t = item.trimmed();
                const int no = t.left(t.indexOf(u':')).toInt(); // 0, which no line fits, when malformed
                m_gameNos << no;
                nos << QString::number(no);
            }
            m_figures.matchNos = nos.join(u',');
        }
        // Each remaining game tries the line with its own titles. Once no game is left, further
        // lines cost no parsing.
        std::erase_if(m_fitting, [&](Game* lotto) { return !parseUploadLine(*lotto, trimmed, m_gameNos).isEmpty(); });
    }

    UploadFigures figures() const
    {
        // With no line added there are no figures to give, and both texts stay empty.
        if (m_first)
            return {};
        UploadFigures f = m_figures;
        for (Game* lotto : m_fitting)
            f.fitLottos += QStringLiteral(",%1").arg(lotto->lottoID());
        // The closing comma is added to a non-empty list alone; with no fitting game the text
        // stays empty instead of becoming a lone comma.
        if (!f.fitLottos.isEmpty())
            f.fitLottos += u',';
        return f;
    }

private:
    bool m_first = true;
    QList<int> m_gameNos;
    UploadFigures m_figures;
    std::vector<Game*> m_fitting;
};

// For an upload whose text is already in the store. It runs the same counter as a fresh upload, so
// both ways arrive at the same figures for the same lines.
UploadFigures countUpload(const QStringList& lines)
{
    UploadCounter counter;
    for (const QString& line : lines)
        counter.add(line);
    return counter.figures();
}

// An upload as the store keeps it: decoded (GBK, the client's ANSI code page; UTF-8 only behind a byte-order
// mark: guessing is unsafe, many GBK texts are valid UTF-8 too, "胜" is CA A4, "平" C6 BD), each line without the CR
// before its LF, lines joined by LF. An empty line is a line, at the end as inside: it names no ticket, and a
// bet on the file is refused for it. Decoded a block of lines at a time into UTF-8, the store's own form, so the
// text is held once beside the bytes and in about their size (UTF-16 would double it).
QByteArray uploadText(const QByteArray& data, UploadCounter& counter, qsizetype& lineCount)
{
    // The mark decides the decoding of the whole upload, and its three bytes are skipped below so
    // that they do not become part of the first line.
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    QByteArray text;
    // At most 3 UTF-8 bytes for 2 GBK ones; pages reserved and never written are not taken from the system.
    text.reserve(data.size() / 2 * 3 + 2);
    lineCount = 0;
    // Takes a line without its LF. The view may point into the current block, which is replaced on
    // the next round, so the text is copied into owned before it is encoded and counted.
    const auto addLine = [&](QStringView line) {
        // One CR is dropped at most; a second one before it stays part of the line.
        if (line.endsWith(u'\r'))
            line.chop(1);
        // The LF goes in front of each line but the first, so the stored text has no closing LF
        // and splitting it at LF gives back lineCount lines.
        if (lineCount > 0)
            text += '\n';
        const QString owned = line.toString();
        text += owned.toUtf8();
        counter.add(owned);
        ++lineCount;
    };
    constexpr qsizetype Block = 1 << 20;
    qsizetype pos = utf8 ? 3 : 0;
    // The loop body must run once even with nothing to decode: data that is a byte-order mark
    // alone starts at its end and still has to yield its one empty line.
    do {
        // A block ends after a line feed: no GBK character has that byte inside it.
        qsizetype end = std::min(data.size(), pos + Block);
        // The search starts at the block's last byte, not after it, so a line feed sitting exactly
        // there ends the block without pulling in another line. With no line feed left, the block
        // takes the rest of the data.
        if (end < data.size()) {
            const qsizetype lf = data.indexOf('\n', end - 1);
            end = lf < 0 ? data.size() : lf + 1;
        }
        // The raw-data array borrows the bytes instead of copying them, so data must stay alive
        // and unchanged until the block is decoded.
        const QByteArray bytes = QByteArray::fromRawData(data.constData() + pos, end - pos);
        const QString block = utf8 ? QString::fromUtf8(bytes) : kivo::fromGbk(bytes);
        pos = end;
        // Traced on "A\n\n": line "A", then an empty line, then nothing after the last line feed.
        // lineCount is 2 and the text is "A\n", which splits into "A" and "" again.
        qsizetype from = 0;
        for (;;) {
            const qsizetype lf = block.indexOf(u'\n', from);
            if (lf < 0) {
                // The text's last line; a block before the end ends with its line feed. After the last line's
                // line feed nothing follows: that is no line of its own.
                if (pos >= data.size() && (from < block.size() || lineCount == 0))
                    addLine(QStringView(block).mid(from));
                break;
            }
            addLine(QStringView(block).mid(from, lf - from));
            from = lf + 1;
        }
    } while (pos < data.size());
    return text;
}

// Accounts with an upload under way on this instance: one at a time each.
class UploadTurn
{
public:
    // insert() reports false when the account is already in the set, so looking and entering are
    // one step under the mutex and two calls cannot both get the turn.
    explicit UploadTurn(qint64 userId)
        : m_userId(userId)
    {
        std::lock_guard lock(s_mutex);
        m_taken = s_busy.insert(userId).second;
    }
    ~UploadTurn()
    {
        // A call that did not get the turn must leave the set alone; erasing here would end the
        // turn of the call that holds it.
        if (!m_taken)
            return;
        std::lock_guard lock(s_mutex);
        s_busy.erase(m_userId);
    }
    UploadTurn(const UploadTurn&) = delete;
    UploadTurn& operator=(const UploadTurn&) = delete;
    bool taken() const { return m_taken; }

private:
    // Static, so the calls of this process share one set. The mutex guards it alone and is held
    // for the insert or erase, not for the upload.
    static inline std::mutex s_mutex;
    static inline std::set<qint64> s_busy;
    qint64 m_userId;
    bool m_taken = false;
};

// The client of the call has gone away: work for it would be answered to nobody.
bool clientGone()
{
    // Without a current call, or with one that has no socket, the answer is false, so work started
    // outside a client connection is not abandoned.
    const HttpCall* call = HttpCall::current();
    return call != nullptr && call->socket >= 0 && call->clientGone();
}

// Checks the group-buy terms against each other and against the scheme's price in fen, refusing at
// the first that fails. The order matters: Shares is known to be at least 1 before it divides, and
// shareMoney is settled before the initiator's and the bail money are computed from it.
void checkTogether(const BetTogetherInitiateSettings& s, qint64 schemeFen)
{
    if (s.Title.size() > 100)
        refuse(QStringLiteral("Bet4102"));
    if (s.Description.trimmed().isEmpty())
        refuse(QStringLiteral("Bet4103"));
    if (s.Description.size() > 1000)
        refuse(QStringLiteral("Bet4104"));
    if (s.Money <= 0)
        refuse(QStringLiteral("Bet4105"));
    if (s.Money != schemeFen)
        refuse(QStringLiteral("Bet4124"));
    if (s.Shares < 1 || s.Shares > s.Money)
        refuse(QStringLiteral("Bet4106"));
    // The price of a share is not free to choose: for 1000 fen in 3 shares the check further down
    // demands (1000 + 2) / 3 = 334. Rounded up, the shares together may bring in slightly more
    // than the scheme costs, here 1002.
    if (s.shareMoney <= 0)
        refuse(QStringLiteral("Bet4107"));
    if (s.shareMoney < 100)
        refuse(QStringLiteral("Bet4108"));
    // Money per share rounded up to the fen, as the group-buy form computes it.
    if (s.shareMoney != (s.Money + s.Shares - 1) / s.Shares)
        refuse(QStringLiteral("Bet4109"));
    if (s.CommisionPercent < 0)
        refuse(QStringLiteral("Bet4110"));
    if (s.CommisionPercent > 10)
        refuse(QStringLiteral("Bet4111"));
    if (s.InitiatorShares < 1 || s.InitiatorShares > s.Shares)
        refuse(QStringLiteral("Bet4112"));
    // The commission sets the least percentage the initiator must hold, and the share count is
    // rounded up: 5 percent of 30 shares is 1.5, so 2 shares. A group buy of one share is set to 1
    // directly.
    const qint64 minShares = s.Shares == 1
        ? 1
        : static_cast<qint64>(
            std::ceil(static_cast<double>(kivo::minInitiatorPercent(s.CommisionPercent) * s.Shares) / 100.0));
    if (s.InitiatorShares < minShares)
        refuse(QStringLiteral("Bet4113"));
    if (s.InitiatorMoney <= 0)
        refuse(QStringLiteral("Bet4114"));
    // Ties the amount that placeBet() will debit to the shares taken, so the two cannot drift
    // apart.
    if (s.InitiatorMoney != s.InitiatorShares * s.shareMoney)
        refuse(QStringLiteral("Bet4115"));
    if (s.IsBail) {
        // Bail covers shares the initiator has not bought already, so both together must fit into
        // the total.
        if (s.BailShares < 0 || s.BailShares + s.InitiatorShares > s.Shares)
            refuse(QStringLiteral("Bet4116"));
        // At least 2 percent, rounded up: 120 shares give 2.4 and need 3. Because of the rounding
        // the minimum is never 0, so a bail without shares is refused.
        if (s.BailShares < static_cast<qint64>(std::ceil(static_cast<double>(s.Shares) * 0.02)))
            refuse(QStringLiteral("Bet4117"));
        if (s.BailMoney < 0)
            refuse(QStringLiteral("Bet4118"));
        if (s.BailMoney != s.BailShares * s.shareMoney)
            refuse(QStringLiteral("Bet4119"));
    } else {
        // Without bail both figures must be zero, so the stored row cannot show a bail that was
        // not agreed.
        if (s.BailShares != 0)
            refuse(QStringLiteral("Bet4116"));
        if (s.BailMoney != 0)
            refuse(QStringLiteral("Bet4118"));
    }
    if (s.IsCustomAdvancedDelayMinutes && (s.CustomAdvancedDelayMinutes < 0 || s.CustomAdvancedDelayMinutes > 1440))
        refuse(QStringLiteral("Bet4120"));
    // The accessor is not const, hence the cast; the list is read here and left as it is.
    auto* names = const_cast<BetTogetherInitiateSettings&>(s).allowJoinUserLoginNickName();
    for (int i = 0; i < names->count(); ++i)
        if (names->items(i).trimmed().isEmpty())
            refuse(QStringLiteral("Bet4121"));
    // An empty password means none is wanted; otherwise 4 to 32 characters are accepted.
    // placeBet() stores just the fact that there is one.
    if (!s.JoinPassword.isEmpty() && s.JoinPassword.size() < 4)
        refuse(QStringLiteral("Bet4122"));
    if (s.JoinPassword.size() > 32)
        refuse(QStringLiteral("Bet4123"));
}

// A login name shown to everybody: its first two characters, the rest hidden without telling its length.
QString maskedName(const QString& name)
{
    // left() returns the whole text when it is shorter, so a one-character name appears in full
    // before the stars.
    return name.left(2) + QStringLiteral("**");
}

// The answer already given to a bet with this request identifier, if any.
std::unique_ptr<BetVoucherInfo> storedVoucher(QSqlDatabase& db, qint64 userId, const QString& requestId)
{
    // An empty identifier stands for none, so such a bet is never taken for a repeat.
    if (requestId.isEmpty())
        return nullptr;
    // The search is limited to the user's own orders, so equal identifiers from two accounts do
    // not meet. The join needs the voucher row, which is written in the same transaction as the
    // order.
    QSqlQuery q
        = dev::exec(db,
                    QStringLiteral("SELECT v.order_id, v.together_id, v.decuct_fen, v.freeze_fen FROM orders o "
                                   "JOIN vouchers v ON v.order_id = o.id WHERE o.user_id = ? AND o.request_id = ?"),
                    {userId, requestId});
    if (!q.next())
        return nullptr;
    auto v = std::make_unique<BetVoucherInfo>();
    v->OrderId = q.value(0).toLongLong();
    v->TogegherId = q.value(1).toLongLong();
    v->DecuctMoney = yuan(q.value(2).toLongLong());
    v->FreezeMoney = yuan(q.value(3).toLongLong());
    return v;
}

} // namespace

// Writes on the connection it is given, so the line belongs to the caller's transaction and stands
// or falls with the balance change. The before and after amounts are stored as passed, not read
// from the account here.
void addMovement(QSqlDatabase& db, qint64 userId, qint64 loginId, int kind, qint64 reasonId, qint64 amountFen,
                 qint64 fundBefore, qint64 fundAfter, qint64 frozenBefore, qint64 frozenAfter, const QString& desc,
                 double time)
{
    dev::exec(
        db,
        QStringLiteral("INSERT INTO account_changes (user_id, login_id, reason_type, reason_id, amount_fen, "
                       "fund_before, fund_after, frozen_before, frozen_after, reason_desc, change_time) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {userId, loginId, kind, reasonId, amountFen, fundBefore, fundAfter, frozenBefore, frozenAfter, desc, time});
}

BettingService::BettingService(DevStore& store, IClock& clock)
    : m_store(store)
    , m_clock(clock)
    , m_hasher(&PasswordHasher::pbkdf2())
{ }

std::unique_ptr<CommandResult> BettingService::getAccountDetails(qint64 aUserID, DayCount aStartDate, DayCount aEndDate,
                                                                 qint64 aType,
                                                                 std::unique_ptr<AccountChangeArray>& aChanges)
{
    // Emptied before the first check, so a refusal cannot leave the caller with an older list.
    aChanges.reset();
    const auto session = currentSession();
    if (!session)
        return refusal(QStringLiteral("Bet902"));
    // The account asked for must be the session's own; the ID in the call alone opens nothing.
    if (session->userId != aUserID)
        return refusal(QStringLiteral("Bet903"));
    QSqlDatabase db = m_store.connection();
    QSqlQuery user = dev::exec(db, QStringLiteral("SELECT user_name FROM users WHERE id = ?"), {aUserID});
    if (!user.next())
        return refusal(QStringLiteral("Bet901"));
    const QString userName = user.value(0).toString();
    // The range includes its start and leaves out its end, so a line on the border of two
    // adjoining ranges shows up once. Type 0 takes all kinds, which is why aType is bound twice:
    // for the test against 0 and for the comparison.
    QSqlQuery q = dev::exec(
        db,
        QStringLiteral(
            "SELECT id, login_id, reason_type, reason_id, amount_fen, fund_before, fund_after, frozen_before, "
            "frozen_after, reason_desc, change_time, memo FROM account_changes WHERE user_id = ? AND "
            "change_time >= ? AND change_time < ? AND (? = 0 OR reason_type = ?) ORDER BY id"),
        {aUserID, aStartDate, aEndDate, aType, aType});
    // Filled apart and handed over at the end, so an exception while reading leaves aChanges
    // empty.
    auto changes = std::make_unique<AccountChangeArray>();
    while (q.next()) {
        AccountChange* c = changes->addNew();
        c->CHANGE_ID = q.value(0).toLongLong();
        c->ACCOUNT_ID = aUserID;
        // Another session's login ID would let its holder be impersonated.
        c->LOGIN_ID = q.value(1).toLongLong() == session->loginId ? session->loginId : 0;
        c->USER_ID = aUserID;
        c->USER_NAME = userName;
        c->REASON_TYPE = q.value(2).toLongLong();
        // The store has one kind per line, and both reply fields carry it.
        c->CHANGE_TYPE = c->REASON_TYPE;
        c->REASON_ID = q.value(3).toLongLong();
        c->AMOUNT = yuan(q.value(4).toLongLong());
        c->FUND_BEFORE = yuan(q.value(5).toLongLong());
        c->FUND_AFTER = yuan(q.value(6).toLongLong());
        c->FROZEN_BEFORE = yuan(q.value(7).toLongLong());
        c->FROZEN_AFTER = yuan(q.value(8).toLongLong());
        c->REASON_DESC = q.value(9).toString();
        c->CHANGE_TIME = q.value(10).toDouble();
        c->MEMO = q.value(11).toString();
    }
    aChanges = std::move(changes);
    return success();
}

std::unique_ptr<CommandResult> BettingService::getHistoryOrders(qint64 aLoginID, qint64 aLotteryID, DayCount aStartDate,
                                                                DayCount aEndDate, qint32 aState, qint32 aType,
                                                                std::unique_ptr<OrderHistoryArray>& aOrderHistorys)
{
    aOrderHistorys.reset();
    const auto session = currentSession();
    if (!session)
        return refusal(QStringLiteral("Bet902"));
    // The call names a login, but the query goes by the session's user, so orders placed under the
    // account's other logins are listed too.
    if (session->loginId != aLoginID)
        return refusal(QStringLiteral("Bet903"));
    // Several arguments have a value that switches their filter off: a negative lottery ID, state
    // -100 and type 0. A type outside 0 to 3 matches no clause and gives an empty list, not a
    // refusal.
    QSqlDatabase db = m_store.connection();
    // Type: 0 all, 1 won, 2 personal, 3 started group buys, 4 joined group buys (none are joined here).
    QSqlQuery q = dev::exec(
        db,
        QStringLiteral("SELECT o.id, o.together_id, o.lotto_id, o.issue, o.money_fen, o.total_bonus_fen, o.state, "
                       "o.consume_point, o.buy_time, COALESCE(t.buyed_shares * 100.0 / t.shares, 100) FROM orders o "
                       "LEFT JOIN togethers t ON t.id = o.together_id WHERE o.user_id = ? AND o.buy_time >= ? AND "
                       "o.buy_time < ? AND (? < 0 OR o.lotto_id = ?) AND (? = -100 OR o.state = ?) AND (? = 0 OR (? = "
                       "1 AND o.total_bonus_fen > 0) OR (? = 2 AND o.together_id = 0) OR (? = 3 AND o.together_id <> "
                       "0)) ORDER BY o.id"),
        {session->userId, aStartDate, aEndDate, aLotteryID, aLotteryID, aState, aState, aType, aType, aType, aType});
    auto orders = std::make_unique<OrderHistoryArray>();
    while (q.next()) {
        OrderHistory* o = orders->addNew();
        o->OrderId = q.value(0).toLongLong();
        o->TogetherId = q.value(1).toLongLong();
        o->LotteryId = q.value(2).toLongLong();
        o->WareIssue = q.value(3).toString();
        o->Money = yuan(q.value(4).toLongLong());
        o->TotalBonus = yuan(q.value(5).toLongLong());
        o->State = q.value(6).toInt();
        o->ConsumePoint = q.value(7).toLongLong();
        o->Buytime = q.value(8).toDouble();
        // Percentage of shares sold: 30 of 120 gives 25. An order without a group buy has no
        // joined row, and COALESCE makes it 100.
        o->Progress = q.value(9).toDouble();
    }
    aOrderHistorys = std::move(orders);
    return success();
}

// The unnamed number is ignored. The text may be the initiator's full user name or the group buy's
// ID written as text, compared exactly; an empty text lists all. Ware 0 stands for all games.
std::unique_ptr<CommandResult> BettingService::getTogetherList(qint64 aWareID, qint32, const QString& aNameOrID,
                                                               std::unique_ptr<OrderTogetherArray>& TogetherList)
{
    TogetherList.reset();
    // The list is public, but a call that carries a session keeps it alive like any other.
    currentSession();
    QSqlDatabase db = m_store.connection();
    // Both the group buy and its order must be in state 0 or 1, so a change of state on either
    // side takes the entry off the list.
    QSqlQuery q = dev::exec(
        db,
        QStringLiteral(
            "SELECT t.id, o.lotto_id, o.issue, o.pass_mode, o.buy_time, t.state, t.shares, t.buyed_shares, "
            "t.money_fen, t.share_money_fen, u.user_name, t.commision_percent, t.is_bail, t.bail_shares, "
            "t.bail_money_fen, t.title, t.description, o.upload_file, t.is_advanced, o.multiple FROM "
            "togethers t JOIN orders o ON o.id = t.order_id JOIN users u ON u.id = t.user_id WHERE (? = 0 "
            "OR o.lotto_id = ?) AND (? = '' OR u.user_name = ? OR CAST(t.id AS TEXT) = ?) AND t.state IN (0, 1) AND "
            "o.state IN (0, 1) ORDER BY t.id"),
        {aWareID, aWareID, aNameOrID, aNameOrID, aNameOrID});
    auto list = std::make_unique<OrderTogetherArray>();
    while (q.next()) {
        OrderTogether* t = list->addNew();
        t->ID = q.value(0).toLongLong();
        t->LotteryId = q.value(1).toLongLong();
        t->WareIssue = q.value(2).toString();
        t->Pass = q.value(3).toString();
        t->BuyTime = q.value(4).toDouble();
        t->State = q.value(5).toInt();
        t->Shares = q.value(6).toInt();
        t->BuyedShare = q.value(7).toInt();
        t->LeftShares = t->Shares - t->BuyedShare;
        // The test for zero shares keeps the division defined. The factor 100.0 also makes it a
        // floating-point one, so 1 of 3 shares gives 33.3 and not 33.
        t->Progress = t->Shares > 0 ? t->BuyedShare * 100.0 / t->Shares : 0;
        t->Money = yuan(q.value(8).toLongLong());
        t->shareMoney = yuan(q.value(9).toLongLong());
        // This list is answered without a session, so the initiator's name is cut before it leaves
        // the service.
        t->InitiateBuyer = maskedName(q.value(10).toString());
        t->CommisionPercent = q.value(11).toDouble();
        t->IsBail = q.value(12).toBool();
        t->BailShares = q.value(13).toInt();
        t->BailMoney = yuan(q.value(14).toLongLong());
        t->Caption = q.value(15).toString();
        t->Description = q.value(16).toString();
        t->UploadFilename = q.value(17).toString();
        t->IsUploaded = !t->UploadFilename.isEmpty();
        t->IsAdvanced = q.value(18).toBool();
        t->together_multiple = q.value(19).toInt();
        t->TogetherCount = 1;
    }
    TogetherList = std::move(list);
    return success();
}

// Takes the bytes by value so that it can let them go as soon as they are decoded. The quota entry
// is written in a transaction of its own before the decoding, so an upload given up later still
// counts towards the day. aFileName is set after the text is stored and stays empty in the other
// cases.
std::unique_ptr<CommandResult> BettingService::uploadTickets(QByteArray aTicketsStream, QString& aFileName)
{
    aFileName.clear();
    const auto session = currentSession();
    if (!session)
        return refusal(QStringLiteral("Bet902"));
    // The shared reply for an upload that is turned down: unlike refusal(), it carries no code.
    const auto unaccepted = [] {
        auto r = std::make_unique<CommandResult>();
        r->Result = false;
        return r;
    };
    // The client's name is never used: the service names the file.
    if (aTicketsStream.isEmpty()
        || aTicketsStream.size() > m_store.intSetting(devkey::MaxUploadBytes, static_cast<int>(MaxUploadStreamBytes)))
        return unaccepted();
    // One upload of an account at a time; a client that gave up is not served.
    const UploadTurn turn(session->userId);
    // The turn lives until the function returns, by whatever path, so the account is freed even
    // when a later step throws.
    if (!turn.taken() || clientGone())
        return unaccepted();
    // This is the present moment as a day count, not midnight, so "today - 1" below means the last
    // 24 hours.
    const double today = kivo::toDayCount(m_clock.now());
    // A return inside the lambda leaves the lambda alone, so the result has to be carried out in a
    // flag.
    bool overQuota = false;
    m_store.transaction([&](QSqlDatabase& db) {
        // The account's uploads are counted one after another on every instance.
        dev::lockKey(db, dev::LockSpace::Account, QString::number(session->userId));
        // Uploads that no bet used are removed after the keeping time; the day's log after two days.
        const double keep = std::max(1, m_store.intSetting(devkey::UploadKeepHours, 24)) / 24.0;
        // This clears old uploads of all accounts, not just the caller's. An upload named by an
        // order is kept whatever its age.
        dev::exec(db,
                  QStringLiteral("DELETE FROM uploads WHERE created < ? AND file_name NOT IN (SELECT upload_file FROM "
                                 "orders WHERE upload_file <> '')"),
                  {today - keep});
        // The log is kept for two days while the quota looks back one, so the clean-up cannot
        // remove an entry that still counts.
        dev::exec(db, QStringLiteral("DELETE FROM upload_log WHERE created < ?"), {today - 2});
        QSqlQuery q = dev::exec(
            db,
            QStringLiteral(
                "SELECT COUNT(*), COALESCE(SUM(bytes), 0) FROM upload_log WHERE user_id = ? AND created >= ?"),
            {session->userId, today - 1});
        q.next();
        const qint64 files = q.value(0).toLongLong();
        const qint64 bytes = q.value(1).toLongLong();
        // Ends the SELECT before the INSERT runs on the same connection.
        q.finish();
        // The present upload is included in both sums, and reaching a limit exactly is allowed:
        // with the default of 100 files, 99 earlier ones let this one pass and 100 do not.
        if (files + 1 > m_store.intSetting(devkey::UploadFilesPerDay, 100)
            || bytes + aTicketsStream.size()
                > m_store.int64Setting(devkey::UploadBytesPerDay, 4 * qint64(MaxUploadStreamBytes))) {
            overQuota = true;
            return;
        }
        dev::exec(db, QStringLiteral("INSERT INTO upload_log (user_id, created, bytes) VALUES (?, ?, ?)"),
                  {session->userId, today, aTicketsStream.size()});
    });
    if (overQuota)
        return unaccepted();
    UploadCounter counter;
    qsizetype lineCount = 0;
    QByteArray text = uploadText(aTicketsStream, counter, lineCount);
    // uploadText() reserved for the worst case, about one and a half times the input; the unused
    // part is returned before the text is stored.
    text.squeeze();
    // The received bytes are not needed any more: released before the store makes its own copy of the text.
    aTicketsStream = QByteArray();
    // Counted here, once: a bet on the upload then reads its figures instead of its lines.
    const UploadFigures figures = counter.figures();
    // Asked again because decoding a large upload takes time, and the store need not keep a file
    // whose name nobody will receive.
    if (clientGone())
        return unaccepted();
    // The clock is read again, so the name and the creation time show when the text was ready, not
    // when the call came in.
    const QDateTime now = m_clock.now();
    // The time gives a readable name and the 64 random bits, as 16 hex digits padded with zeros,
    // keep uploads of the same second apart.
    const QString name = QStringLiteral("T%1-%2.txt")
                             .arg(now.toString(QStringLiteral("yyyyMMddhhmmss")))
                             .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    // SQLite takes the UTF-8 bytes as they are (bound without a copy, read as text by the cast); PostgreSQL's
    // driver wants the text as a string.
    const bool postgres = m_store.isPostgres();
    const QVariant lines = postgres ? QVariant(QString::fromUtf8(text)) : QVariant(text);
    // On PostgreSQL the value now holds its own string, so the bytes would be a second copy. On
    // SQLite the variant shares the array, and there is nothing to gain by clearing it.
    if (postgres)
        text = QByteArray();
    m_store.transaction([&](QSqlDatabase& db) {
        dev::exec(
            db,
            postgres ? QStringLiteral("INSERT INTO uploads (file_name, created, line_count, lines, user_id, "
                                      "match_nos, fit_lottos) VALUES (?, ?, ?, ?, ?, ?, ?)")
                     : QStringLiteral("INSERT INTO uploads (file_name, created, line_count, lines, user_id, "
                                      "match_nos, fit_lottos) VALUES (?, ?, ?, CAST(? AS TEXT), ?, ?, ?)"),
            {name, kivo::toDayCount(now), lineCount, lines, session->userId, figures.matchNos, figures.fitLottos});
    });
    // Set after the insert has returned, so a name the caller receives belongs to a stored upload.
    aFileName = name;
    return success();
}

std::unique_ptr<CommandResult> BettingService::personalBet(const BetUserInfo* aBetUserInfo,
                                                           const BetWareInfo* aBetwareInfo,
                                                           const BetSchemeInfo* aBetSchemeInfo, qint32 aOrderOpenDepth,
                                                           const BetAutoBuySettings* aBetAutoBuySettings,
                                                           const CASignInfo* aCaSignInfo,
                                                           std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    // The null pointer in the place of the group-buy terms is what makes this a personal bet in
    // placeBet().
    return placeBet(aBetUserInfo, aBetwareInfo, aBetSchemeInfo, aOrderOpenDepth, nullptr, aBetAutoBuySettings,
                    aCaSignInfo, aBetVoucherInfo);
}

std::unique_ptr<CommandResult>
BettingService::togetherInitiateBet(const BetUserInfo* aBetUserInfo, qint32 aOrderOpenDepth,
                                    const BetWareInfo* aBetWareInfo, const BetSchemeInfo* aBetSchemeInfo,
                                    const BetTogetherInitiateSettings* aBetTogetherInitiateSettings,
                                    const BetAutoBuySettings* aBetAutoBuySettings, const CASignInfo* aCASignInfo,
                                    std::unique_ptr<BetVoucherInfo>& aBetVoucherInfo)
{
    // Missing terms must be refused here: passed on as null, they would turn the group buy into a
    // personal bet for the full price.
    if (aBetTogetherInitiateSettings == nullptr)
        return refusal(QStringLiteral("Bet4105"));
    return placeBet(aBetUserInfo, aBetWareInfo, aBetSchemeInfo, aOrderOpenDepth, aBetTogetherInitiateSettings,
                    aBetAutoBuySettings, aCASignInfo, aBetVoucherInfo);
}

// Order of work: session, repeated request, signature, scheme, upload or contents, sale state,
// price, group-buy terms, then the write. Up to the write nothing is locked, so those checks serve
// to refuse early; sale state and balance are judged again inside the transaction. A null together
// means a personal bet. The voucher is handed over on success alone.
std::unique_ptr<CommandResult> BettingService::placeBet(const BetUserInfo* user, const BetWareInfo* ware,
                                                        const BetSchemeInfo* scheme, qint32 openDepth,
                                                        const BetTogetherInitiateSettings* together,
                                                        const BetAutoBuySettings* autoBuy, const CASignInfo* sign,
                                                        std::unique_ptr<BetVoucherInfo>& voucher)
{
    voucher.reset();
    try {
        if (user == nullptr || user->UserName.trimmed().isEmpty())
            refuse(QStringLiteral("Bet103"));
        const auto session = currentSession();
        if (!session)
            refuse(QStringLiteral("Bet902"));
        // Both IDs must match the session exactly, while the user name may differ in upper and
        // lower case.
        if (session->loginId != user->LoginID || session->userId != user->UserID
            || session->userName.compare(user->UserName, Qt::CaseInsensitive) != 0)
            refuse(QStringLiteral("Bet903"));
        // A repeated request identifier gets the first answer, whatever has changed since.
        HttpCall* call = HttpCall::current();
        // Outside an HTTP call there is no identifier, and the bet is handled as a new one.
        const QString requestId = call != nullptr ? QString::fromStdString(call->requestId) : QString();
        {
            QSqlDatabase db = m_store.connection();
            // The identifier alone is compared, not the bet behind it, so a client has to send a
            // new one for each new bet.
            if (auto first = storedVoucher(db, session->userId, requestId)) {
                dropReplyOnRequest(call);
                voucher = std::move(first);
                return success();
            }
        }
        // A certificate session's bet carries a signature over its text; a password session's an empty record.
        if (const QString code = checkBetSignature(m_store, m_clock, session->loginId,
                                                   ware != nullptr ? ware->LotteryID : 0, scheme, sign);
            !code.isEmpty())
            refuse(code);
        // Buying further issues automatically is not accepted: the settings may be present, but
        // their issue count has to be 0.
        if (autoBuy != nullptr && autoBuy->ExpectIssues != 0)
            refuse(QStringLiteral("Bet4201"));

        if (ware == nullptr)
            refuse(QStringLiteral("Bet601"));
        // gameById() throws for an unknown game; the small try turns that into the code for the
        // game instead of letting it leave the operation.
        Game* lotto = nullptr;
        try {
            lotto = gameById(ware->LotteryID);
        } catch (const KivoException&) {
            refuse(QStringLiteral("Bet601"));
        }
        if (ware->WareIssue.trimmed().isEmpty())
            refuse(QStringLiteral("Bet201"));
        // Read once: this instant decides the first sale check and the one under the lock, and it
        // is stored as the order's time. What the second check looks at anew is the store's state,
        // not the clock.
        const double now = kivo::toDayCount(m_clock.now());
        // Declared outside the block because its issue text is used to the end, for the lock, the
        // order and the statement line.
        MatchList schedule;
        {
            QSqlDatabase db = m_store.connection();
            if (!loadSaleState(db, lotto->lottoID(), ware->WareIssue, schedule))
                refuse(QStringLiteral("Bet701"));
        }
        // Asked before the scheme is read, so a closed issue is reported ahead of faults in the
        // bet; the matches are not known yet and follow further down.
        if (schedule.m_state != 1 || schedule.m_endTime <= now)
            refuse(QStringLiteral("Bet702"));

        // Form 1 carries its contents in the request and form 5 names an upload; the two branches
        // below are built on there being no third form.
        if (scheme == nullptr || (scheme->BetSchemeForm != 1 && scheme->BetSchemeForm != 5))
            refuse(QStringLiteral("Bet301"));
        if (scheme->multiple < 1 || scheme->multiple > m_store.intSetting(devkey::MaxMultiple, 99999))
            refuse(QStringLiteral("Bet304"));
        const double money = scheme->Money;
        // Bets cost whole yuan: exactly, not nearly (1.9999999999 is no price).
        if (!std::isfinite(money) || money <= 0 || money > 1e12 || money != std::trunc(money))
            refuse(QStringLiteral("Bet305"));
        // Exact, as the amount is whole and at most 1e12: times 100 that is 1e14, which a double
        // still holds without rounding. 24 yuan become 2400 fen.
        const qint64 moneyFen = std::llround(money * 100);
        if (scheme->OriginalOrderId < 0)
            refuse(QStringLiteral("Bet307"));
        // Zero is the value that passes; a negative order ID was refused above with its own code.
        if (scheme->OriginalOrderId != 0)
            refuse(QStringLiteral("Bet608"));
        if (scheme->ticketCount < 0)
            refuse(QStringLiteral("Bet309"));
        if (scheme->PreEndMinutesByTicket < 0)
            refuse(QStringLiteral("Bet310"));

        // Both branches fill these, and from there on the checks and the insert do not need to
        // know which form the bet had. Fields a form has no use for stay empty.
        QList<int> usedMatches;
        BetCount chips = 0;
        QStringList contentTexts;
        QString passModes;
        QString gameNosText;
        QString uploadFile;
        if (scheme->BetSchemeForm == 1) {
            auto* contents = const_cast<BetSchemeInfo*>(scheme)->betContents();
            if (contents->count() == 0)
                refuse(QStringLiteral("Bet302"));
            std::vector<BetContent> parsed;
            QStringList modes;
            for (int i = 0; i < contents->count(); ++i) {
                const QString text = contents->items(i);
                if (text.trimmed().isEmpty())
                    refuse(QStringLiteral("Bet303"));
                BetContent c;
                // The mode is checked after the text has been read without fault, as checkMode()
                // relies on parsed lines.
                QString code = parseBetContent(*lotto, text, c);
                if (code.isEmpty())
                    code = checkMode(*lotto, c);
                if (!code.isEmpty())
                    refuse(code);
                try {
                    // The bets of all contents add up to one price. A count too large for BetCount
                    // is answered like a mode that does not fit its lines.
                    chips = kivo::checkedAdd(chips, countBets(c));
                } catch (const KivoException&) {
                    refuse(QStringLiteral("Bet606"));
                }
                // Contents may share matches, so each is noted once, in the order first seen.
                for (const BetLine& l : c.lines)
                    if (!usedMatches.contains(l.id))
                        usedMatches << l.id;
                modes << c.mode;
                contentTexts << text;
                parsed.push_back(std::move(c));
            }
            passModes = modes.join(u',');
            if (m_store.intSetting(devkey::CheckPreEndMinutes, 1) != 0) {
                // A negative result means the contents give nothing to compare, and the client's
                // figure is accepted. Otherwise it has to agree: 2 yuan on one ticket expect 15,
                // and 0 would be refused.
                const int expected = expectedPreEndMinutes(*lotto, parsed, scheme->multiple);
                if (expected >= 0 && expected != scheme->PreEndMinutesByTicket)
                    refuse(QStringLiteral("Bet308"));
            }
        } else {
            if (scheme->UploadFilename.trimmed().isEmpty())
                refuse(QStringLiteral("Bet306"));
            if (scheme->PreEndMinutesByTicket != 0)
                refuse(QStringLiteral("Bet311"));
            if (scheme->GameNoList.trimmed().isEmpty())
                refuse(QStringLiteral("Bet312"));
            if (scheme->PassMode.trimmed().isEmpty())
                refuse(QStringLiteral("Bet313"));
            bool ok = false;
            const QList<int> gameNos = parseGameNos(scheme->GameNoList, ok);
            if (!ok)
                refuse(QStringLiteral("Bet602"));
            // Every line of an upload is one ticket, so it cannot name more matches than one
            // ticket of the game holds.
            if (gameNos.size() > singleTicketMaxMatches(lotto->lottoID()))
                refuse(QStringLiteral("Bet314"));
            const QString mode = scheme->PassMode.trimmed();
            if (!gameModes(lotto->lottoID()).contains(mode))
                refuse(QStringLiteral("Bet315"));
            // A line has one option per match, and with 单关 or M串1 over exactly its matches it is
            // one bet. That is what lets the line count stand for the number of bets below.
            if (mode != QStringLiteral("单关") && !mode.endsWith(QStringLiteral("串1")))
                refuse(QStringLiteral("Bet316"));
            if (modeMatchCount(mode) != gameNos.size())
                refuse(QStringLiteral("Bet317"));
            QSqlDatabase db = m_store.connection();
            // Only the user's own uploads.
            QSqlQuery u = dev::exec(db,
                                    QStringLiteral("SELECT line_count, match_nos, fit_lottos FROM uploads WHERE "
                                                   "file_name = ? AND user_id = ?"),
                                    {scheme->UploadFilename, session->userId});
            if (!u.next())
                refuse(QStringLiteral("Bet306"));
            const qint64 lineCount = u.value(0).toLongLong();
            UploadFigures figures {u.value(1).toString(), u.value(2).toString()};
            // A null match_nos marks an upload without figures; an empty text would count as
            // figures already taken.
            const bool counted = !u.value(1).isNull();
            // The row has been copied out, so the query is closed before other statements use this
            // connection.
            u.finish();
            if (!counted) {
                // Stored before uploads kept their figures: counted now, once, and only for a user who could pay.
                qint64 amount = 0;
                qint64 frozen = 0;
                if (!balance(session->userId, amount, frozen))
                    refuse(QStringLiteral("Bet901"));
                // What the bet claims to cost; the terms themselves are checked later.
                const qint64 available = amount - frozen;
                // checkTogether() has not run yet, so the amounts may still be negative; they are
                // raised to 0 to keep them from making the bet look cheaper.
                const qint64 debit = together == nullptr ? moneyFen : std::max<qint64>(0, together->InitiatorMoney);
                const qint64 bail
                    = together != nullptr && together->IsBail ? std::max<qint64>(0, together->BailMoney) : 0;
                // Subtracted rather than added, so that two huge claims cannot overflow: debit is
                // known to be within available when the second test runs. With 5000 available and
                // a debit of 3000, a bail of 2500 is above the 2000 left and is refused.
                if (debit > available || bail > available - debit)
                    refuse(QStringLiteral("Account0002"));
                const QString text = dev::scalar(db, QStringLiteral("SELECT lines FROM uploads WHERE file_name = ?"),
                                                 {scheme->UploadFilename})
                                         .toString();
                // split() on an empty text would return one empty line, so the empty case is made
                // an empty list by hand.
                figures = countUpload(text.isEmpty() ? QStringList() : text.split(u'\n'));
                // Written back so that the next bet on this upload finds the figures and does not
                // load the lines.
                dev::exec(db, QStringLiteral("UPDATE uploads SET match_nos = ?, fit_lottos = ? WHERE file_name = ?"),
                          {figures.matchNos, figures.fitLottos, scheme->UploadFilename});
            }
            // Compared as text, so the order counts: a file whose lines run 5, 12 does not serve a
            // bet that lists 12, 5. Spaces in the bet's list are gone by now, as the numbers were
            // parsed.
            QStringList wanted;
            for (const int no : gameNos)
                wanted << QString::number(no);
            if (lineCount == 0 || figures.matchNos != wanted.join(u',')
                || !figures.fitLottos.contains(QStringLiteral(",%1,").arg(lotto->lottoID())))
                refuse(QStringLiteral("Bet603"));
            // One line is one bet; the count is the one taken while the upload was decoded.
            chips = static_cast<BetCount>(lineCount);
            usedMatches = gameNos;
            passModes = mode;
            gameNosText = scheme->GameNoList;
            uploadFile = scheme->UploadFilename;
        }

        // Every match must exist and still be on sale.
        if (const QString code = saleRefusal(schedule, usedMatches, now); !code.isEmpty())
            refuse(code);

        // The money must be the server's own recount.
        BetCount expectedFen = 0;
        try {
            // A bet costs 200 fen: 6 bets at multiple 2 give 6 * 200 * 2 = 2400 fen, so the scheme
            // has to ask for 24 yuan.
            expectedFen = kivo::checkedMul(kivo::checkedMul(chips, 200), static_cast<BetCount>(scheme->multiple));
        } catch (const KivoException&) {
            refuse(QStringLiteral("Bet607"));
        }
        // Equality with moneyFen also bounds chips, so narrowing it to 64 bits for the insert
        // loses nothing.
        if (chips == 0 || expectedFen != static_cast<BetCount>(moneyFen))
            refuse(QStringLiteral("Bet607"));

        // A personal bet pays the full price at once. For a group buy the initiator pays for the
        // shares taken, and the bail is frozen, which leaves it in the account but not free to
        // spend.
        qint64 debitFen = moneyFen;
        qint64 freezeFen = 0;
        if (together != nullptr) {
            // Must come before the two lines below, which take amounts from the terms.
            checkTogether(*together, moneyFen);
            debitFen = together->InitiatorMoney;
            freezeFen = together->IsBail ? together->BailMoney : 0;
        }

        // Filled inside the transaction and moved to the caller after it, so a refusal or an
        // exception on the way leaves voucher empty.
        auto v = std::make_unique<BetVoucherInfo>();
        // Null instead of an empty text: in a unique key nulls do not equal each other, so bets
        // without an identifier do not collide on (user_id, request_id).
        const QVariant requestValue
            = requestId.isEmpty() ? QVariant(QMetaType::fromType<qint64>()) : QVariant(requestId);
        // The answer already given to the same request identifier, which came in twice at once.
        const auto firstAnswer = [&](QSqlDatabase& db) {
            // On true v already holds the earlier answer, and the caller has to leave without
            // writing anything.
            if (auto first = storedVoucher(db, session->userId, requestId)) {
                v = std::move(first);
                return true;
            }
            return false;
        };
        if (m_store.isPostgres() && together == nullptr) {
            // A personal bet on PostgreSQL is one statement between the checks and the commit: it locks the
            // account's row, checks the balance on it, inserts the order (a request identifier committed
            // meanwhile leaves it out), debits and records the movement and the voucher. The account is
            // locked for that statement and the commit, not for a round trip per row.
            m_store.transaction([&](QSqlDatabase& db) {
                dev::lockKey(db, dev::LockSpace::Issue, schedule.m_issue, true);
                // Checked again under the issue's lock: a settlement closes the issue holding it, so a bet is
                // either refused here or committed before the settlement reads the orders.
                if (const QString code = saleRefusalNow(db, lotto->lottoID(), schedule.m_issue, usedMatches, now);
                    !code.isEmpty()) {
                    // The same request may have been committed after the first look and before the
                    // sale closed; its sender then gets the voucher, not a refusal for a bet that
                    // was accepted.
                    if (firstAnswer(db))
                        return;
                    refuse(code);
                }
                // Part a locks the account row, and o inserts the order when the free money
                // suffices. The debit, the statement line and the voucher all select from o, so
                // without an order none of them writes and the result is empty. They see the
                // balance in a as it was before the debit. The values are bound by position:
                // debitFen stands first for the balance test and then for the debit, so a change
                // to the text has to be followed in the list.
                const QVariant orderId = dev::scalar(
                    db,
                    QStringLiteral(
                        "WITH a AS (SELECT amount_fen, frozen_fen FROM users WHERE id = CAST(? AS BIGINT) FOR UPDATE), "
                        "o AS (INSERT INTO orders (user_id, login_id, lotto_id, issue, form, contents, game_nos, "
                        "pass_mode, upload_file, multiple, chips, money_fen, open_depth, state, buy_time, request_id) "
                        "SELECT CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS TEXT), CAST(? AS "
                        "BIGINT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS TEXT), CAST(? AS "
                        "BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), 1, CAST(? AS DOUBLE "
                        "PRECISION), CAST(? AS TEXT) FROM a WHERE a.amount_fen - a.frozen_fen >= CAST(? AS BIGINT) "
                        "ON CONFLICT (user_id, request_id) DO NOTHING RETURNING id), "
                        "u AS (UPDATE users SET amount_fen = a.amount_fen - CAST(? AS BIGINT), latest_order_time = "
                        "CAST(? AS DOUBLE PRECISION) FROM a, o WHERE users.id = CAST(? AS BIGINT)), "
                        "m AS (INSERT INTO account_changes (user_id, login_id, reason_type, reason_id, amount_fen, "
                        "fund_before, fund_after, frozen_before, frozen_after, reason_desc, change_time) SELECT "
                        "CAST(? AS BIGINT), CAST(? AS BIGINT), CAST(? AS BIGINT), o.id, CAST(? AS BIGINT), "
                        "a.amount_fen, a.amount_fen - CAST(? AS BIGINT), a.frozen_fen, a.frozen_fen, CAST(? AS TEXT) "
                        "|| o.id, CAST(? AS DOUBLE PRECISION) FROM a, o), "
                        "w AS (INSERT INTO vouchers (order_id, together_id, decuct_fen, freeze_fen) SELECT o.id, 0, "
                        "CAST(? AS BIGINT), 0 FROM o) "
                        "SELECT id FROM o"),
                    {session->userId,
                     session->userId,
                     session->loginId,
                     lotto->lottoID(),
                     schedule.m_issue,
                     scheme->BetSchemeForm,
                     contentTexts.join(u'\n'),
                     gameNosText,
                     passModes,
                     uploadFile,
                     scheme->multiple,
                     static_cast<qint64>(chips),
                     moneyFen,
                     openDepth,
                     now,
                     requestValue,
                     debitFen,
                     debitFen,
                     now,
                     session->userId,
                     session->userId,
                     session->loginId,
                     KindBet,
                     debitFen,
                     debitFen,
                     QStringLiteral("%1 第%2期 订单").arg(lotto->lottoName(), schedule.m_issue),
                     now,
                     debitFen});
                // An invalid value means that the statement returned no row.
                if (orderId.isValid()) {
                    v->OrderId = orderId.toLongLong();
                    v->DecuctMoney = yuan(debitFen);
                    return;
                }
                // Nothing written: the same request was committed first, or the money was short.
                if (firstAnswer(db))
                    return;
                // The two amounts are not used; the call tells an account that is short of money
                // from one that does not exist.
                qint64 amount = 0;
                qint64 frozen = 0;
                refuse(balance(session->userId, amount, frozen) ? QStringLiteral("Account0002")
                                                                : QStringLiteral("Bet901"));
            });
            dropReplyOnRequest(call);
            voucher = std::move(v);
            return success();
        }
        // This path serves group buys on either database and personal bets on SQLite. It reads the
        // account first and then writes row by row, so the whole lambda depends on the account
        // staying locked until the end.
        m_store.accountTransaction(
            session->userId,
            [&](QSqlDatabase& db, const DevStore::Account& account) {
                // The same identifier may have come in twice at once: the account's lock orders them.
                if (firstAnswer(db))
                    return;
                // Checked again under the issue's lock: a settlement closes the issue holding it, so a bet is
                // either refused here or committed before the settlement reads the orders.
                if (const QString code = saleRefusalNow(db, lotto->lottoID(), schedule.m_issue, usedMatches, now);
                    !code.isEmpty())
                    refuse(code);
                // Tested before the amounts are used, as those of an account that was not found
                // mean nothing.
                if (!account.found)
                    refuse(QStringLiteral("Bet901"));
                const qint64 amount = account.amountFen;
                const qint64 frozen = account.frozenFen;
                // Price and bail both have to come out of the free money: with 10000 in the
                // account and 2000 frozen, a debit of 6000 and a bail of 2500 need 8500 of 8000
                // and are refused.
                if (amount - frozen < debitFen + freezeFen)
                    refuse(QStringLiteral("Account0002"));
                // A group buy whose initiator takes all shares is complete at once and starts in
                // state 1 like a personal bet; otherwise order and group buy both start in 0.
                const bool full = together == nullptr || together->InitiatorShares >= together->Shares;
                const int state = full ? 1 : 0;
                const qint64 orderId = dev::insertId(
                    db,
                    QStringLiteral(
                        "INSERT INTO orders (user_id, login_id, lotto_id, issue, form, contents, game_nos, "
                        "pass_mode, upload_file, multiple, chips, money_fen, open_depth, state, buy_time, request_id) "
                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING id"),
                    {session->userId, session->loginId, lotto->lottoID(), schedule.m_issue, scheme->BetSchemeForm,
                     contentTexts.join(u'\n'), gameNosText, passModes, uploadFile, scheme->multiple,
                     static_cast<qint64>(chips), moneyFen, openDepth, state, now, requestValue});
                qint64 togetherId = 0;
                // Order and group buy refer to each other, so the order goes in first with no
                // group buy, the group buy is inserted with the order's ID, and the order is
                // updated last.
                if (together != nullptr) {
                    auto* names = const_cast<BetTogetherInitiateSettings*>(together)->allowJoinUserLoginNickName();
                    QStringList allowed;
                    for (int i = 0; i < names->count(); ++i)
                        allowed << names->items(i);
                    // InitiatorShares is bound twice: at the start the shares sold are the
                    // initiator's own. The delay is stored as 0 unless a custom one was chosen.
                    togetherId = dev::insertId(
                        db,
                        QStringLiteral(
                            "INSERT INTO togethers (order_id, user_id, title, description, money_fen, shares, "
                            "share_money_fen, buyed_shares, initiator_shares, is_bail, bail_shares, "
                            "bail_money_fen, commision_percent, is_advanced, delay_minutes, allow_nicknames, "
                            "has_password, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "RETURNING id"),
                        {orderId, session->userId, together->Title, together->Description, together->Money,
                         together->Shares, together->shareMoney, together->InitiatorShares, together->InitiatorShares,
                         together->IsBail, together->BailShares, together->BailMoney, together->CommisionPercent,
                         together->IsAdvanced,
                         together->IsCustomAdvancedDelayMinutes ? together->CustomAdvancedDelayMinutes : 0,
                         allowed.join(u','), !together->JoinPassword.isEmpty(), state});
                    dev::exec(db, QStringLiteral("UPDATE orders SET together_id = ? WHERE id = ?"),
                              {togetherId, orderId});
                }
                // Writes finished amounts computed from the account as read, not differences,
                // which is right as long as nobody else changes the row in between.
                dev::exec(db,
                          QStringLiteral(
                              "UPDATE users SET amount_fen = ?, frozen_fen = ?, latest_order_time = ? WHERE id = ?"),
                          {amount - debitFen, frozen + freezeFen, now, session->userId});
                // Built after the insert because it contains the new order's ID; the last part is
                // empty for a personal bet.
                const QString desc = QStringLiteral("%1 第%2期 订单%3%4")
                                         .arg(lotto->lottoName(), schedule.m_issue)
                                         .arg(orderId)
                                         .arg(together != nullptr ? QStringLiteral(" 发起合买") : QString());
                // The money falls by the debit and the frozen part rises by the bail, the same
                // figures the UPDATE above has stored.
                addMovement(db, session->userId, session->loginId, KindBet, orderId, debitFen, amount,
                            amount - debitFen, frozen, frozen + freezeFen, desc, now);
                // Kept with the order because storedVoucher() answers a repeated request from this
                // row.
                dev::exec(
                    db,
                    QStringLiteral("INSERT INTO vouchers (order_id, together_id, decuct_fen, freeze_fen) VALUES (?, ?, "
                                   "?, ?)"),
                    {orderId, togetherId, debitFen, freezeFen});
                v->OrderId = orderId;
                v->TogegherId = togetherId;
                v->DecuctMoney = yuan(debitFen);
                v->FreezeMoney = yuan(freezeFen);
            },
            schedule.m_issue);
        dropReplyOnRequest(call);
        voucher = std::move(v);
        return success();
    } catch (const Refusal& r) {
        // Refusals alone become replies here; other exceptions, such as those of the store, go on
        // to the caller.
        return refusal(r.code);
    }
}

} // namespace dev
