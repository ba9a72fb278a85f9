#pragma once

#include <QString>
#include <exception>

// The program's failures are exceptions carrying a message text (and, for failures that travel between
// peers, the class name of the exception that was raised on the other side).
class KivoException : public std::exception
{
public:
    explicit KivoException(QString message, QString className = QStringLiteral("Exception"));

    const QString& message() const noexcept { return m_message; }
    const QString& className() const noexcept { return m_className; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_className;
    QByteArray m_utf8;
};

// Failure to read a stream of bytes (short data, an unknown tag, a hostile length).
class KivoReadError : public KivoException
{
public:
    explicit KivoReadError(const QString& message = QStringLiteral("Stream read error"))
        : KivoException(message, QStringLiteral("EReadError"))
    { }
};

// A value that cannot be converted into the kind its property or parameter needs.
class KivoConvertError : public KivoException
{
public:
    explicit KivoConvertError(const QString& message)
        : KivoException(message, QStringLiteral("EVariantTypeCastError"))
    { }
};
