/*
 * Enciphers and deciphers message payloads with OpenSSL: both public functions parse the key and
 * share one CBC routine, encryption putting a fresh IV in front of the ciphertext and decryption
 * taking it from there.
 */
#include "Encryption.h"

#include "RecordCodec.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace rpc {

namespace {

constexpr int BlockSize = 8;

QByteArray parseKey(const QString& hexKey)
{
    if (hexKey.size() != 32)
        throw Exception(QStringLiteral("Invalid encryption key"));
    for (QChar c : hexKey) {
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))
            throw Exception(QStringLiteral("Invalid encryption key"));
    }
    // 32 digits give 16 bytes, the two 8-byte DES keys that EVP_des_ede_cbc takes.
    return QByteArray::fromHex(hexKey.toLatin1());
}

struct CtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

QByteArray run(const QByteArray& input, const QByteArray& key, const unsigned char* iv, bool encrypt)
{
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), EVP_des_ede_cbc(), nullptr,
                             reinterpret_cast<const unsigned char*>(key.constData()), iv, encrypt ? 1 : 0)
            != 1)
        throw Exception(QStringLiteral("Triple DES is not available"));
    // Padding adds 1 to 8 bytes, so one spare block is enough: 16 bytes of input become 24.
    QByteArray out(input.size() + BlockSize, Qt::Uninitialized);
    int len = 0;
    int total = 0;
    if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len,
                         reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size()))
        != 1)
        throw Exception(QStringLiteral("Message decryption failed"));
    total = len;
    // When enciphering, this writes the padded last block; when deciphering, it checks and strips
    // the padding, which is where a wrong key mostly shows.
    if (EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + total, &len) != 1)
        throw Exception(QStringLiteral("Message decryption failed"));
    total += len;
    out.truncate(total);
    return out;
}

} // namespace

QByteArray encrypt3Des(const QByteArray& plain, const QString& hexKey)
{
    const QByteArray key = parseKey(hexKey);
    unsigned char iv[BlockSize];
    if (RAND_bytes(iv, BlockSize) != 1)
        throw Exception(QStringLiteral("No random data for the message IV"));
    QByteArray out(reinterpret_cast<const char*>(iv), BlockSize);
    out += run(plain, key, iv, true);
    return out;
}

QByteArray decrypt3Des(const QByteArray& data, const QString& hexKey)
{
    const QByteArray key = parseKey(hexKey);
    // Even an empty text is padded to a full block, so nothing shorter than the IV plus one block,
    // 16 bytes, can be a message.
    if (data.size() < 2 * BlockSize || data.size() % BlockSize != 0)
        throw Exception(QStringLiteral("Message decryption failed"));
    const QByteArray iv = data.left(BlockSize);
    return run(data.mid(BlockSize), key, reinterpret_cast<const unsigned char*>(iv.constData()), false);
}

} // namespace rpc
