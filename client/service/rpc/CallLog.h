#pragma once

#include <QString>
#include <exception>

namespace rpc {

class Object;

// Debug logging of requests, replies and transport errors. Nothing is written unless debug is on; fields that
// hold a password, a PIN or a certificate password are masked.
struct LogSettings
{
    bool debug = false;
    // File the entries are appended to; empty writes through the "kivo.service" logging category.
    QString filePath;
};

void setLogSettings(const LogSettings& settings);
LogSettings logSettings();

// With a record: an entry titled Prefix + "." + class name with the record's fields; without: Prefix alone.
void logRecord(const QString& Prefix, const Object* Record);
// The exception's class and its message.
void logException(const std::exception& E);

// The text of a logRecord entry, whatever the debug switch says.
QString formatRecord(const QString& prefix, const Object* record);
// True for field names that must never reach the log.
bool isSecretName(const QString& name);

} // namespace rpc
