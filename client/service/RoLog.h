#pragma once

#include <QString>
#include <exception>

class RoObject;

// Debug logging of requests, replies and transport errors. Nothing is written unless debug is on; fields that
// hold a password, a PIN or a certificate password are masked.
struct RoLogSettings
{
    bool debug = false;
    // File the entries are appended to; empty writes through the "kivo.service" logging category.
    QString filePath;
};

void setRoLogSettings(const RoLogSettings& settings);
RoLogSettings roLogSettings();

// With a record: an entry titled Prefix + "." + class name with the record's fields; without: Prefix alone.
void LogComplex(const QString& Prefix, const RoObject* Record);
// The exception's class and its message.
void LogException(const std::exception& E);

// The text of a LogComplex entry, whatever the debug switch says.
QString roFormatComplex(const QString& prefix, const RoObject* record);
// True for field names that must never reach the log.
bool roIsSecretName(const QString& name);
