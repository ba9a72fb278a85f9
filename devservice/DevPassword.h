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

PasswordHash hashPassword(const QString& password, int iterations);
// Constant-time comparison of the derived key.
bool verifyPassword(const QString& password, const PasswordHash& stored);

// Wrong passwords are counted per account and client address: MaxLoginFailures in a row from one address lock
// that address out of that account for LockMinutes, twice as long at each further lock of the pair (at most a
// day). Guesses from one address never keep the owner out from another. Times are day counts.
bool isLoginLocked(DevStore& store, qint64 userId, const QString& address, double now);
// Counts a wrong password of the pair; "User0015" when it locks the pair, else "User0011".
QString recordWrongPassword(DevStore& store, qint64 userId, const QString& address, double now);
// A right password from the address: its count and lock length start again (inside the caller's transaction).
void clearWrongPasswords(QSqlDatabase& tx, qint64 userId, const QString& address);

} // namespace dev
