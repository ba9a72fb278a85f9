#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// The class library's delimited text: items joined by the delimiter; an item holding a character up to the
// blank, the double quote or the delimiter is enclosed in double quotes with its inner quotes doubled. A list
// of one empty item is written as "" so that it reads back as one item.
QString delimitedText(const QStringList& items, QChar delimiter);
// Reads a delimited text back: items end at the delimiter or at a blank, a value in double quotes is unquoted
// (a doubled quote inside stands for one), blanks around items are skipped, a delimiter at the very end adds
// an empty item and a NUL outside quotes ends the text. An empty text gives no items.
QStringList splitDelimitedText(const QString& text, QChar delimiter);
inline QString commaText(const QStringList& items)
{
    return delimitedText(items, u',');
}
inline QStringList splitCommaText(const QString& text)
{
    return splitDelimitedText(text, u',');
}

} // namespace kivo
