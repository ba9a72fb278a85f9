#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

class DevStore;

// Passwords are kept only as PBKDF2-HMAC-SHA256 of the password under a per-user random salt.
namespace dev {

struct PasswordHash
{
    QByteArray salt;
    QByteArray hash;
    int iterations = 0;
};

// The slow derivation of a key from a password; tests put one in that counts the work.
class PasswordHasher
{
public:
    virtual ~PasswordHasher() = default;
    virtual QByteArray derive(const QString& password, const QByteArray& salt, int iterations) = 0;
    // PBKDF2-HMAC-SHA256 with a 32-byte key.
    static PasswordHasher& pbkdf2();
};

PasswordHash hashPassword(const QString& password, int iterations, PasswordHasher& hasher = PasswordHasher::pbkdf2());
// Constant-time comparison of the derived key.
bool verifyPassword(const QString& password, const PasswordHash& stored,
                    PasswordHasher& hasher = PasswordHasher::pbkdf2());
// The same work as verifying a password of that many iterations, for a name that does not exist: the time of a
// refusal tells nothing about the name. Always false.
bool verifyAgainstNobody(const QString& password, int iterations, PasswordHasher& hasher = PasswordHasher::pbkdf2());
// One rule for every password a user chooses or types: no blank at either end (the value cipher's text is
// taken as it is, so "secret1 " would be a password nobody could type back). Empty counts as blank.
bool hasBlankEdge(const QString& password);

// Wrong passwords are counted per account and client address: MaxLoginFailures in a row from one address lock
// that address out of that account for LockMinutes, twice as long at each further lock of the pair (at most a
// day). Guesses from one address never keep the owner out from another. Times are day counts.
bool isLoginLocked(DevStore& store, qint64 userId, const QString& address, double now);
// Counts a wrong password of the pair; "User0015" when it locks the pair, else "User0011".
QString recordWrongPassword(DevStore& store, qint64 userId, const QString& address, double now);
// A right password from the address: its count and lock length start again (inside the caller's transaction).
void clearWrongPasswords(QSqlDatabase& tx, qint64 userId, const QString& address);

} // namespace dev
