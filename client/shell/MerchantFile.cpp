/*
 * Reads and writes the merchant identifier in its encrypted file form. Reading takes the first 48
 * characters, turns them into 24 bytes, deciphers the block after the first 8 and parses the
 * decimal text in it; makeKeyDat goes the opposite way with the same key. A missing file or a
 * block without a number ends as -1, while a file that cannot be opened, is too short or is not
 * hexadecimal raises an exception.
 */
#include "MerchantFile.h"

#include "AesCipher.h"
#include "AppSecrets.h"
#include "KivoException.h"
#include "TextCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Leading blanks, an optional minus sign and decimal digits up to the first zero byte; anything else is no
// number.
qint64 parseIdentifier(const QByteArray& block)
{
    // Text after the first zero byte is ignored, so "1234" followed by twelve zero bytes reads as
    // 1234. A block filled to the end has no zero byte and is taken whole.
    const qsizetype zero = block.indexOf('\0');
    const QByteArray text = zero < 0 ? block : block.left(zero);
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Covers an empty block, blanks alone and a minus sign without digits.
    if (i >= text.size())
        return -1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return -1;
        // 16 characters cannot overflow 64 bits, but the check costs nothing
        if (value > (std::numeric_limits<qint64>::max() - (c - '0')) / 10)
            return -1;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

} // namespace

namespace kivo {

qint64 merchantIdFromKeyDat(const QByteArray& text, const QByteArray& key)
{
    if (text.size() < KeyDatLength)
        throw KivoReadError(
            QStringLiteral("Key.Dat holds %1 characters, %2 needed").arg(text.size()).arg(KeyDatLength));
    QByteArray bytes;
    // Two characters make one byte, so 48 characters give 24 bytes: 8 to skip and 16 for the
    // cipher block.
    for (int p = 0; p < KeyDatLength; p += 2) {
        const int high = hexDigit(text[p]);
        const int low = hexDigit(text[p + 1]);
        // The position in the message counts characters from 1, hence p + 1 for the pair starting
        // at index p.
        if (high < 0 || low < 0)
            throw KivoConvertError(QStringLiteral("Key.Dat: '%1' at position %2 is not a hexadecimal number")
                                       .arg(QString::fromLatin1(text.mid(p, 2)))
                                       .arg(p + 1));
        bytes += static_cast<char>(high * 16 + low);
    }
    // The key buffer uses selector 0, as in makeKeyDat; both sides must agree or the block
    // deciphers to something else.
    const QByteArray block = decryptAesEcb(bytes.mid(8, AesBlockSize), aesKeyBuffer(key, 0));
    return parseIdentifier(block);
}

QByteArray makeKeyDat(qint64 merchantId, const QByteArray& key, const QByteArray& leadingBytes)
{
    const QByteArray digits = QByteArray::number(merchantId);
    // The minus sign counts as a character. The digits must fit one block, since a second one
    // would make the text longer than KeyDatLength.
    if (digits.size() > AesBlockSize)
        throw KivoConvertError(QStringLiteral("A merchant identifier has at most 16 characters"));
    if (leadingBytes.size() != 8)
        throw KivoConvertError(QStringLiteral("Key.Dat starts with 8 bytes"));
    return (leadingBytes + encryptAesEcb(digits, aesKeyBuffer(key, 0))).toHex().toUpper();
}

} // namespace kivo

// The key is taken from the settings when the object is made, so setAppSecrets has to run before;
// a later change does not reach this object.
MerchantFile::MerchantFile(const QString& folder)
    : MerchantFile(folder, kivo::toGbk(appSecrets().merchantFileKey))
{ }

MerchantFile::MerchantFile(const QString& folder, const QByteArray& key)
    : m_folder(folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder)
    , m_key(key)
{ }

QString MerchantFile::filePath() const
{
    return QDir(m_folder).filePath(QStringLiteral("Key.Dat"));
}

qint64 MerchantFile::getMerchantId()
{
    QFile file(filePath());
    if (!file.exists()) {
        m_merchantId = -1;
        return m_merchantId;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw KivoReadError(QStringLiteral("Cannot open file \"%1\". %2").arg(filePath(), file.errorString()));
    // Reads no more than the needed characters, so a line end after them does no harm. If this
    // throws, m_merchantId keeps its earlier value.
    m_merchantId = kivo::merchantIdFromKeyDat(file.read(kivo::KeyDatLength), m_key);
    return m_merchantId;
}
