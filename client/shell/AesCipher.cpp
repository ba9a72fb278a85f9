/*
 * Enciphers and deciphers byte arrays or device contents with AES in ECB mode. The array forms
 * settle the block length, by zero padding or by a check, and pass whole blocks to runEcb, which
 * picks the cipher from the key buffer's size alone. The device forms read their input into
 * memory, call the array forms and only then write, so nothing reaches the destination when
 * reading or the cipher fails. The plain length is not stored, so padding zeros remain in the
 * deciphered result.
 */
#include "AesCipher.h"

#include <QIODevice>
#include <memory>
#include <openssl/evp.h>

namespace kivo {

int aesKeyLength(quint8 selector)
{
    switch (selector) {
    case 0:
        return 16;
    case 1:
        return 24;
    case 2:
        return 32;
    default:
        return 0;
    }
}

QByteArray aesKeyBuffer(const QByteArray& key, quint8 selector)
{
    const int length = aesKeyLength(selector);
    QByteArray buffer(length, '\0');
    // The smaller length bounds the copy: with selector 0 a 5-byte key is followed by 11 zeros,
    // and a 20-byte key loses its last 4 bytes.
    std::copy_n(key.constData(), std::min<qsizetype>(key.size(), length), buffer.data());
    return buffer;
}

} // namespace kivo

namespace {

struct CipherCtxFree
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

const EVP_CIPHER* cipherFor(const QByteArray& keyBuffer)
{
    switch (keyBuffer.size()) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        throw EAESError(QStringLiteral("Invalid key size"));
    }
}

// data is whole blocks here; the library's own padding stays off since the format pads with zeros.
QByteArray runEcb(const QByteArray& data, const QByteArray& keyBuffer, bool encrypt)
{
    const EVP_CIPHER* cipher = cipherFor(keyBuffer);
    // Tested after cipherFor, so a wrong key size raises even when there is no data.
    if (data.isEmpty())
        return {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        throw EAESError(QStringLiteral("Cipher context not available"));
    const auto* key = reinterpret_cast<const unsigned char*>(keyBuffer.constData());
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, nullptr, encrypt ? 1 : 0) != 1
        || EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
        throw EAESError(QStringLiteral("Cipher initialisation failed"));
    // The spare block gives EVP_CipherUpdate room beyond the input length; truncate later cuts the
    // buffer to the bytes really produced.
    QByteArray out(data.size() + kivo::AesBlockSize, '\0');
    int written = 0;
    int tail = 0;
    auto* outBytes = reinterpret_cast<unsigned char*>(out.data());
    if (EVP_CipherUpdate(ctx.get(), outBytes, &written, reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<int>(data.size()))
            != 1
        || EVP_CipherFinal_ex(ctx.get(), outBytes + written, &tail) != 1)
        throw EAESError(QStringLiteral("Cipher operation failed"));
    out.truncate(written + tail);
    return out;
}

QByteArray readSource(QIODevice& source, qint64 count)
{
    if (count == 0) {
        if (!source.seek(0))
            throw KivoReadError();
        // An empty source leaves count at 0 here, which reads as empty data and is no error.
        count = source.size();
    }
    if (count < 0)
        throw KivoReadError();
    const QByteArray data = source.read(count);
    if (data.size() != count)
        throw KivoReadError();
    return data;
}

void writeDest(QIODevice& dest, const QByteArray& data)
{
    if (dest.write(data) != data.size())
        throw KivoException(QStringLiteral("Stream write error"), QStringLiteral("EWriteError"));
}

} // namespace

QByteArray encryptAesEcb(const QByteArray& plain, const QByteArray& keyBuffer)
{
    QByteArray padded = plain;
    const qsizetype rest = padded.size() % kivo::AesBlockSize;
    // A 20-byte text gets 12 zeros; 32 bytes or an empty text get none.
    if (rest != 0)
        padded.append(kivo::AesBlockSize - rest, '\0');
    return runEcb(padded, keyBuffer, true);
}

QByteArray decryptAesEcb(const QByteArray& cipher, const QByteArray& keyBuffer)
{
    if (cipher.size() % kivo::AesBlockSize != 0)
        throw EAESError(QStringLiteral("Invalid buffer size for decryption"));
    return runEcb(cipher, keyBuffer, false);
}

void encryptAesEcb(QIODevice& source, qint64 count, const QByteArray& keyBuffer, QIODevice& dest)
{
    writeDest(dest, encryptAesEcb(readSource(source, count), keyBuffer));
}

void decryptAesEcb(QIODevice& source, qint64 count, const QByteArray& keyBuffer, QIODevice& dest)
{
    writeDest(dest, decryptAesEcb(readSource(source, count), keyBuffer));
}
