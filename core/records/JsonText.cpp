/*
 * Turns strings into JSON string literals and string lists into JSON arrays; jsonStringArray
 * passes each item through jsonQuote before joining, so a comma or quote inside an item cannot
 * split it.
 */
#include "JsonText.h"

namespace kivo {

QString jsonQuote(const QString& text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    return out + u'"';
}

QString jsonStringArray(const QStringList& items)
{
    QStringList quoted;
    for (const QString& item : items)
        quoted << jsonQuote(item);
    // An empty list gives [].
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

} // namespace kivo
