/*
 * Stores exception texts; UTF-8 is kept so what()'s pointer stays valid.
 */
#include "KivoException.h"

KivoException::KivoException(QString message, QString className)
    : m_message(std::move(message))
    , m_className(std::move(className))
    , m_utf8(m_message.toUtf8())
{ }
