#pragma once

#include "KivoException.h"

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
// Every call on /bin but a logged-in user's ticket upload is small, however well it compresses.
inline const QString MaxCallBytes = QStringLiteral("MaxCallBytes");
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
// Password work: checks running at once and waiting, logins per address, wrong passwords per account.
inline const QString PasswordThreads = QStringLiteral("PasswordThreads");
inline const QString PasswordQueue = QStringLiteral("PasswordQueue");
inline const QString LoginsPerAddressPerMinute = QStringLiteral("LoginsPerAddressPerMinute");
inline const QString LoginBurstPerAddress = QStringLiteral("LoginBurstPerAddress");
inline const QString AccountGuessesPerHour = QStringLiteral("AccountGuessesPerHour");
// Behind a balancer: the peers whose forwarding headers name the client, and the address handed out.
inline const QString TrustedProxies = QStringLiteral("TrustedProxies");
inline const QString PublicBaseUrl = QStringLiteral("PublicBaseUrl");
inline const QString ReturnRate = QStringLiteral("config.ReturnRate");
// Client configuration lines are the settings "config.<name>".
inline const QString ConfigPrefix = QStringLiteral("config.");
} // namespace devkey

namespace dev {

// How a setting's value is checked; the table's "allowed" column is made from it.
struct SettingRule
{
    enum class Kind
    {
        Text, // anything
        Integer, // decimal digits, low..high
        Rate, // a plain decimal above 0 and at most 1, or empty (0.65)
        AddressList, // addresses and CIDR ranges separated by commas, or empty
        BaseUrl, // an http:// or https:// address without a path, or empty
    };
    Kind kind = Kind::Text;
    qint64 low = 0;
    qint64 high = 0;
};

inline SettingRule text()
{
    return {};
}
inline SettingRule integer(qint64 low, qint64 high)
{
    return {SettingRule::Kind::Integer, low, high};
}

// One row of the settings table. An empty default is not written to the store: the service's own behaviour
// (given in the meaning) applies until the setting is set.
struct SettingRow
{
    QString key;
    QString defaultValue;
    SettingRule rule;
    QString meaning;
};

// Every setting, in the order the client configuration lists its lines.
const QList<SettingRow>& settingsTable();
const SettingRow* findSetting(const QString& key);
// Why value does not suit the row; empty when it does.
QString settingProblem(const SettingRow& row, const QString& value);
// The "allowed" column: "1..1000", "text", ...
QString allowedValues(const SettingRule& rule);
// The table as docs/devservice.md shows it (Markdown, one line per row), and as the usage text lists it.
QString settingsMarkdown();
QString settingsUsage();

// A setting that cannot be served with: unknown, or out of its range.
class SettingError : public KivoException
{
public:
    using KivoException::KivoException;
};

// Checks the settings given at start (unknown keys and values out of range) and those the store holds (values
// only: a store may keep keys of other versions), with the relations between settings. Raises SettingError
// naming the first setting at fault.
void checkSettings(DevStore& store, const QList<QPair<QString, QString>>& overrides = {});

// Every setting that has a default, with it, in the table's order.
QList<QPair<QString, QString>> defaultSettings();
// Adds the defaults that are missing; existing values stay.
void addDefaultSettings(DevStore& store);
// "{base}" replaced by the address (plain substitution).
QString expandBase(const QString& value, const QString& baseUrl);

} // namespace dev
