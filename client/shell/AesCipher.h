#pragma once

#include "KivoException.h"

#include <QByteArray>

class QIODevice;

// AES (FIPS-197) in ECB mode, every 16-byte block on its own, through OpenSSL's libcrypto.
// Enciphering fills a short last block with zero bytes; deciphering needs whole blocks.

class EAESError : public KivoException
{
public:
    explicit EAESError(const QString& message)
        : KivoException(message, QStringLiteral("EAESError"))
    { }
};

// Key-size selector of the value cipher: 0 = 128, 1 = 192, 2 = 256 bits.
enum class AesKeySize : quint8
{
    Bits128 = 0,
    Bits192 = 1,
    Bits256 = 2,
};

namespace kivo {

constexpr int AesBlockSize = 16;

// Key buffer length for a selector: 16, 24 or 32, or 0 for any other selector.
int aesKeyLength(quint8 selector);
// The key bytes copied into a zero buffer of the selector's length, cut when longer; empty for an unknown
// selector.
QByteArray aesKeyBuffer(const QByteArray& key, quint8 selector);

} // namespace kivo

// keyBuffer must be 16, 24 or 32 bytes (see kivo::aesKeyBuffer); anything else raises EAESError.
QByteArray encryptAesEcb(const QByteArray& plain, const QByteArray& keyBuffer);
// Raises EAESError "Invalid buffer size for decryption" unless the data is whole blocks.
QByteArray decryptAesEcb(const QByteArray& cipher, const QByteArray& keyBuffer);

// Stream forms: count bytes from the source's current position (0 = the whole source from its start),
// blocks appended to the destination. A short source raises "Stream read error", a refused write
// "Stream write error".
void encryptAesEcb(QIODevice& source, qint64 count, const QByteArray& keyBuffer, QIODevice& dest);
void decryptAesEcb(QIODevice& source, qint64 count, const QByteArray& keyBuffer, QIODevice& dest);
