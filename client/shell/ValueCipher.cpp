/*
 * Joins the text encoding, AES and Base64 steps into one call each way. The overloads with a text
 * key only convert the key to GBK and pass on to those with raw bytes, so both forms give the same
 * token for the same key bytes.
 */
#include "ValueCipher.h"

#include "AesCipher.h"
#include "Base64.h"
#include "TextCodec.h"

namespace kivo {

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= u' ')
        ++begin;
    while (end > begin && text[end - 1].unicode() <= u' ')
        --end;
    return text.mid(begin, end - begin);
}

} // namespace kivo

QString encryptValue(const QByteArray& key, const QString& text, quint8 selector)
{
    if (kivo::aesKeyLength(selector) == 0)
        return {};
    return base64Encode(encryptAesEcb(text.toUtf8(), kivo::aesKeyBuffer(key, selector)));
}

QString decryptValue(const QByteArray& key, const QString& token, quint8 selector)
{
    // Decoding comes before the selector check, so a token of wrong length raises its exception
    // even when the selector is unknown and the result would be empty.
    const QByteArray cipher = base64Decode(token);
    if (kivo::aesKeyLength(selector) == 0)
        return {};
    return kivo::trimBlanks(QString::fromUtf8(decryptAesEcb(cipher, kivo::aesKeyBuffer(key, selector))));
}

QString encryptValue(const QString& key, const QString& text, quint8 selector)
{
    return encryptValue(kivo::toGbk(key), text, selector);
}

QString decryptValue(const QString& key, const QString& token, quint8 selector)
{
    return decryptValue(kivo::toGbk(key), token, selector);
}
