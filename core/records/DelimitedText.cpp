/*
 * Writes string lists as one line of delimited text and reads them back. delimitedText quotes the
 * items that splitDelimitedText would otherwise cut apart, and the reader walks the text with a
 * single position p, taking one item and then the separator after it in each round.
 */
#include "DelimitedText.h"

namespace {

bool isBlank(QChar c)
{
    // NUL is left out, so skipping blanks stops at it.
    return c.unicode() >= 1 && c.unicode() <= u' ';
}

bool needsQuotes(const QString& item, QChar delimiter)
{
    for (QChar c : item) {
        if (c.unicode() <= u' ' || c == u'"' || c == delimiter)
            return true;
    }
    return false;
}

} // namespace

namespace kivo {

QString delimitedText(const QStringList& items, QChar delimiter)
{
    // Without the quotes this list would look like an empty one.
    if (items.size() == 1 && items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString out;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += delimiter;
        const QString& item = items[i];
        if (needsQuotes(item, delimiter)) {
            QString quoted = item;
            quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
            out += u'"' + quoted + u'"';
        } else {
            out += item;
        }
    }
    return out;
}

QStringList splitDelimitedText(const QString& text, QChar delimiter)
{
    QStringList items;
    const qsizetype n = text.size();
    qsizetype p = 0;
    while (p < n && isBlank(text[p]))
        ++p;
    while (p < n) {
        QString item;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    // A doubled quote stays inside the item, so "a""b" reads as a"b; a single one
                    // closes it. Without a closing quote the item runs to the end of the text.
                    if (p + 1 < n && text[p + 1] == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && text[p].unicode() > u' ' && text[p] != delimiter)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && isBlank(text[p]))
            ++p;
        if (p < n && text[p] == delimiter) {
            // The outer loop ends after this delimiter, so the empty last item is added here: "a,"
            // gives a and an empty item.
            if (p + 1 == n)
                items << QString();
            do {
                ++p;
            } while (p < n && isBlank(text[p]));
        } else if (p < n && text[p] == QChar(0)) {
            // The text ends at a NUL as a C string would; reading on would never move past it.
            break;
        }
    }
    return items;
}

} // namespace kivo
