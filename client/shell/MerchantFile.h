#pragma once

#include <QByteArray>
#include <QString>

// The merchant identity file "Key.Dat" next to the program: 48 hexadecimal characters, 8 unused bytes and one
// AES-128 ECB block holding the identifier as decimal ASCII digits followed by zero bytes.
class MerchantFile
{
public:
    // folder defaults to the program's folder, key to the merchant-file key of AppSecrets.
    explicit MerchantFile(const QString& folder = QString());
    MerchantFile(const QString& folder, const QByteArray& key);

    // The identifier, or -1 when there is no Key.Dat or its block does not hold a decimal number. A file of
    // fewer than 48 characters raises KivoReadError, a pair that is not hexadecimal KivoConvertError.
    qint64 getMerchantId();

    QString filePath() const;

private:
    QString m_folder;
    QByteArray m_key;
    qint64 m_merchantId = -1;
};

namespace kivo {

inline constexpr int KeyDatLength = 48;

// The identifier in the file's text (only its first 48 characters count); errors as getMerchantId.
qint64 merchantIdFromKeyDat(const QByteArray& text, const QByteArray& key);
// The 48-character text of a Key.Dat for an identifier of at most 16 characters; the first 8 bytes are given
// (a merchant's tool fills them with random bytes).
QByteArray makeKeyDat(qint64 merchantId, const QByteArray& key, const QByteArray& leadingBytes);

} // namespace kivo
