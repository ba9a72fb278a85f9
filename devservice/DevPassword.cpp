#include "DevPassword.h"

#include "KivoException.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace dev {

namespace {

constexpr int SaltSize = 16;
constexpr int KeySize = 32;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    const QByteArray utf8 = password.toUtf8();
    QByteArray key(KeySize, '\0');
    if (PKCS5_PBKDF2_HMAC(utf8.constData(), static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), KeySize, reinterpret_cast<unsigned char*>(key.data()))
        != 1)
        throw KivoException(QStringLiteral("PBKDF2 failed"));
    return key;
}

} // namespace

PasswordHash hashPassword(const QString& password, int iterations)
{
    PasswordHash h;
    h.iterations = iterations < 1 ? 1 : iterations;
    h.salt = QByteArray(SaltSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(h.salt.data()), SaltSize) != 1)
        throw KivoException(QStringLiteral("No random salt"));
    h.hash = derive(password, h.salt, h.iterations);
    return h;
}

bool verifyPassword(const QString& password, const PasswordHash& stored)
{
    if (stored.iterations < 1 || stored.hash.size() != KeySize)
        return false;
    const QByteArray key = derive(password, stored.salt, stored.iterations);
    return CRYPTO_memcmp(key.constData(), stored.hash.constData(), KeySize) == 0;
}

} // namespace dev
