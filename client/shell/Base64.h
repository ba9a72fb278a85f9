#pragma once

#include <QByteArray>
#include <QString>

// Base64 of RFC 4648, standard alphabet, "=" padding, one line.
QString base64Encode(const QByteArray& bytes);

// Lenient reader of the stored tokens: every character outside "A"-"Z", "a"-"z", "0"-"9" and "+" counts
// as 63, so "/", "-" and "_" all read as 63. A length that is not a multiple of 4 raises
// KivoException "Base64: Incorrect string format".
QByteArray base64Decode(const QString& text);
