/*
 * Derives and checks password hashes and keeps the count of wrong guesses per account and address.
 * New hashes carry their own salt and iteration count, which verifyPassword feeds back into the
 * same derivation. The guess counters live in the login_failures table: isLoginLocked reads them,
 * recordWrongPassword raises them and sets locks inside a transaction, and clearWrongPasswords
 * removes them after a success. Times are day counts, so one minute is 1/1440.
 */
#include "DevPassword.h"

#include "DevSettings.h"
#include "DevStore.h"
#include "KivoException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>

namespace dev {

namespace {

constexpr int SaltSize = 16;
// verifyPassword refuses a stored hash of another length, so changing this shuts out the accounts
// hashed before.
constexpr int KeySize = 32;

class Pbkdf2Hasher final : public PasswordHasher
{
public:
    QByteArray derive(const QString& password, const QByteArray& salt, int iterations) override;
};

QByteArray Pbkdf2Hasher::derive(const QString& password, const QByteArray& salt, int iterations)
{
    // The hash depends on these exact bytes; another encoding would stop existing passwords with
    // non-ASCII characters from matching.
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(KeySize, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), KeySize, reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        throw KivoException(QStringLiteral("PBKDF2 failed"));
    return key;
}

// The comparison is strict, so a lock ends at the very moment locked_until names. No row, or a row
// without a lock time, means not locked.
bool lockedIn(QSqlDatabase& db, qint64 userId, const QString& address, double now)
{
    return dev::scalar(db,
                       QStringLiteral("SELECT 1 FROM login_failures WHERE user_id = ? AND address = ? AND "
                                      "locked_until > ?"),
                       {userId, address, now})
        .isValid();
}

} // namespace

PasswordHasher& PasswordHasher::pbkdf2()
{
    static Pbkdf2Hasher hasher;
    return hasher;
}

PasswordHash hashPassword(const QString& password, int iterations, PasswordHasher& hasher)
{
    PasswordHash h;
    // The count actually used is stored with the hash, since verification must repeat it exactly.
    h.iterations = iterations < 1 ? 1 : iterations;
    h.salt = QByteArray(SaltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), SaltSize) != 1)
        throw KivoException(QStringLiteral("No random salt"));
    h.hash = hasher.derive(password, h.salt, h.iterations);
    return h;
}

bool verifyPassword(const QString& password, const PasswordHash& stored, PasswordHasher& hasher)
{
    // Checked before the derivation, and the size check also keeps the comparison below within the
    // stored hash. The count comes from the record, so accounts keep working when the configured
    // count changes.
    if (stored.iterations < 1 || stored.hash.size() != KeySize)
        return false;
    const QByteArray key = hasher.derive(password, stored.salt, stored.iterations);
    return key.size() == KeySize && CRYPTO_memcmp(key.constData(), stored.hash.constData(), KeySize) == 0;
}

bool verifyAgainstNobody(const QString& password, int iterations, PasswordHasher& hasher)
{
    static const QByteArray salt = QByteArray(SaltSize, '\x5a');
    // Salt, hash length and count are chosen to pass verifyPassword's early checks; with 0
    // iterations it would return before deriving anything and the refusal would come too quickly.
    const PasswordHash nobody {salt, QByteArray(KeySize, '\0'), iterations < 1 ? 1 : iterations};
    verifyPassword(password, nobody, hasher);
    return false;
}

bool hasBlankEdge(const QString& password)
{
    // Blank as the value cipher's trimming counts it (control characters too), and any other white space.
    const auto blank = [](QChar c) { return c.unicode() <= u' ' || c.isSpace(); };
    // Emptiness is tested first because front() and back() need a character. Blanks inside are
    // allowed: "my pass" is accepted, a leading tab is not.
    return password.isEmpty() || blank(password.front()) || blank(password.back());
}

bool isLoginLocked(DevStore& store, qint64 userId, const QString& address, double now)
{
    QSqlDatabase db = store.connection();
    return lockedIn(db, userId, address, now);
}

QString recordWrongPassword(DevStore& store, qint64 userId, const QString& address, double now)
{
    constexpr int MaxLockMinutes = 24 * 60;
    const int maxFailures = store.intSetting(devkey::MaxLoginFailures, 5);
    const int lockMinutes = store.intSetting(devkey::LockMinutes, 30);
    // With 5 failures allowed, the first four guesses return User0011 and the fifth User0015; a
    // guess arriving while the lock holds gets User0014.
    QString code = QStringLiteral("User0011");
    store.transaction([&](QSqlDatabase& tx) {
        // A guess that raced the one locking the pair finds it locked and is not counted: guesses at one pair
        // are counted one after another on every instance.
        dev::lockKey(tx, dev::LockSpace::Account, QStringLiteral("%1 %2").arg(userId).arg(address));
        if (lockedIn(tx, userId, address, now)) {
            code = QStringLiteral("User0014");
            return;
        }
        // Pairs quiet for a day are forgotten, so the table holds only recent guessing.
        dev::exec(tx, QStringLiteral("DELETE FROM login_failures WHERE locked_until < ? AND last_failure < ?"),
                  {now - 1, now - 1});
        // The first wrong guess creates the row with a count of 1, later ones add to it.
        dev::exec(tx,
                  QStringLiteral("INSERT INTO login_failures (user_id, address, failures, last_failure) VALUES (?, ?, "
                                 "1, ?) ON CONFLICT (user_id, address) DO UPDATE SET failures = "
                                 "login_failures.failures + 1, "
                                 "last_failure = excluded.last_failure"),
                  {userId, address, now});
        QSqlQuery q = dev::exec(tx,
                                QStringLiteral("SELECT failures, locks FROM login_failures WHERE user_id = ? AND "
                                               "address = ?"),
                                {userId, address});
        q.next();
        const int failures = q.value(0).toInt();
        const int locks = q.value(1).toInt();
        // Ends the SELECT before the same row is updated.
        q.finish();
        if (failures < maxFailures)
            return;
        // Doubling from LockMinutes; the shift is bounded so it cannot overflow before the cap applies.
        const qint64 minutes = std::min<qint64>(qint64(lockMinutes) << std::min(locks, 20), MaxLockMinutes);
        // With LockMinutes 30 the locks last 30, 60, 120, 240, 480 and 960 minutes, then 1440
        // instead of 1920. The failure count returns to 0, so the next lock takes a full run of
        // guesses again, while locks remembers the doubling.
        dev::exec(tx,
                  QStringLiteral("UPDATE login_failures SET failures = 0, locks = locks + 1, locked_until = ? WHERE "
                                 "user_id = ? AND address = ?"),
                  {now + static_cast<double>(minutes) / (24.0 * 60.0), userId, address});
        code = QStringLiteral("User0015");
    });
    return code;
}

void clearWrongPasswords(QSqlDatabase& tx, qint64 userId, const QString& address)
{
    // Removing the whole row also drops the doubling, so the next lock is back to the basic
    // length.
    dev::exec(tx, QStringLiteral("DELETE FROM login_failures WHERE user_id = ? AND address = ?"), {userId, address});
}

} // namespace dev
