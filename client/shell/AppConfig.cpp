/*
 * Keeps an ini file in memory as a list of sections and lines, and manages the one configuration
 * shared by the process. openAppConfig resolves the location, copies the template if no file
 * exists, parses the file, loads AppSecrets from it and then puts it in the global slot that
 * appConfig reads. Reads and writes touch memory only, until updateFile rebuilds the text from the
 * stored lines. The conversion helpers turn stored text into typed values with a default, and user
 * name lists into one line and back.
 */
#include "AppConfig.h"

#include "AppSecrets.h"
#include "KivoException.h"
#include "ValueCipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStandardPaths>
#include <cmath>
#include <limits>

namespace {

// A function-local static is built on first use, so it does not depend on the start-up order of
// other globals; it holds null until setAppConfig fills it.
std::unique_ptr<IAppConfig>& globalConfig()
{
    static std::unique_ptr<IAppConfig> config;
    return config;
}

KivoException openError(const QString& fileName, const QString& reason)
{
    return KivoException(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(fileName), reason),
                         QStringLiteral("EFOpenError"));
}

QString valueText(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        // Gives the fewest digits that read back as the same double, with a point whatever the
        // system locale, so 0.4 is stored as "0.4".
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return value.toString();
    }
}

} // namespace

IniAppConfig::IniAppConfig(const QString& fileName)
    : m_fileName(fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw openError(fileName, file.errorString());
    QByteArray bytes = file.readAll();
    // A byte order mark left in place would stick to the first line and keep a "[Section]" there
    // from being recognised.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);

    // The unnamed section takes the lines ahead of the first header and makes m_sections.last()
    // valid from the start.
    m_sections.append(Section {});
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // split() leaves one empty piece after the final line break
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            m_sections.append(Section {trimmed.mid(1, trimmed.size() - 2).trimmed(), {}});
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Splitting at the first "=" keeps later ones in the value: "a=b=c" gives key "a" and
        // value "b=c". Comments and lines with nothing before the "=" get an empty key, which
        // hides them from lookups but keeps their text for updateFile.
        if (eq > 0 && !trimmed.startsWith(u';') && !line.left(eq).trimmed().isEmpty())
            m_sections.last().lines.append(Line {line.left(eq).trimmed(), line.mid(eq + 1)});
        else
            m_sections.last().lines.append(Line {QString(), line});
    }
}

// The first match wins when a name occurs twice. The result points into m_sections, so appending a
// section may invalidate it.
IniAppConfig::Section* IniAppConfig::findSection(const QString& name)
{
    for (Section& s : m_sections) {
        if (!s.name.isEmpty() && s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    }
    return nullptr;
}

const IniAppConfig::Section* IniAppConfig::findSection(const QString& name) const
{
    return const_cast<IniAppConfig*>(this)->findSection(name);
}

// Lines that are not entries are passed over, so an empty key finds nothing. Of duplicate keys the
// first counts, the same one writeValue changes.
const IniAppConfig::Line* IniAppConfig::findLine(const Section& section, const QString& key)
{
    for (const Line& l : section.lines) {
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0)
            return &l;
    }
    return nullptr;
}

QVariant IniAppConfig::readValue(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    const Line* l = s ? findLine(*s, key) : nullptr;
    // A missing entry and an empty one both read as an empty string, so callers cannot tell them
    // apart.
    return QVariant(l ? kivo::trimBlanks(l->value) : QString());
}

void IniAppConfig::writeValue(const QString& section, const QString& key, const QVariant& value)
{
    const QString text = valueText(value);
    if (text.contains(u'\n') || text.contains(u'\r'))
        throw KivoConvertError(QStringLiteral("A value with a line break cannot be stored in key \"%1\"").arg(key));
    // Checked before anything changes, so a refused write leaves the memory image as it was. A key
    // "a=b" would be read back from the file as key "a".
    if (section.isEmpty() || key.isEmpty() || key.contains(u'='))
        throw KivoConvertError(QStringLiteral("Invalid section or key name \"%1/%2\"").arg(section, key));
    Section* s = findSection(section);
    if (!s) {
        m_sections.append(Section {section, {}});
        // Fetched after the append, since growing the list may move its elements.
        s = &m_sections.last();
    }
    for (Line& l : s->lines) {
        if (!l.key.isEmpty() && l.key.compare(key, Qt::CaseInsensitive) == 0) {
            l.value = text;
            return;
        }
    }
    // New keys go after the section's last entry, ahead of blank lines that separate it from the next one.
    qsizetype at = s->lines.size();
    // With the lines "a=1", "b=2" and a blank one, at goes from 3 to 2 and the new key lands
    // before the blank; a comment line stops the walk.
    while (at > 0 && s->lines[at - 1].key.isEmpty() && s->lines[at - 1].value.trimmed().isEmpty())
        --at;
    s->lines.insert(at, Line {key, text});
}

void IniAppConfig::updateFile()
{
    QString text;
    for (const Section& s : m_sections) {
        if (!s.name.isEmpty())
            text += u'[' + s.name + QStringLiteral("]\n");
        // Entries are rebuilt from key and value, so blanks around the key are gone. Lines end in
        // a bare line feed, whatever the file had when it was read.
        for (const Line& l : s.lines)
            text += (l.key.isEmpty() ? l.value : l.key + u'=' + l.value) + u'\n';
    }
    QSaveFile file(m_fileName);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw KivoException(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(m_fileName), file.errorString()),
                            QStringLiteral("EFCreateError"));
}

QStringList IniAppConfig::sectionNames() const
{
    QStringList names;
    for (const Section& s : m_sections) {
        if (!s.name.isEmpty())
            names << s.name;
    }
    return names;
}

QStringList IniAppConfig::keyNames(const QString& section) const
{
    QStringList names;
    if (const Section* s = findSection(section)) {
        for (const Line& l : s->lines) {
            if (!l.key.isEmpty())
                names << l.key;
        }
    }
    return names;
}

// The reference points at the object in the global slot; do not hold it across a setAppConfig
// call, after which that object may be destroyed.
IAppConfig& appConfig()
{
    if (!globalConfig())
        throw KivoException(QStringLiteral("The configuration file has not been opened"));
    return *globalConfig();
}

namespace kivo {

// With the base "/home/u/.config" and the program "/opt/app/Client", the file is
// "/home/u/.config/KivoClient/Client.ini" and the template "/opt/app/Client.ini".
ConfigLocation ConfigLocation::resolve(const QString& appDataEnv, const QString& platformConfigDir,
                                       const QString& programFilePath)
{
    const QString base = appDataEnv.trimmed().isEmpty() ? platformConfigDir : appDataEnv.trimmed();
    const QFileInfo program(programFilePath);
    const QString iniName = program.fileName() + QStringLiteral(".ini");
    ConfigLocation location;
    location.folder = QDir(base).filePath(QStringLiteral("KivoClient"));
    location.fileName = QDir(location.folder).filePath(iniName);
    location.templateFileName = program.dir().filePath(iniName);
    return location;
}

ConfigLocation ConfigLocation::forCurrentProcess()
{
    return resolve(qEnvironmentVariable("APPDATA"),
                   QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                   QCoreApplication::applicationFilePath());
}

void prepareConfigFile(const ConfigLocation& location)
{
    if (!QDir().mkpath(location.folder))
        throw KivoException(
            QStringLiteral("Cannot create folder \"%1\"").arg(QDir::toNativeSeparators(location.folder)),
            QStringLiteral("EInOutError"));
    // An existing file is left alone, so stored settings survive and the template is not needed.
    if (QFileInfo::exists(location.fileName))
        return;
    QFile source(location.templateFileName);
    if (!source.open(QIODevice::ReadOnly))
        throw openError(location.templateFileName,
                        QStringLiteral("The configuration template must be installed next to the program."));
    const QByteArray bytes = source.readAll();
    QSaveFile copy(location.fileName);
    if (!copy.open(QIODevice::WriteOnly) || copy.write(bytes) != bytes.size() || !copy.commit())
        throw KivoException(QStringLiteral("Cannot create file \"%1\". %2")
                                .arg(QDir::toNativeSeparators(location.fileName), copy.errorString()),
                            QStringLiteral("EFCreateError"));
}

QString exeName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

void openAppConfig()
{
    const ConfigLocation location = ConfigLocation::forCurrentProcess();
    prepareConfigFile(location);
    auto config = std::make_unique<IniAppConfig>(location.fileName);
    // The load reads through config and so must come before the move. An exception up to here
    // leaves the earlier global configuration installed.
    setAppSecrets(AppSecrets::load(*config));
    setAppConfig(std::move(config));
}

std::unique_ptr<IAppConfig> setAppConfig(std::unique_ptr<IAppConfig> config)
{
    // After the swap the parameter holds the previous configuration, which the caller then owns;
    // dropping the result destroys it. Passing null leaves none installed, and appConfig then
    // raises.
    std::swap(config, globalConfig());
    return config;
}

bool hasAppConfig()
{
    return globalConfig() != nullptr;
}

// Defined here so that the header need not include AppSecrets.h; the destructor of ScopedAppConfig
// must therefore stay where this type is complete.
struct ScopedAppConfig::SavedSecrets
{
    AppSecrets secrets;
};

// The current secrets are copied before anything replaces them. File creation and parsing come
// ahead of the changes to the globals, because a constructor that throws does not get its
// destructor run, and nothing would be restored.
ScopedAppConfig::ScopedAppConfig(const QString& iniFile, const QString& templateFile)
    : m_savedSecrets(std::make_unique<SavedSecrets>(SavedSecrets {appSecrets()}))
{
    if (!QFileInfo::exists(iniFile)) {
        const QFileInfo info(iniFile);
        if (templateFile.isEmpty()) {
            QDir().mkpath(info.absolutePath());
            QFile empty(iniFile);
            if (!empty.open(QIODevice::WriteOnly))
                throw KivoException(QStringLiteral("Cannot create file \"%1\"").arg(iniFile),
                                    QStringLiteral("EFCreateError"));
        } else {
            prepareConfigFile(ConfigLocation {info.absolutePath(), iniFile, templateFile});
        }
    }
    auto config = std::make_unique<IniAppConfig>(iniFile);
    // A borrowed pointer: ownership goes to the global slot, so config() is valid only as long as
    // that object lives.
    m_config = config.get();
    setAppSecrets(AppSecrets::load(*config));
    m_previous = setAppConfig(std::move(config));
}

// Dropping the pointer setAppConfig returns destroys the configuration it replaces. Nested scopes
// must end in reverse order, since each puts back what it found on creation.
ScopedAppConfig::~ScopedAppConfig()
{
    setAppConfig(std::move(m_previous));
    setAppSecrets(m_savedSecrets->secrets);
}

bool textToBool(const QString& text, bool defaultValue)
{
    const QString t = trimBlanks(text);
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    // NaN marks text that is no number, which 0 could not do as it means False. So "2" gives true,
    // "0" false and "abc" the default.
    const double number = textToDouble(t, std::numeric_limits<double>::quiet_NaN());
    return std::isnan(number) ? defaultValue : number != 0;
}

double textToDouble(const QString& text, double defaultValue)
{
    const QString t = trimBlanks(text);
    bool ok = false;
    double value = QLocale::c().toDouble(t, &ok);
    // The comma is tried as a decimal mark only when it is the sole one and there is no point.
    if (!ok && t.count(u',') == 1 && !t.contains(u'.'))
        value = QLocale::c().toDouble(QString(t).replace(u',', u'.'), &ok);
    return ok ? value : defaultValue;
}

QString configString(const IAppConfig& config, const QString& section, const QString& key, const QString& defaultValue)
{
    const QString value = config.readValue(section, key).toString();
    // An empty stored value counts as missing, so it cannot override a non-empty default.
    return value.isEmpty() ? defaultValue : value;
}

bool configBool(const IAppConfig& config, const QString& section, const QString& key, bool defaultValue)
{
    return textToBool(config.readValue(section, key).toString(), defaultValue);
}

double configDouble(const IAppConfig& config, const QString& section, const QString& key, double defaultValue)
{
    return textToDouble(config.readValue(section, key).toString(), defaultValue);
}

namespace {

// True for names the reader would otherwise split or change: an unquoted item ends at a comma and
// loses its outer blanks, and an empty one is dropped. Control characters need the escaped form
// because writeValue refuses line breaks.
bool needsQuotes(const QString& name)
{
    if (name.isEmpty() || trimBlanks(name) != name)
        return true;
    for (const QChar c : name) {
        if (c == u',' || c == u'"' || c == u'\\' || c.unicode() < u' ' || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// Hex escapes have exactly two digits, which the reader relies on: a tab followed by "5" becomes
// \x095 and is read back as those two characters.
QString quoted(const QString& name)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : name) {
        if (c == u'"')
            out += QStringLiteral("\"\"");
        else if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c.unicode() < u' ' || c.unicode() == 0x7F)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

// The names "a,b" and "c" become "a,b",c with the quotes kept around the first. One empty name
// gives a pair of quotes, while an empty list gives empty text.
QString userNameListToText(const QStringList& names)
{
    QStringList items;
    for (const QString& name : names)
        items << (needsQuotes(name) ? quoted(name) : name);
    return items.join(u',');
}

// Each pass of the outer loop takes one item and leaves i on the comma after it, or at the end.
// Malformed text raises nothing; an unclosed quote simply runs to the end.
QStringList userNameListFromText(const QString& text)
{
    QStringList names;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && text[i].unicode() <= u' ')
            ++i;
        if (i >= n)
            break;
        if (text[i] == u'"') {
            QString name;
            ++i;
            while (i < n) {
                const QChar c = text[i];
                if (c == u'"') {
                    // The doubled quote must be tested before the closing one, or a quote inside a
                    // name would end it.
                    if (i + 1 < n && text[i + 1] == u'"') {
                        name += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (c == u'\\' && i + 1 < n) {
                    // Needs both hex digits to be present. Otherwise the backslash is dropped and
                    // the next character taken literally, which also turns a doubled backslash
                    // into one.
                    if (text[i + 1] == u'x' && i + 3 < n && hexValue(text[i + 2]) >= 0 && hexValue(text[i + 3]) >= 0) {
                        name += QChar(static_cast<char16_t>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3])));
                        i += 4;
                        continue;
                    }
                    name += text[i + 1];
                    i += 2;
                    continue;
                }
                name += c;
                ++i;
            }
            // Added even when empty, unlike an unquoted item, so that an empty name survives the
            // round trip.
            names << name;
            // Anything between the closing quote and the next comma is ignored.
            while (i < n && text[i] != u',')
                ++i;
        } else {
            // Backslashes are not decoded in this branch, so an old unquoted name holding one
            // reads unchanged.
            const qsizetype comma = text.indexOf(u',', i);
            const qsizetype end = comma < 0 ? n : comma;
            const QString name = trimBlanks(text.mid(i, end - i));
            if (!name.isEmpty())
                names << name;
            i = end;
        }
        ++i; // the comma
    }
    return names;
}

} // namespace kivo
