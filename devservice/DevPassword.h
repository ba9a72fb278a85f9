#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace dev
