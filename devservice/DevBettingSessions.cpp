#include "DevBettingService.h"

#include "AesCipher.h"
#include "Base64.h"
#include "Clock.h"
#include "DevBettingReplies.h"
#include "DevCertAuthority.h"
#include "DevPassword.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "HttpServer.h"
#include "KivoException.h"
#include "TextCodec.h"
#include "ValueCipher.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <limits>

// Sessions, logins, registration and passwords of the betting service.
using namespace MainContract;

namespace dev {

namespace {

bool isPlainText(const QString& s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9')))
            return false;
    }
    return true;
}

bool isEmail(const QString& s)
{
    if (s.isEmpty())
        return false;
    return s.indexOf(u'.') >= 1 && s.indexOf(u'@') >= 1 && !s.contains(QStringLiteral("@."));
}

// The client address of the call being served; empty outside a call.
QString callAddress()
{
    const HttpCall* call = HttpCall::current();
    return call != nullptr ? QString::fromStdString(call->peer) : QStringLiteral("");
}

QByteArray tokenHash(const QString& token)
{
    return QCryptographicHash::hash(token.toLatin1(), QCryptographicHash::Sha256);
}

QString cookieToken()
{
    const HttpCall* call = HttpCall::current();
    if (call == nullptr)
        return {};
    const std::string value = call->cookie(BettingService::sessionCookieName().toStdString());
    // 256 bits in hexadecimal.
    if (value.size() != 64)
        return {};
    return QString::fromLatin1(value.data(), static_cast<qsizetype>(value.size()));
}

// The login password as the client enciphered it: only the cipher's zero padding is taken off, so a blank
// the user typed at either end is seen (and refused) rather than silently dropped.
bool decipherPassword(const QString& key, const QString& token, QString& password)
{
    try {
        QByteArray plain = decryptAesEcb(base64Decode(token), kivo::aesKeyBuffer(kivo::toGbk(key), 1));
        while (!plain.isEmpty() && plain.back() == '\0')
            plain.chop(1);
        password = QString::fromUtf8(plain);
        return true;
    } catch (const KivoException&) {
        return false;
    }
}

// Registration's answer for a login name that is taken.
const QString TakenNameCode = QStringLiteral("User0026");

} // namespace

BettingService::SessionLimits BettingService::sessionLimits(double now)
{
    // A session ends when idle too long, and at the latest its lifetime after the login however busy it is.
    return {now - m_store.intSetting(devkey::SessionIdleMinutes, 30) / (24.0 * 60.0),
            now - m_store.intSetting(devkey::SessionMaxHours, 12) / 24.0};
}

std::optional<Session> BettingService::findSession(qint64 loginId)
{
    const double now = kivo::toDayCount(m_clock.now());
    const SessionLimits limits = sessionLimits(now);
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = dev::exec(db,
                            QStringLiteral("SELECT l.id, u.id, u.user_name FROM logins l JOIN users u ON u.id = "
                                           "l.user_id WHERE l.id = ? AND l.ended = 0 AND l.last_seen >= ? AND "
                                           "l.created >= ?"),
                            {loginId, limits.seenSince, limits.createdSince});
    if (!q.next())
        return std::nullopt;
    return Session {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()};
}

std::optional<Session> BettingService::currentSession()
{
    const QString token = cookieToken();
    if (token.isEmpty())
        return std::nullopt;
    const double now = kivo::toDayCount(m_clock.now());
    const SessionLimits limits = sessionLimits(now);
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = dev::exec(db,
                            QStringLiteral("SELECT l.id, u.id, u.user_name, l.last_seen FROM logins l JOIN users u ON "
                                           "u.id = l.user_id WHERE l.token_hash = ? AND l.ended = 0 AND l.last_seen "
                                           ">= ? AND l.created >= ?"),
                            {tokenHash(token), limits.seenSince, limits.createdSince});
    if (!q.next())
        return std::nullopt;
    Session session {q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString()};
    const double lastSeen = q.value(3).toDouble();
    q.finish();
    // Written at most every half minute: a call is mostly a read.
    if (now - lastSeen > 30.0 / 86400.0)
        dev::exec(db, QStringLiteral("UPDATE logins SET last_seen = ? WHERE id = ? AND last_seen < ?"),
                  {now, session.loginId, now});
    return session;
}

void BettingService::endSession(const QString& cookieValue)
{
    if (cookieValue.size() != 64)
        return;
    QSqlDatabase db = m_store.connection();
    dev::exec(db, QStringLiteral("UPDATE logins SET ended = 1 WHERE token_hash = ?"), {tokenHash(cookieValue)});
}

void BettingService::dropReplyOnRequest(HttpCall* call)
{
    if (call == nullptr || m_store.intSetting(devkey::DropBetReplies, 0) <= 0)
        return;
    m_store.transaction([&](QSqlDatabase& db) {
        const int left
            = dev::scalar(db, QStringLiteral("SELECT value FROM settings WHERE key = ?") + dev::forUpdate(db),
                          {devkey::DropBetReplies})
                  .toInt();
        if (left <= 0)
            return;
        dev::exec(db, QStringLiteral("UPDATE settings SET value = ? WHERE key = ?"),
                  {QString::number(left - 1), devkey::DropBetReplies});
        call->dropReply = true;
    });
}

std::optional<Session> BettingService::sessionFromToken(const QString& token)
{
    QString text;
    try {
        QString t = token;
        text = decryptValue(m_store.setting(devkey::CipherKey, QStringLiteral("6F0E93C7")), t.replace(u'*', u'+'), 0);
    } catch (const KivoException&) {
        return std::nullopt;
    }
    const QStringList parts = text.split(u'|');
    if (parts.size() != 4)
        return std::nullopt;
    bool okUser = false;
    bool okLogin = false;
    const qint64 userId = parts[0].toLongLong(&okUser);
    const qint64 loginId = parts[1].toLongLong(&okLogin);
    if (!okUser || !okLogin)
        return std::nullopt;
    const auto session = findSession(loginId);
    if (!session || session->userId != userId || session->userName.compare(parts[2], Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return session;
}

bool BettingService::balance(qint64 userId, qint64& amountFen, qint64& frozenFen)
{
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = dev::exec(db, QStringLiteral("SELECT amount_fen, frozen_fen FROM users WHERE id = ?"), {userId});
    if (!q.next())
        return false;
    amountFen = q.value(0).toLongLong();
    frozenFen = q.value(1).toLongLong();
    return true;
}

QString BettingService::changeFunds(const Session& session, qint64 deltaFen, int kind, const QString& description)
{
    QString code;
    const double now = kivo::toDayCount(m_clock.now());
    m_store.accountTransaction(session.userId, [&](QSqlDatabase& db, const DevStore::Account& account) {
        if (!account.found) {
            code = QStringLiteral("Bet901");
            return;
        }
        const qint64 amount = account.amountFen;
        const qint64 frozen = account.frozenFen;
        if (deltaFen < 0 && amount - frozen < -deltaFen) {
            code = QStringLiteral("Account0002");
            return;
        }
        dev::exec(db, QStringLiteral("UPDATE users SET amount_fen = ? WHERE id = ?"),
                  {amount + deltaFen, session.userId});
        addMovement(db, session.userId, session.loginId, kind, 0, deltaFen < 0 ? -deltaFen : deltaFen, amount,
                    amount + deltaFen, frozen, frozen, description, now);
    });
    return code;
}

std::unique_ptr<CommandResult> BettingService::login(const LoginInfo* aLoginInfo, qint64& aLoginId)
{
    aLoginId = 0;
    if (aLoginInfo == nullptr || aLoginInfo->aUserName.trimmed().isEmpty())
        return refusal(QStringLiteral("User0002"));
    const QString address = callAddress();
    // Before any other work: one address cannot keep the password checks to itself.
    if (!m_loginRate.take(address, m_store.intSetting(devkey::LoginsPerAddressPerMinute, 60),
                          m_store.intSetting(devkey::LoginBurstPerAddress, 60)))
        return refusal(QStringLiteral("User0018"));
    std::unique_ptr<CommandResult> result;
    // A login that finds every place taken is answered at once: waiting would hold a worker that the calls of
    // logged-in users need.
    if (!m_gate.run([&] { result = checkedLogin(*aLoginInfo, address, aLoginId); }))
        return refusal(busyCode());
    return result;
}

std::unique_ptr<CommandResult> BettingService::checkedLogin(const LoginInfo& info, const QString& address,
                                                            qint64& aLoginId)
{
    const auto noteAddress = [&](qint64 userId, double now) {
        m_store.transaction([&](QSqlDatabase& tx) { guesses::noteLoginAddress(tx, userId, address, now); });
    };
    if (!info.aCertId.isEmpty()) {
        // Certificate logins are not held to the guesses of the name: a proof cannot be guessed.
        const QString code = certificateLogin(m_store, m_clock, info, address, aLoginId);
        if (!code.isEmpty())
            return refusal(code);
        const double now = kivo::toDayCount(m_clock.now());
        // A certificate login carries a session like any other.
        startSession(aLoginId, now);
        if (const auto session = findSession(aLoginId))
            noteAddress(session->userId, now);
        return success();
    }
    if (info.aPassword.isEmpty())
        return refusal(QStringLiteral("User0003"));
    QString password;
    if (!decipherPassword(m_store.setting(devkey::CipherKey, QStringLiteral("6F0E93C7")), info.aPassword, password))
        return refusal(QStringLiteral("User0011"));
    // No password with a blank at either end is ever stored: such a text cannot be one.
    if (hasBlankEdge(password))
        return refusal(QStringLiteral("User0003"));

    const double now = kivo::toDayCount(m_clock.now());
    qint64 userId = 0;
    PasswordHash stored;
    {
        QSqlDatabase db = m_store.connection();
        QSqlQuery q
            = dev::exec(db, QStringLiteral("SELECT id, pw_salt, pw_hash, pw_iterations FROM users WHERE user_name = ?"),
                        {info.aUserName});
        if (q.next()) {
            userId = q.value(0).toLongLong();
            stored = {q.value(1).toByteArray(), q.value(2).toByteArray(), q.value(3).toInt()};
        }
    }
    // Wrong passwords are counted per name from all addresses, unknown names alike; beyond the hour's share a
    // try is refused unchecked, but never from an address the account has logged in from.
    const QString name = info.aUserName.toLower();
    const int perHour = m_store.intSetting(devkey::AccountGuessesPerHour, 20);
    const bool known = userId != 0 && guesses::isKnownAddress(m_store, userId, address);
    qint64 reservation = 0;
    if (!known) {
        reservation = guesses::reserve(m_store, name, perHour, now);
        if (reservation == 0)
            return refusal(QStringLiteral("User0014"));
    }
    const auto countWrong = [&] {
        if (known)
            guesses::reserve(m_store, name, std::numeric_limits<int>::max(), now);
    };
    if (userId == 0) {
        // The same work as a wrong password, so the time of a refusal tells nothing about the name.
        verifyAgainstNobody(password, m_store.intSetting(devkey::PasswordIterations, 120000), *m_hasher);
        countWrong();
        return refusal(QStringLiteral("User0010"));
    }

    // The slow hash runs outside the write lock, and for a locked pair too: every refusal costs the same.
    const bool good = verifyPassword(password, stored, *m_hasher);
    if (isLoginLocked(m_store, userId, address, now)) {
        guesses::release(m_store, reservation);
        return refusal(QStringLiteral("User0014"));
    }
    if (!good) {
        const QString code = recordWrongPassword(m_store, userId, address, now);
        if (code == QStringLiteral("User0014"))
            guesses::release(m_store, reservation);
        else
            countWrong();
        return refusal(code);
    }

    guesses::release(m_store, reservation);
    m_store.transaction([&](QSqlDatabase& tx) {
        const qint64 loginId = randomId();
        dev::exec(tx, QStringLiteral("INSERT INTO logins (id, user_id, created, ended) VALUES (?, ?, ?, 0)"),
                  {loginId, userId, now});
        dev::exec(
            tx, QStringLiteral("UPDATE users SET latest_login_time = ?, login_number = login_number + 1 WHERE id = ?"),
            {now, userId});
        clearWrongPasswords(tx, userId, address);
        guesses::noteLoginAddress(tx, userId, address, now);
        aLoginId = loginId;
    });
    startSession(aLoginId, now);
    return success();
}

void BettingService::startSession(qint64 loginId, double now)
{
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString token = QString::fromLatin1(random.toHex());
    const QString previous = cookieToken();
    const QString ip = callAddress();
    QSqlDatabase db = m_store.connection();
    dev::exec(db, QStringLiteral("UPDATE logins SET ip = ?, token_hash = ?, last_seen = ?, ended = 0 WHERE id = ?"),
              {ip, tokenHash(token), now, loginId});
    // A new login replaces the session the client had.
    endSession(previous);
    if (HttpCall* call = HttpCall::current())
        call->replyHeaders.emplace_back(
            "Set-Cookie",
            (sessionCookieName() + u'=' + token + QStringLiteral("; Path=/; HttpOnly; SameSite=Strict")).toStdString());
}

std::unique_ptr<CommandResult> BettingService::getLoginVOAndUserVO(qint64 aLoginId, std::unique_ptr<LoginVO>& aLoginVO,
                                                                   std::unique_ptr<UserVO>& aUserVO)
{
    aLoginVO.reset();
    aUserVO.reset();
    const auto session = currentSession();
    if (!session)
        return refusal(QStringLiteral("Bet902"));
    if (session->loginId != aLoginId)
        return refusal(QStringLiteral("Bet903"));
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = dev::exec(
        db,
        QStringLiteral("SELECT user_name, nickname, email, real_name, title, paper_name, paper_number, business_phone, "
                       "sex, mobile, creator_id, create_mode, register_time, amount_fen, frozen_fen, point, "
                       "latest_login_time, latest_order_time, login_number FROM users WHERE id = ?"),
        {session->userId});
    if (!q.next())
        return refusal(QStringLiteral("User0019"));
    auto login = std::make_unique<LoginVO>();
    login->LoginId = session->loginId;
    login->UserId = session->userId;
    login->UserName = q.value(0).toString();
    login->NickName = q.value(1).toString();
    login->UserStatus = 1;
    login->Balance = static_cast<qint32>(q.value(13).toLongLong() / 100);
    login->Point = q.value(15).toInt();
    login->UserLevel = 1;
    login->LatestLoginTime = q.value(16).toDouble();
    login->LatestOrderTime = q.value(17).toDouble();
    login->LoginNumber = q.value(18).toInt();
    login->LoginedID = session->loginId;
    auto user = std::make_unique<UserVO>();
    user->UserId = session->userId;
    user->Email = q.value(2).toString();
    user->RealName = q.value(3).toString();
    user->Title = q.value(4).toString();
    user->PaperName = q.value(5).toString();
    user->PaperNumber = q.value(6).toString();
    user->BusinessPhone = q.value(7).toString();
    user->Sex = q.value(8).toLongLong();
    user->Mobile = q.value(9).toString();
    user->CreatorId = q.value(10).toLongLong();
    user->CreateMode = q.value(11).toLongLong();
    user->RegisterTime = q.value(12).toDouble();
    user->AmountFund = yuan(q.value(13).toLongLong());
    user->FrozenFund = yuan(q.value(14).toLongLong());
    user->Point = q.value(15).toInt();
    user->UserLevel = 1;
    q.finish();
    // A certificate user holds a certificate the service issued and has not revoked, however this session
    // logged in. The table exists once the authority has been set up.
    if (m_store.hasTable(QStringLiteral("dev_issued_certs"))) {
        const bool certUser = dev::scalar(db,
                                          QStringLiteral("SELECT COUNT(*) FROM dev_issued_certs WHERE user_id = ? "
                                                         "AND revoked = 0"),
                                          {session->userId})
                                  .toLongLong()
            > 0;
        login->IsCAUsered = certUser;
        user->IsCAUsered = certUser;
    }
    aLoginVO = std::move(login);
    aUserVO = std::move(user);
    return success();
}

std::unique_ptr<CommandResult> BettingService::userRegister(const RegisterVO* aRegisterVO)
{
    // Needs no session; one that comes with the call is kept alive like at every other call.
    currentSession();
    if (aRegisterVO == nullptr)
        return refusal(QStringLiteral("User0002"));
    const RegisterVO& r = *aRegisterVO;
    // The registration dialog's rules, checked again.
    if (r.USER_NAME.trimmed().isEmpty() || r.USER_NAME.size() < 3 || r.USER_NAME.size() > 128
        || !isPlainText(r.USER_NAME) || r.USER_NAME.left(2).toLower() == QStringLiteral("zc"))
        return refusal(QStringLiteral("User0002"));
    const qsizetype nickBytes = kivo::toGbk(r.NICKNAME).size();
    if (nickBytes < 3 || nickBytes > 128 || !isPlainText(r.NICKNAME))
        return refusal(QStringLiteral("User0023"));
    if (hasBlankEdge(r.PASSWORD) || r.PASSWORD.size() < 6 || r.PASSWORD.size() > 128)
        return refusal(QStringLiteral("User0003"));
    if (r.EMAIL.trimmed().isEmpty() || !isEmail(r.EMAIL) || r.EMAIL.size() > 128)
        return refusal(QStringLiteral("User0023"));
    for (const QString* s : {&r.REAL_NAME, &r.TITLE, &r.PAPER_NAME, &r.PAPER_NUMBER, &r.BUSINESS_PHONE, &r.MOBILE})
        if (s->size() > 128)
            return refusal(QStringLiteral("User0023"));

    // Each account brings its own upload quota: one address may open only so many in an hour.
    const double now = kivo::toDayCount(m_clock.now());
    const QString address = callAddress();
    const double hourAgo = now - 1.0 / 24.0;
    const auto overLimit = [&](QSqlDatabase& db) {
        return dev::scalar(db, QStringLiteral("SELECT COUNT(*) FROM registrations WHERE address = ? AND created >= ?"),
                           {address, hourAgo})
                   .toInt()
            >= m_store.intSetting(devkey::RegistrationsPerAddressPerHour, 10);
    };
    {
        QSqlDatabase db = m_store.connection();
        // Refused before the slow hash, so refusals cost nothing.
        if (overLimit(db))
            return refusal(QStringLiteral("User0018"));
    }
    PasswordHash h;
    if (!m_gate.run(
            [&] { h = hashPassword(r.PASSWORD, m_store.intSetting(devkey::PasswordIterations, 120000), *m_hasher); }))
        return refusal(busyCode());
    QString code;
    m_store.transaction([&](QSqlDatabase& db) {
        // What is decided on: the address's count, the name and the e-mail address (in this order on every
        // instance, so two registrations never wait for each other crosswise).
        dev::lockKey(db, dev::LockSpace::Address, address);
        dev::lockKey(db, dev::LockSpace::UserName, r.USER_NAME.toLower());
        dev::lockKey(db, dev::LockSpace::UserName, r.EMAIL.toLower());
        dev::exec(db, QStringLiteral("DELETE FROM registrations WHERE created < ?"), {hourAgo});
        if (overLimit(db)) {
            code = QStringLiteral("User0018");
            return;
        }
        if (dev::scalar(db, QStringLiteral("SELECT 1 FROM users WHERE user_name = ?"), {r.USER_NAME}).isValid()) {
            code = TakenNameCode;
            return;
        }
        if (dev::scalar(db, QStringLiteral("SELECT 1 FROM users WHERE email = ?"), {r.EMAIL}).isValid()) {
            code = QStringLiteral("User0020");
            return;
        }
        dev::exec(
            db,
            QStringLiteral("INSERT INTO users (id, user_name, nickname, email, pw_salt, pw_hash, pw_iterations, "
                           "real_name, title, paper_name, paper_number, business_phone, sex, mobile, creator_id, "
                           "create_mode, register_time) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {randomId(), r.USER_NAME, r.NICKNAME, r.EMAIL, h.salt, h.hash, h.iterations, r.REAL_NAME, r.TITLE,
             r.PAPER_NAME, r.PAPER_NUMBER, r.BUSINESS_PHONE, r.SEX, r.MOBILE, r.CREATOR_ID, r.CREATE_MODE, now});
        dev::exec(db, QStringLiteral("INSERT INTO registrations (address, created) VALUES (?, ?)"), {address, now});
    });
    if (!code.isEmpty())
        return refusal(code);
    return success();
}

std::unique_ptr<CommandResult> BettingService::modifyPassword(qint64 aLoginId, const QString& aOriPwd,
                                                              const QString& aNewPwd)
{
    const auto session = currentSession();
    if (!session)
        return refusal(QStringLiteral("Bet902"));
    if (session->loginId != aLoginId)
        return refusal(QStringLiteral("Bet903"));
    // The password dialog's rules, checked again: 4 to 12 characters, not the old password.
    if (hasBlankEdge(aNewPwd) || aNewPwd.size() < 4 || aNewPwd.size() > 12 || aNewPwd == aOriPwd)
        return refusal(QStringLiteral("User0003"));
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = dev::exec(db, QStringLiteral("SELECT pw_salt, pw_hash, pw_iterations FROM users WHERE id = ?"),
                            {session->userId});
    if (!q.next())
        return refusal(QStringLiteral("User0019"));
    const PasswordHash stored {q.value(0).toByteArray(), q.value(1).toByteArray(), q.value(2).toInt()};
    const double now = kivo::toDayCount(m_clock.now());
    q.finish();
    // Guessing the old password here counts for the same account and address as guessing it at login; a lock
    // that other addresses earned does not stop the session.
    const QString address = callAddress();
    bool good = false;
    PasswordHash h;
    const int iterations = m_store.intSetting(devkey::PasswordIterations, 120000);
    if (!m_gate.run([&] {
            good = verifyPassword(aOriPwd, stored, *m_hasher);
            if (good)
                h = hashPassword(aNewPwd, iterations, *m_hasher);
        }))
        return refusal(busyCode());
    if (isLoginLocked(m_store, session->userId, address, now))
        return refusal(QStringLiteral("User0014"));
    if (!good)
        return refusal(recordWrongPassword(m_store, session->userId, address, now));
    m_store.transaction([&](QSqlDatabase& tx) {
        dev::exec(tx, QStringLiteral("UPDATE users SET pw_salt = ?, pw_hash = ?, pw_iterations = ? WHERE id = ?"),
                  {h.salt, h.hash, h.iterations, session->userId});
        clearWrongPasswords(tx, session->userId, address);
        // Whoever held another session (a stolen cookie) loses it with the old password.
        dev::exec(tx, QStringLiteral("UPDATE logins SET ended = 1 WHERE user_id = ? AND id <> ? AND ended = 0"),
                  {session->userId, session->loginId});
    });
    // The table's success row: the client shows it.
    return success(QStringLiteral("User0024"));
}

// The calls below need no session; one that carries a live one keeps it alive like every other call.

std::unique_ptr<CommandResult> BettingService::modifyUserInfo(qint64, const UserVO*)
{
    currentSession();
    // The operation carries no login, so nobody could be told apart from anybody else: refused.
    return refusal(QStringLiteral("User0023"));
}

QString BettingService::getWebLoginCookie(const QString&)
{
    currentSession();
    return {};
}

void BettingService::submitWithDraw()
{
    currentSession();
}

} // namespace dev
