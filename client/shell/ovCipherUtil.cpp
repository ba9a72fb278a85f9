/*
 * Turns text into Base64 of AES-ECB output and back, with the selector deciding the key length.
 * The overloads with a text key convert it to GBK bytes and forward to the byte-key ones, which
 * return an empty string when the selector has no key length.
 */
#include "ovCipherUtil.h"

#include "Base64.h"
#include "ElAES.h"
#include "TextCodec.h"

namespace kivo {

// Strips code units up to U+0020 from both ends, so control characters such as NUL go along with
// spaces.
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

QString EncryptValue(const QByteArray& key, const QString& text, quint8 selector)
{
    if (kivo::aesKeyLength(selector) == 0)
        return {};
    return Base64Encode(EncryptAesEcb(text.toUtf8(), kivo::aesKeyBuffer(key, selector)));
}

QString decryptValue(const QByteArray& key, const QString& token, quint8 selector)
{
    const QByteArray cipher = Base64Decode(token);
    if (kivo::aesKeyLength(selector) == 0)
        return {};
    return kivo::trimBlanks(QString::fromUtf8(DecryptAesEcb(cipher, kivo::aesKeyBuffer(key, selector))));
}

QString EncryptValue(const QString& key, const QString& text, quint8 selector)
{
    return EncryptValue(kivo::toGbk(key), text, selector);
}

QString decryptValue(const QString& key, const QString& token, quint8 selector)
{
    return decryptValue(kivo::toGbk(key), token, selector);
}
