#pragma once

#include <QByteArray>
#include <QString>

// Texts are Unicode inside the program; the service and the stored formats use the GBK code page (936).
namespace kivo {

QByteArray toGbk(const QString& text);
QString fromGbk(const QByteArray& bytes);
// True when every character of the text is 7-bit ASCII.
bool isAscii(const QString& text);

} // namespace kivo
