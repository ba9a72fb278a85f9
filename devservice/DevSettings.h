#pragma once

#include <QList>
#include <QPair>
#include <QString>

class DevStore;

// Keys of the settings table. Values that name pages of the service may hold "{base}", replaced by the
// service's own address when they are handed out.
namespace devkey {
inline const QString ClientVersion = QStringLiteral("ClientVersion");
inline const QString CipherKey = QStringLiteral("CipherKey");
inline const QString MatchSendKey = QStringLiteral("MatchSendKey");
inline const QString MatchReceiveKey = QStringLiteral("MatchReceiveKey");
inline const QString PasswordIterations = QStringLiteral("PasswordIterations");
inline const QString MaxLoginFailures = QStringLiteral("MaxLoginFailures");
inline const QString LockMinutes = QStringLiteral("LockMinutes");
inline const QString MaxUploadBytes = QStringLiteral("MaxUploadBytes");
inline const QString MaxRequestBytes = QStringLiteral("MaxRequestBytes");
inline const QString MaxMultiple = QStringLiteral("MaxMultiple");
inline const QString CheckPreEndMinutes = QStringLiteral("CheckPreEndMinutes");
inline const QString SessionIdleMinutes = QStringLiteral("SessionIdleMinutes");
inline const QString UploadFilesPerDay = QStringLiteral("UploadFilesPerDay");
inline const QString UploadBytesPerDay = QStringLiteral("UploadBytesPerDay");
inline const QString UploadKeepHours = QStringLiteral("UploadKeepHours");
inline const QString MaxMatchRequestBytes = QStringLiteral("MaxMatchRequestBytes");
inline const QString MaxConnections = QStringLiteral("MaxConnections");
inline const QString IoTimeoutSeconds = QStringLiteral("IoTimeoutSeconds");
// Limits of the HTTP front (HttpLimits); MaxConnections above counts every connection open at once.
inline const QString MaxHeaderBytes = QStringLiteral("MaxHeaderBytes");
inline const QString HeadTimeoutSeconds = QStringLiteral("HeadTimeoutSeconds");
// The progress rule of bodies and replies: at least MinBytesPerSecond over every RateWindowSeconds.
inline const QString MinBytesPerSecond = QStringLiteral("MinBytesPerSecond");
inline const QString RateWindowSeconds = QStringLiteral("RateWindowSeconds");
// Memory of request bodies: all bodies held at once, large bodies read at once, and how far a compressed
// request may inflate.
inline const QString MaxBodyBytesInFlight = QStringLiteral("MaxBodyBytesInFlight");
inline const QString LargeBodiesAtOnce = QStringLiteral("LargeBodiesAtOnce");
inline const QString MaxInflateRatio = QStringLiteral("MaxInflateRatio");
inline const QString KeepAliveSeconds = QStringLiteral("KeepAliveSeconds");
inline const QString KeepAliveRequests = QStringLiteral("KeepAliveRequests");
inline const QString MaxConnectionsPerAddress = QStringLiteral("MaxConnectionsPerAddress");
inline const QString ListenBacklog = QStringLiteral("ListenBacklog");
inline const QString NetworkThreads = QStringLiteral("NetworkThreads");
inline const QString WorkerThreads = QStringLiteral("WorkerThreads");
// Fault injection: the replies of this many committed bets are dropped (the connection ends instead).
inline const QString DropBetReplies = QStringLiteral("DropBetReplies");
inline const QString DriftSeconds = QStringLiteral("DriftSeconds");
inline const QString UpdateVersion = QStringLiteral("UpdateVersion");
inline const QString UpdateMessage = QStringLiteral("UpdateMessage");
// Login protection: the absolute lifetime of a session beside its idle limit, and registrations taken from
// one client address in an hour.
inline const QString SessionMaxHours = QStringLiteral("SessionMaxHours");
inline const QString RegistrationsPerAddressPerHour = QStringLiteral("RegistrationsPerAddressPerHour");
// Client configuration lines are the settings "config.<name>".
inline const QString ConfigPrefix = QStringLiteral("config.");
} // namespace devkey

namespace dev {

// Every setting with its default, in the order the client configuration lists them.
QList<QPair<QString, QString>> defaultSettings();
// Adds the defaults that are missing; existing values stay.
void addDefaultSettings(DevStore& store);
// The first numeric setting outside its range, as a message naming it; empty when all hold. The values are
// those of the store at dbPath (defaults for missing keys) with the overrides given at start.
QString settingOutOfRange(const QString& dbPath, const QList<QPair<QString, QString>>& overrides);
// "{base}" replaced by the address (plain substitution).
QString expandBase(const QString& value, const QString& baseUrl);

} // namespace dev
