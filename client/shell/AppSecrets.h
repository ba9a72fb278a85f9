#pragma once

#include <QString>

class IAppConfig;

// Program settings that used to be built into the program. They live in the section "Program" of the ini
// file and are read once at start; a missing or empty key keeps the built-in default, so a shipped template
// needs none of them.
//
//   [Program]
//   CipherKey=6F0E93C7          key of the value cipher (stored addresses, login password, auto-login token)
//   MerchantFileKey=grey moth   AES-128 key of Key.Dat
//   CertLoginPassword=580       placeholder password sent with a certificate login
//
// To add a setting: a member with its default here and one row in the table of AppSecrets.cpp. Components
// with settings of their own read them from the same section with kivo::programSetting.
struct AppSecrets
{
    QString cipherKey = QStringLiteral("6F0E93C7");
    QString merchantFileKey = QStringLiteral("grey moth");
    QString certLoginPassword = QStringLiteral("580");

    static AppSecrets load(const IAppConfig& config);
};

namespace kivo {

inline const QString ProgramSection = QStringLiteral("Program");

// The trimmed value of a key of section "Program", or the default when it is missing or empty.
QString programSetting(const IAppConfig& config, const QString& key, const QString& defaultValue);

} // namespace kivo

// The settings read at start (the defaults until a configuration has been opened).
const AppSecrets& appSecrets();
void setAppSecrets(const AppSecrets& secrets);
