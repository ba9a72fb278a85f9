/*
 * Turns a match schedule into indented JSON text and back. Writing goes through ObjectWriter,
 * which appends straight to a string so that keys keep the order of the calls. Reading goes
 * through the need helpers, which check presence and kind and raise an error carrying the key's
 * path. Both directions share the date conversions, so a key or format changed on one side has to
 * change on the other. The object variants and the text variants rest on each other:
 * matchListToJson parses the written text, matchListFromJsonText hands its parsed object to
 * matchListFromJson.
 */
#include "MatchJson.h"

#include "Clock.h"
#include "JsonText.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QTime>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace kivo {

namespace {

// 0001-01-01 and 9999-12-31 as day counts.
constexpr double kFirstDay = -693593.0;
constexpr double kLastDay = 2958466.0;

// Never returns, so callers can use it as the last statement of a failing branch. The path names
// the place in the document, such as "matches[2].CC".
[[noreturn]] void badValue(const QString& path, const QString& what)
{
    // Both texts go into one arg() call because chained calls would also replace a "%1" or "%2"
    // that stands in the inserted path or message.
    throw KivoException(QStringLiteral("%1: %2").arg(path, what));
}

// A key holding JSON null counts as present here; it fails in the caller's check of the kind
// instead.
QJsonValue need(const QJsonObject& object, const QString& key, const QString& path)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        badValue(path + key, QStringLiteral("missing"));
    return *it;
}

int needInt(const QJsonObject& object, const QString& key, const QString& path)
{
    const QJsonValue v = need(object, key, path);
    const double d = v.toDouble();
    if (!v.isDouble() || d != std::trunc(d) || d < std::numeric_limits<qint32>::min()
        || d > std::numeric_limits<qint32>::max())
        badValue(path + key, QStringLiteral("expected a 32-bit integer"));
    return static_cast<int>(d);
}

QString needText(const QJsonObject& object, const QString& key, const QString& path)
{
    const QJsonValue v = need(object, key, path);
    if (!v.isString())
        badValue(path + key, QStringLiteral("expected text"));
    return v.toString();
}

double needDate(const QJsonObject& object, const QString& key, const QString& path)
{
    const QJsonValue v = need(object, key, path);
    if (!v.isString())
        badValue(path + key, QStringLiteral("expected a date-time \"yyyy-mm-dd hh:mm:ss\""));
    // textToDayCount knows nothing of the document, so its message is raised again with the key's
    // path in front.
    try {
        return textToDayCount(v.toString());
    } catch (const KivoException& e) {
        badValue(path + key, e.message());
    }
}

// Writes "key": value pairs in the given order at one indentation level.
class ObjectWriter
{
public:
    // Writes the opening brace at once and keeps a reference to out, which must outlive the
    // writer. The indent is that of the closing brace; keys stand two columns deeper.
    ObjectWriter(QString& out, int indent)
        : m_out(out)
        , m_indent(indent)
    {
        m_out += u'{';
    }

    void text(const QString& key, const QString& value)
    {
        keyPart(key);
        m_out += kivo::jsonQuote(value);
    }
    void number(const QString& key, qint64 value)
    {
        keyPart(key);
        m_out += QString::number(value);
    }
    // The value goes in unquoted and unchecked, so it must already be complete JSON, as the
    // matches array is.
    void raw(const QString& key, const QString& value)
    {
        keyPart(key);
        m_out += value;
    }
    void close()
    {
        m_out += u'\n';
        m_out += QString(m_indent, u' ');
        m_out += u'}';
    }

private:
    // Puts the comma before every pair except the first, so close() has no trailing comma to
    // remove.
    void keyPart(const QString& key)
    {
        if (!m_first)
            m_out += u',';
        m_first = false;
        m_out += u'\n';
        m_out += QString(m_indent + 2, u' ');
        m_out += kivo::jsonQuote(key);
        m_out += QStringLiteral(": ");
    }

    QString& m_out;
    int m_indent;
    bool m_first = true;
};

} // namespace

QString dayCountToText(double days)
{
    // NaN compares false with both bounds, so only the isfinite() test catches it.
    if (!std::isfinite(days) || days < kFirstDay || days > kLastDay)
        throw KivoException(QStringLiteral("day count %1 is out of range").arg(days));
    const QDateTime at = kivo::fromDayCount(days, 1000);
    const QDate date = at.date();
    const QTime time = at.time();
    return QStringLiteral("%1-%2-%3 %4")
        .arg(date.year(), 4, 10, QChar(u'0'))
        .arg(date.month(), 2, 10, QChar(u'0'))
        .arg(date.day(), 2, 10, QChar(u'0'))
        .arg(time.toString(QStringLiteral("hh:mm:ss")));
}

double textToDayCount(const QString& text)
{
    // Exactly one blank must separate date and time: two blanks give three parts, which leaves
    // both values invalid and raises the error below.
    const QStringList parts = text.split(u' ');
    const QDate date = parts.size() == 2 ? QDate::fromString(parts[0], QStringLiteral("yyyy-MM-dd")) : QDate();
    const QTime time = parts.size() == 2 ? QTime::fromString(parts[1], QStringLiteral("hh:mm:ss")) : QTime();
    if (!date.isValid() || !time.isValid())
        throw KivoException(QStringLiteral("'%1' is not a date-time \"yyyy-mm-dd hh:mm:ss\"").arg(text));
    // In UTC: a wall-clock time that a daylight-saving change skips locally still stands as written.
    return kivo::toDayCount(QDateTime(date, time, QTimeZone::utc()));
}

// Raises when one of the day counts is out of range, because dayCountToText does; no partial text
// is returned then.
QByteArray matchListToJsonText(MatchList& list)
{
    QString out;
    ObjectWriter top(out, 0);
    top.text(QStringLiteral("Issue"), list.m_issue);
    top.number(QStringLiteral("WareID"), list.m_wareID);
    top.text(QStringLiteral("BeginTime"), dayCountToText(list.m_beginTime));
    top.text(QStringLiteral("EndTime"), dayCountToText(list.m_endTime));
    top.number(QStringLiteral("State"), list.m_state);

    // The array is built in its own string, since the top writer takes it as one finished value.
    // Rows are opened at indent 4, so their keys stand at column 6.
    QString matches = QStringLiteral("[");
    for (int i = 0; i < list.count(); ++i) {
        const MatchRow* m = list.items(i);
        if (i > 0)
            matches += u',';
        matches += QStringLiteral("\n    ");
        ObjectWriter row(matches, 4);
        row.number(QStringLiteral("ID"), m->FID);
        row.text(QStringLiteral("RobinName"), m->m_leagueName);
        row.text(QStringLiteral("HostTeam"), m->m_hostTeam);
        row.text(QStringLiteral("VisitTeam"), m->m_visitTeam);
        row.text(QStringLiteral("InfoUrl"), m->m_infoUrl);
        row.text(QStringLiteral("Memo"), m->m_memo);
        row.text(QStringLiteral("BetStr"), m->getBetStr());
        row.text(QStringLiteral("PerStr"), m->getPerStr());
        row.number(QStringLiteral("State"), m->m_state);
        row.number(QStringLiteral("CC"), m->FCC);
        row.text(QStringLiteral("PlayTime"), dayCountToText(m->m_playTime));
        row.text(QStringLiteral("EndSellTime"), dayCountToText(m->m_endSellTime));
        row.close();
    }
    // An empty schedule gives "[]" on one line; otherwise the bracket closes on its own line under
    // the "matches" key.
    matches += list.count() > 0 ? QStringLiteral("\n  ]") : QStringLiteral("]");
    top.raw(QStringLiteral("matches"), matches);
    top.close();
    out += u'\n';
    return out.toUtf8();
}

// Going through the text keeps one definition of the shape. The key order is lost, as QJsonObject
// sorts its keys.
QJsonObject matchListToJson(MatchList& list)
{
    const QJsonDocument doc = QJsonDocument::fromJson(matchListToJsonText(list));
    return doc.object();
}

void matchListFromJsonText(const QByteArray& json, MatchList& list)
{
    QJsonParseError error {};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Syntax errors are reported by byte offset, since there is no key to name yet; errors of
    // content come from matchListFromJson.
    if (error.error != QJsonParseError::NoError)
        throw KivoException(QStringLiteral("invalid JSON at offset %1: %2").arg(error.offset).arg(error.errorString()));
    if (!doc.isObject())
        throw KivoException(QStringLiteral("invalid JSON: expected an object"));
    matchListFromJson(doc.object(), list);
}

void matchListFromJson(const QJsonObject& object, MatchList& list)
{
    const QString top;
    // Everything is read into a local schedule first, so an error in any row leaves the caller's
    // list as it was.
    MatchList parsed;
    parsed.m_issue = needText(object, QStringLiteral("Issue"), top);
    parsed.m_wareID = needInt(object, QStringLiteral("WareID"), top);
    parsed.m_beginTime = needDate(object, QStringLiteral("BeginTime"), top);
    parsed.m_endTime = needDate(object, QStringLiteral("EndTime"), top);
    parsed.m_state = needInt(object, QStringLiteral("State"), top);
    const QJsonValue matches = need(object, QStringLiteral("matches"), top);
    if (!matches.isArray())
        badValue(QStringLiteral("matches"), QStringLiteral("expected an array"));
    const QJsonArray rows = matches.toArray();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString path = QStringLiteral("matches[%1].").arg(i);
        // The path ends in a dot ready for a key; chopping it gives "matches[2]" when the row
        // itself is wrong.
        if (!rows[i].isObject())
            badValue(path.chopped(1), QStringLiteral("expected an object"));
        const QJsonObject row = rows[i].toObject();
        auto item = std::make_unique<MatchRow>();
        item->FID = needInt(row, QStringLiteral("ID"), path);
        item->m_leagueName = needText(row, QStringLiteral("RobinName"), path);
        item->m_hostTeam = needText(row, QStringLiteral("HostTeam"), path);
        item->m_visitTeam = needText(row, QStringLiteral("VisitTeam"), path);
        item->m_infoUrl = needText(row, QStringLiteral("InfoUrl"), path);
        item->m_memo = needText(row, QStringLiteral("Memo"), path);
        // The SP texts are set by property name, which parses them. Only conversion errors need
        // the path added here; those raised by needText already carry it.
        for (const QString& key : {QStringLiteral("BetStr"), QStringLiteral("PerStr")}) {
            try {
                item->setValue(key, needText(row, key, path));
            } catch (const KivoConvertError& e) {
                badValue(path + key, e.message());
            }
        }
        item->m_state = needInt(row, QStringLiteral("State"), path);
        item->FCC = needInt(row, QStringLiteral("CC"), path);
        item->m_playTime = needDate(row, QStringLiteral("PlayTime"), path);
        item->m_endSellTime = needDate(row, QStringLiteral("EndSellTime"), path);
        parsed.add(std::move(item));
    }
    // Reached only when the whole object has been read without an error.
    copyRecordList(parsed, list, true, true);
}

} // namespace kivo
