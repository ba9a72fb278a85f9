#include "TextCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace kivo {

namespace {

bool isAsciiBytes(const QByteArray& bytes)
{
    for (char c : bytes) {
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

} // namespace

// GBK is ASCII below 0x80. Most texts on the wire and in the settings are plain ASCII, and taking them past the
// converter would load the whole conversion library into the process for nothing (about 1 MB at start).
QByteArray toGbk(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return text.toUtf8();
    return encoder.encode(text);
}

QString fromGbk(const QByteArray& bytes)
{
    if (isAsciiBytes(bytes))
        return QString::fromLatin1(bytes);
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromUtf8(bytes);
    return decoder.decode(bytes);
}

bool isAscii(const QString& text)
{
    for (QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
    }
    return true;
}

} // namespace kivo
