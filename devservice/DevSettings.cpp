#include "DevSettings.h"

#include "DevStore.h"
#include "RoEncryption.h"
#include "TicketFile.h"

namespace dev {

QList<QPair<QString, QString>> defaultSettings()
{
    const RoMatchEncryptionSettings keys;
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
        {devkey::MaxConnections, QStringLiteral("256")},
        {devkey::IoTimeoutSeconds, QStringLiteral("10")},
        {devkey::SessionIdleMinutes, QStringLiteral("30")},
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

QString expandBase(const QString& value, const QString& baseUrl)
{
    QString out = value;
    return out.replace(QStringLiteral("{base}"), baseUrl);
}

} // namespace dev
