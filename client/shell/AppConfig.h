#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// The per-user ini file. The whole file lives in memory; writes reach the disk only through updateFile.
class IAppConfig
{
public:
    virtual ~IAppConfig() = default;
    // The key's text without leading and trailing blanks, as a string; empty when key or section is missing.
    virtual QVariant readValue(const QString& section, const QString& key) const = 0;
    // Stores the value's text in memory: Booleans as "True"/"False", numbers as decimal text with a point.
    // A text with a line break raises KivoConvertError, since it would split the entry in the file.
    virtual void writeValue(const QString& section, const QString& key, const QVariant& value) = 0;
    // Writes the memory image to the file (temporary file and rename, so the old file survives a failure).
    virtual void updateFile() = 0;
};

// Usual ini format in UTF-8: "[Section]" lines, "Key=Value" lines; section and key names compare without
// regard to case. Comment and other lines are kept as they are.
class IniAppConfig final : public IAppConfig
{
public:
    // Reads the whole file; a missing or unreadable file raises KivoException (class EFOpenError).
    explicit IniAppConfig(const QString& fileName);

    QVariant readValue(const QString& section, const QString& key) const override;
    void writeValue(const QString& section, const QString& key, const QVariant& value) override;
    void updateFile() override;

    const QString& fileName() const { return m_fileName; }
    QStringList sectionNames() const;
    QStringList keyNames(const QString& section) const;

private:
    struct Line
    {
        QString key; // empty for a line that is not an entry
        QString value; // the value, or the whole line when not an entry
    };
    struct Section
    {
        QString name; // empty for the lines before the first section
        QList<Line> lines;
    };
    Section* findSection(const QString& name);
    const Section* findSection(const QString& name) const;
    static const Line* findLine(const Section& section, const QString& key);

    QString m_fileName;
    QList<Section> m_sections;
};

namespace kivo {

// Where the configuration lives: folder = APPDATA (when set) or the platform's user configuration folder,
// plus "KivoClient"; file = the program file's name (with its extension, if any) plus ".ini"; the template
// has the same name next to the program.
struct ConfigLocation
{
    QString folder;
    QString fileName;
    QString templateFileName;

    // Pure: appDataEnv is the value of APPDATA (blank counts as unset).
    static ConfigLocation resolve(const QString& appDataEnv, const QString& platformConfigDir,
                                  const QString& programFilePath);
    // From the environment and the running program (needs a QCoreApplication).
    static ConfigLocation forCurrentProcess();
};

// Creates the folder and, when the file is missing, copies the template there. A missing template raises
// KivoException naming it; a folder that cannot be made raises KivoException too.
void prepareConfigFile(const ConfigLocation& location);

// The program file's name with its extension, e.g. "KivoClient" here or "KivoClient.exe" on Windows.
QString exeName();

// Start-up: resolves the location for this process, prepares the file, installs it as appConfig() and
// reads the program settings (AppSecrets) once.
void openAppConfig();

// Installs a configuration as the global one; returns the previous one.
std::unique_ptr<IAppConfig> setAppConfig(std::unique_ptr<IAppConfig> config);
bool hasAppConfig();

// For tests and tools: installs a IniAppConfig on the given file (created empty when missing, or copied
// from templateFile when given) as appConfig() and loads AppSecrets from it; restores both on destruction.
class ScopedAppConfig
{
public:
    explicit ScopedAppConfig(const QString& iniFile, const QString& templateFile = QString());
    ~ScopedAppConfig();
    ScopedAppConfig(const ScopedAppConfig&) = delete;
    ScopedAppConfig& operator=(const ScopedAppConfig&) = delete;

    IniAppConfig& config() { return *m_config; }

private:
    IniAppConfig* m_config = nullptr;
    std::unique_ptr<IAppConfig> m_previous;
    struct SavedSecrets;
    std::unique_ptr<SavedSecrets> m_savedSecrets;
};

// Text conversions with defaults, as the readers apply them.
// "True"/"False" in any case, or a number (0 is False); anything else gives the default.
bool textToBool(const QString& text, bool defaultValue);
// Decimal number with a point (a comma, as older files in some locales hold, is accepted too).
double textToDouble(const QString& text, double defaultValue);

QString configString(const IAppConfig& config, const QString& section, const QString& key,
                     const QString& defaultValue = QString());
bool configBool(const IAppConfig& config, const QString& section, const QString& key, bool defaultValue);
double configDouble(const IAppConfig& config, const QString& section, const QString& key, double defaultValue);

// "UserNameList" in one line: items separated by commas, an item in double quotes (quote doubled, backslash
// and control characters escaped) when it needs it. The old form, a single unquoted name, reads as one item.
QString userNameListToText(const QStringList& names);
QStringList userNameListFromText(const QString& text);

// Names of the sections and keys the program uses.
namespace ini {
inline const QString Common = QStringLiteral("Common");
inline const QString MatchServiceAddress = QStringLiteral("MatchServiceAddress");
inline const QString MainServiceAddress = QStringLiteral("MainServiceAddress");
inline const QString updateUrl = QStringLiteral("UpdateUrl");
inline const QString Debug = QStringLiteral("Debug");
inline const QString SaveUser = QStringLiteral("SaveUser");
inline const QString UserNameList = QStringLiteral("UserNameList");
inline const QString UserIndex = QStringLiteral("UserIndex");
// Default width fraction of a grid column without a stored width.
inline constexpr double DefaultColumnFraction = 0.4;
} // namespace ini

} // namespace kivo

// The global configuration; raises KivoException when none has been opened.
IAppConfig& appConfig();
