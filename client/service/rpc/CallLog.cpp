/*
 * Turns requests, replies and exceptions into readable text and appends it to a file or to the Qt
 * logging category. The log functions test the debug switch, build the text without holding the
 * lock and pass it to writeEntry, which tests the switch again under the lock. One mutex guards
 * the shared settings and the output, so entries from several threads do not mix. Records are
 * walked recursively, and secret fields are masked by name on the way.
 */
#include "CallLog.h"

#include "Clock.h"
#include "KivoException.h"
#include "RecordCodec.h"

#include <QDateTime>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

namespace rpc {

Q_LOGGING_CATEGORY(lcService, "kivo.service")

namespace {

// Not recursive: code that holds it, such as writeEntry, must read settingsRef directly, because a
// call to isDebug or logSettings there would deadlock.
QMutex& logMutex()
{
    static QMutex mutex;
    return mutex;
}

LogSettings& settingsRef()
{
    static LogSettings settings;
    return settings;
}

const QString Mask = QStringLiteral("******");

void formatObject(QString& out, const Object* object, int indent);

// The kind alone decides how the untyped pointer is cast, so it must match the field's real type.
QString formatValue(const FieldRef& f)
{
    switch (f.kind) {
    case FieldKind::Integer:
        return QString::number(*static_cast<const qint32*>(f.ptr));
    case FieldKind::Int64:
        return QString::number(*static_cast<const qint64*>(f.ptr));
    // 17 significant digits are enough to tell any two doubles apart, at the price of output such
    // as 0.10000000000000001 for 0.1.
    case FieldKind::Double:
        return QString::number(*static_cast<const double*>(f.ptr), 'g', 17);
    case FieldKind::DateTime: {
        const double days = *static_cast<const double*>(f.ptr);
        return QStringLiteral("%1 (%2)")
            .arg(kivo::fromDayCount(days).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
            .arg(days, 0, 'g', 17);
    }
    case FieldKind::Boolean:
        return *static_cast<const bool*>(f.ptr) ? QStringLiteral("True") : QStringLiteral("False");
    case FieldKind::String:
        return QLatin1Char('"') + *static_cast<const QString*>(f.ptr) + QLatin1Char('"');
    case FieldKind::Binary:
        // Only the size is written, which keeps raw bytes out of the log.
        return QStringLiteral("<%1 bytes>").arg(static_cast<const QByteArray*>(f.ptr)->size());
    case FieldKind::Object:
        return {};
    }
    return {};
}

// Appends one object at two spaces per indent level and calls itself for nested objects with
// indent + 1. An object that is none of the three handled kinds adds nothing.
void formatObject(QString& out, const Object* object, int indent)
{
    const QString pad(indent * 2, QLatin1Char(' '));
    if (!object) {
        out += pad + QStringLiteral("(nil)\n");
        return;
    }
    if (const auto* strings = dynamic_cast<const StringArray*>(object)) {
        out += pad + QStringLiteral("Count = %1\n").arg(strings->count());
        for (int i = 0; i < strings->count(); ++i)
            out += pad + QStringLiteral("[%1] = \"%2\"\n").arg(i).arg(strings->items(i));
        return;
    }
    if (const auto* record = dynamic_cast<const Record*>(object)) {
        for (const auto& f : record->declaredFields()) {
            const QString name = QString::fromLatin1(f.name);
            if (f.kind == FieldKind::Object) {
                const auto* owned = static_cast<const OwnedBase*>(f.ptr);
                out += pad + name + QStringLiteral(":\n");
                formatObject(out, owned->peekObject(), indent + 1);
                continue;
            }
            // The name is tested before the value is formatted, so a secret value never becomes
            // part of the text. Nested records come through here too, with their own field names.
            out += pad + name + QStringLiteral(" = ") + (isSecretName(name) ? Mask : formatValue(f))
                + QLatin1Char('\n');
        }
        return;
    }
    if (const auto* array = dynamic_cast<const ObjectArrayBase*>(object)) {
        out += pad + QStringLiteral("Count = %1\n").arg(array->count());
        for (int i = 0; i < array->count(); ++i) {
            out += pad + QStringLiteral("[%1]:\n").arg(i);
            formatObject(out, array->objectAt(i), indent + 1);
        }
        return;
    }
}

void writeEntry(const QString& text)
{
    QMutexLocker lock(&logMutex());
    const LogSettings& s = settingsRef();
    // Debug may have been switched off between the caller's check and this lock, so the switch is
    // read again.
    if (!s.debug)
        return;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (s.filePath.isEmpty()) {
        qCDebug(lcService).noquote() << text;
        return;
    }
    // Opened and closed for each entry, so a new path takes effect with the next one. If the file
    // cannot be opened, the entry is dropped and the call being logged goes on.
    QFile file(s.filePath);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        file.write((stamp + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8());
    }
}

bool isDebug()
{
    QMutexLocker lock(&logMutex());
    return settingsRef().debug;
}

} // namespace

void setLogSettings(const LogSettings& settings)
{
    QMutexLocker lock(&logMutex());
    settingsRef() = settings;
}

LogSettings logSettings()
{
    QMutexLocker lock(&logMutex());
    return settingsRef();
}

bool isSecretName(const QString& name)
{
    const QString n = name.toLower();
    // "pin" counts only at the end of a name: "NewPin" is masked, while "ShippingCost", which has
    // the same letters inside, is not. "PinCode" does not end that way and needs its own test.
    return n.contains(QLatin1String("password")) || n.contains(QLatin1String("passwd"))
        || n.contains(QLatin1String("pwd")) || n.endsWith(QLatin1String("pin")) || n.contains(QLatin1String("pincode"));
}

QString formatRecord(const QString& prefix, const Object* record)
{
    if (!record)
        return prefix;
    QString out = prefix + QLatin1Char('.') + QString::fromLatin1(record->className()) + QLatin1Char('\n');
    formatObject(out, record, 1);
    // writeEntry adds the final line break itself, so the one left by the last field is removed.
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

void logRecord(const QString& Prefix, const Object* Record)
{
    // Spares the walk through the whole record when nothing would be written.
    if (!isDebug())
        return;
    writeEntry(formatRecord(Prefix, Record));
}

void logException(const std::exception& E)
{
    if (!isDebug())
        return;
    if (const auto* k = dynamic_cast<const KivoException*>(&E))
        writeEntry(QStringLiteral("%1: %2").arg(k->className(), k->message()));
    else
        writeEntry(QStringLiteral("Exception: %1").arg(QString::fromUtf8(E.what())));
}

} // namespace rpc
