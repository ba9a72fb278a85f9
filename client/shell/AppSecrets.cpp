/*
 * Fills a settings object from the ini file by walking a table that pairs each key with a member
 * pointer, and keeps one process-wide copy in a function-local static. Readers get a const
 * reference to that copy, so a later setAppSecrets changes what they see through it.
 */
#include "AppSecrets.h"

#include "AppConfig.h"

namespace {

struct SettingRow
{
    QString key;
    QString AppSecrets::*member;
};

const SettingRow SettingRows[] = {
    {QStringLiteral("CipherKey"), &AppSecrets::cipherKey},
    {QStringLiteral("MerchantFileKey"), &AppSecrets::merchantFileKey},
    {QStringLiteral("CertLoginPassword"), &AppSecrets::certLoginPassword},
};

AppSecrets& current()
{
    static AppSecrets secrets;
    return secrets;
}

} // namespace

namespace kivo {

QString programSetting(const IAppConfig& config, const QString& key, const QString& defaultValue)
{
    const QString value = config.readValue(ProgramSection, key).toString();
    return value.isEmpty() ? defaultValue : value;
}

} // namespace kivo

AppSecrets AppSecrets::load(const IAppConfig& config)
{
    AppSecrets secrets;
    // The member's own default goes in as the fallback, so the table needs no defaults.
    for (const SettingRow& row : SettingRows)
        secrets.*row.member = kivo::programSetting(config, row.key, secrets.*row.member);
    return secrets;
}

const AppSecrets& appSecrets()
{
    return current();
}

void setAppSecrets(const AppSecrets& secrets)
{
    current() = secrets;
}
