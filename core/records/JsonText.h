#pragma once

#include <QString>
#include <QStringList>

namespace kivo {

// Hand-written JSON keeps keys in a fixed, readable order (QJsonObject sorts them) and exact numbers; these
// write its strings: quoted, with quotes, backslashes and control characters escaped, all else as is.
QString jsonQuote(const QString& text);
// ["a", "b"] on one line.
QString jsonStringArray(const QStringList& items);

} // namespace kivo
