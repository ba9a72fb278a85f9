/*
 * Converts between bytes and Base64 text with plain shifts, three bytes to four characters at a
 * time. The encoder takes the whole groups first and then the one or two bytes left over. The
 * decoder checks the total length once, so that every group of four is complete, and looks for
 * padding only in the last group, where it decides how many of the three bytes are kept.
 */
#include "Base64.h"

#include "KivoException.h"

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The padding sign also falls through to 63; in the last group base64Decode drops the bytes it
// would fill.
unsigned sixBits(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'Z')
        return u - u'A';
    if (u >= u'a' && u <= u'z')
        return u - u'a' + 26;
    if (u >= u'0' && u <= u'9')
        return u - u'0' + 52;
    if (u == u'+')
        return 62;
    return 63;
}

} // namespace

QString base64Encode(const QByteArray& bytes)
{
    QString out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    for (; i + 3 <= n; i += 3) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += QLatin1Char(Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Alphabet[(v >> 12) & 63]);
        out += QLatin1Char(Alphabet[(v >> 6) & 63]);
        out += QLatin1Char(Alphabet[v & 63]);
    }
    if (n - i == 1) {
        const unsigned v = p[i] << 16;
        out += QLatin1Char(Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Alphabet[(v >> 12) & 63]);
        out += QStringLiteral("==");
    } else if (n - i == 2) {
        const unsigned v = (p[i] << 16) | (p[i + 1] << 8);
        out += QLatin1Char(Alphabet[(v >> 18) & 63]);
        out += QLatin1Char(Alphabet[(v >> 12) & 63]);
        out += QLatin1Char(Alphabet[(v >> 6) & 63]);
        out += u'=';
    }
    return out;
}

QByteArray base64Decode(const QString& text)
{
    if (text.size() % 4 != 0)
        throw KivoException(QStringLiteral("Base64: Incorrect string format"));
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    for (qsizetype i = 0; i < text.size(); i += 4) {
        const unsigned v = (sixBits(text[i]) << 18) | (sixBits(text[i + 1]) << 12) | (sixBits(text[i + 2]) << 6)
            | sixBits(text[i + 3]);
        int bytes = 3;
        if (i + 4 == text.size()) {
            // The third character is tested first, because with two padding signs the fourth is
            // one as well. "QQ==" keeps one byte: each Q is 16, so the top byte is 16 * 4 + 1 =
            // 65, the letter A.
            if (text[i + 2] == u'=')
                bytes = 1;
            else if (text[i + 3] == u'=')
                bytes = 2;
        }
        out += static_cast<char>((v >> 16) & 0xFF);
        if (bytes > 1)
            out += static_cast<char>((v >> 8) & 0xFF);
        if (bytes > 2)
            out += static_cast<char>(v & 0xFF);
    }
    return out;
}
