#pragma once

#include <QByteArray>
#include <QString>

// The value cipher: text -> UTF-8 bytes -> AES-ECB with zero padding -> Base64 token, and back.
// The selector picks the key size (0 = 128, 1 = 192, 2 = 256 bits); any other selector gives an empty
// result. The key's bytes go into a zero buffer of that size, cut when longer.

// Key as raw bytes.
QString encryptValue(const QByteArray& key, const QString& text, quint8 selector);
// Deciphered text without leading and trailing characters up to and including the blank (this also drops
// the zero padding). Raises KivoException "Base64: Incorrect string format" for a token whose length is
// not a multiple of 4, EAESError "Invalid buffer size for decryption" for a token of partial blocks.
QString decryptValue(const QByteArray& key, const QString& token, quint8 selector);

// Key as text (a setting): its bytes in the GBK code page, which is what the Windows client took as they
// were; ASCII keys are the same bytes either way.
QString encryptValue(const QString& key, const QString& text, quint8 selector);
QString decryptValue(const QString& key, const QString& token, quint8 selector);

namespace kivo {

// Removes leading and trailing characters up to and including the blank (control characters, NUL).
QString trimBlanks(const QString& text);

} // namespace kivo
