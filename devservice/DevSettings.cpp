#include "DevSettings.h"

#include "DevStore.h"
#include "Encryption.h"
#include "TicketFile.h"

namespace dev {

QList<QPair<QString, QString>> defaultSettings()
{
    const rpc::MatchEncryptionSettings keys;
    const QString c = devkey::ConfigPrefix;
    return {
        {devkey::ClientVersion, QStringLiteral("1.90")},
        {devkey::CipherKey, QStringLiteral("6F0E93C7")},
        {devkey::MatchSendKey, keys.sendKey},
        {devkey::MatchReceiveKey, keys.receiveKey},
        {devkey::PasswordIterations, QStringLiteral("120000")},
        {devkey::MaxLoginFailures, QStringLiteral("5")},
        {devkey::LockMinutes, QStringLiteral("30")},
        {devkey::MaxUploadBytes, QString::number(MaxUploadStreamBytes)},
        {devkey::MaxRequestBytes, QString::number(MaxUploadStreamBytes + 64 * 1024)},
        {devkey::MaxMatchRequestBytes, QString::number(64 * 1024)},
        {devkey::MaxConnections, QStringLiteral("8192")},
        {devkey::IoTimeoutSeconds, QStringLiteral("10")},
        {devkey::MaxHeaderBytes, QString::number(16 * 1024)},
        {devkey::HeadTimeoutSeconds, QStringLiteral("10")},
        {devkey::MinBytesPerSecond, QStringLiteral("4096")},
        {devkey::RateWindowSeconds, QStringLiteral("20")},
        {devkey::MaxBodyBytesInFlight, QString::number(256 * 1024 * 1024)},
        {devkey::LargeBodiesAtOnce, QStringLiteral("1")},
        {devkey::MaxInflateRatio, QStringLiteral("100")},
        {devkey::KeepAliveSeconds, QStringLiteral("5")},
        {devkey::KeepAliveRequests, QStringLiteral("100")},
        {devkey::MaxConnectionsPerAddress, QStringLiteral("256")},
        {devkey::ListenBacklog, QStringLiteral("1024")},
        {devkey::NetworkThreads, QStringLiteral("2")},
        {devkey::WorkerThreads, QStringLiteral("16")},
        {devkey::SessionIdleMinutes, QStringLiteral("30")},
        {devkey::SessionMaxHours, QStringLiteral("12")},
        {devkey::RegistrationsPerAddressPerHour, QStringLiteral("10")},
        {devkey::UploadFilesPerDay, QStringLiteral("100")},
        {devkey::UploadBytesPerDay, QString::number(4 * MaxUploadStreamBytes)},
        {devkey::UploadKeepHours, QStringLiteral("24")},
        {devkey::DropBetReplies, QStringLiteral("0")},
        {devkey::MaxMultiple, QStringLiteral("99999")},
        {devkey::CheckPreEndMinutes, QStringLiteral("1")},
        {devkey::DriftSeconds, QStringLiteral("60")},
        {devkey::UpdateVersion, QStringLiteral("1.90")},
        {devkey::UpdateMessage, QStringLiteral("Kivo 新版本")},
        {c + QStringLiteral("AutoLoginUrl"), QStringLiteral("{base}/web/autologin?token=%s&target=%s")},
        {c + QStringLiteral("HomePageUrl"), QStringLiteral("{base}/web/home")},
        {c + QStringLiteral("BBSUrl"), QStringLiteral("{base}/web/bbs")},
        {c + QStringLiteral("CertComponentUrl"), QStringLiteral("{base}/web/cert")},
        {c + QStringLiteral("PrizeUrl"), QStringLiteral("{base}/web/prize")},
        {c + QStringLiteral("TogetherLic"), QStringLiteral("{base}/web/together-lic")},
        {c + QStringLiteral("QQServiceUrl"), QStringLiteral("{base}/web/service?code=%s")},
        {c + QStringLiteral("svcCode1"), QStringLiteral("800001")},
        {c + QStringLiteral("svcCode2"), QStringLiteral("800002")},
        {c + QStringLiteral("ToDepositUrl"), QStringLiteral("{base}/web/deposit")},
        {c + QStringLiteral("ToCashUrl"), QStringLiteral("{base}/web/cash")},
        {c + QStringLiteral("OrderDetailUrl"), QStringLiteral("{base}/web/order?order=%s&together=%s&lotto=%s")},
    };
}

void addDefaultSettings(DevStore& store)
{
    for (const auto& [key, value] : defaultSettings())
        store.addSetting(key, value);
}

QString settingOutOfRange(const QString& dbPath, const QList<QPair<QString, QString>>& overrides)
{
    struct Range
    {
        const QString& key;
        qint64 low;
        qint64 high;
    };
    // Outside these the service would refuse every login, upload or bet, or never let a lock end.
    static const Range ranges[] = {
        {devkey::PasswordIterations, 1, 10000000},
        {devkey::MaxLoginFailures, 1, 1000},
        {devkey::LockMinutes, 1, 1440},
        {devkey::MaxUploadBytes, 1, 1 << 30},
        {devkey::MaxRequestBytes, 1024, 1 << 30},
        {devkey::MaxMatchRequestBytes, 1024, 1 << 30},
        {devkey::MaxConnections, 1, 1000000},
        {devkey::IoTimeoutSeconds, 1, 3600},
        {devkey::MaxHeaderBytes, 1024, 1 << 20},
        {devkey::HeadTimeoutSeconds, 1, 3600},
        {devkey::MinBytesPerSecond, 1, 1 << 30},
        {devkey::RateWindowSeconds, 1, 3600},
        {devkey::MaxBodyBytesInFlight, 64 * 1024, 0x7fffffff},
        {devkey::LargeBodiesAtOnce, 1, 1024},
        {devkey::MaxInflateRatio, 2, 1032},
        {devkey::KeepAliveSeconds, 1, 3600},
        {devkey::KeepAliveRequests, 1, 1000000},
        {devkey::MaxConnectionsPerAddress, 1, 1000000},
        {devkey::ListenBacklog, 1, 65535},
        {devkey::NetworkThreads, 1, 64},
        {devkey::WorkerThreads, 1, 256},
        {devkey::MaxMultiple, 1, 99999},
        {devkey::CheckPreEndMinutes, 0, 1},
        {devkey::SessionIdleMinutes, 1, 1440},
        {devkey::SessionMaxHours, 1, 720},
        {devkey::UploadFilesPerDay, 1, 1000000},
        {devkey::UploadBytesPerDay, 1, 0x7fffffff},
        {devkey::UploadKeepHours, 1, 8760},
        {devkey::DropBetReplies, 0, 1000000},
        {devkey::DriftSeconds, 1, 86400},
        {devkey::RegistrationsPerAddressPerHour, 1, 1000000},
    };
    DevStore store(dbPath);
    store.open();
    addDefaultSettings(store);
    for (const Range& r : ranges) {
        QString value = store.setting(r.key);
        for (const auto& [key, given] : overrides)
            if (key == r.key)
                value = given;
        bool ok = false;
        const qint64 n = value.toLongLong(&ok);
        if (!ok || n < r.low || n > r.high)
            return QStringLiteral("setting %1=%2 is out of range (%3..%4)").arg(r.key, value).arg(r.low).arg(r.high);
    }
    return {};
}

QString expandBase(const QString& value, const QString& baseUrl)
{
    QString out = value;
    return out.replace(QStringLiteral("{base}"), baseUrl);
}

} // namespace dev
