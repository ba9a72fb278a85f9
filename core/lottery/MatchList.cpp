/*
 * Holds the text form of SP values, the upkeep of the trends kept beside them, and the reading and
 * writing of schedule streams. The odds setters parse through textToSP and the getters format
 * through spToText, so values come back rounded to three decimals. The stream functions leave the
 * format to ListStream and only choose the list, the item class and the starting position.
 */
#include "MatchList.h"

#include "DelimitedText.h"
#include "ListStream.h"

#include <QIODevice>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void notAFloat(const QString& item)
{
    throw KivoConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(item));
}

float toSingle(const QString& item)
{
    bool ok = false;
    const double d = item.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        notAFloat(item);
    // Checked before the cast, which is undefined beyond the float range: 1e39 is a fine double
    // but raises here.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        throw KivoConvertError(QStringLiteral("Floating point overflow"));
    return static_cast<float>(d);
}

} // namespace

QString spToText(const QList<float>& values)
{
    // Each value appends ",%5.3f"; the leading comma goes at the end.
    QString text;
    for (float v : values) {
        text += u',';
        QString item = QString::asprintf("%5.3f", static_cast<double>(v));
        // A value that rounds to zero is written as zero whatever its sign: "-0.000" reads back as 0, which would
        // write another text the second time.
        if (item == QStringLiteral("-0.000"))
            item = QStringLiteral("0.000");
        text += item;
    }
    // Drops the leading comma; with no values the text stays empty.
    return text.mid(1);
}

QList<float> textToSP(const QString& text)
{
    QList<float> values;
    for (const QString& item : kivo::splitCommaText(text))
        values << toSingle(item);
    return values;
}

// ---------------------------------------------------------------------------------------------------------

QString MatchOdds::getBetStr() const
{
    return spToText(m_betSP);
}

void MatchOdds::setBetStr(const QString& text)
{
    // A bad item raises before the assignment, so the old values stay.
    m_betSP = textToSP(text);
}

QString MatchOdds::getPerStr() const
{
    return spToText(m_perSP);
}

void MatchOdds::setPerStr(const QString& text)
{
    m_perSP = textToSP(text);
}

void MatchTrendRow::setBetStr(const QString& text)
{
    // Must come first: the trend array takes its length from the newly parsed values.
    MatchRow::setBetStr(text);
    m_spState = QByteArray(m_betSP.size(), '\0');
}

int MatchTrendRow::spState(int index) const
{
    // Indexes outside the array read as Unchanged. The cast to quint8 keeps states above 127 from
    // turning negative where char is signed.
    return index >= 0 && index < m_spState.size() ? static_cast<quint8>(m_spState[index]) : static_cast<int>(Unchanged);
}

void MatchTrendRow::setSpState(int index, quint8 state)
{
    if (index >= 0 && index < m_spState.size())
        m_spState[index] = static_cast<char>(state);
}

MatchList::MatchList()
{
    setItemClass(kivo::classRef<MatchRow>());
}

MatchTrendList::MatchTrendList()
{
    // Runs after the MatchList constructor has set MatchRow, so the trend class is the one set
    // last.
    setItemClass(kivo::classRef<MatchTrendRow>());
}

// ---------------------------------------------------------------------------------------------------------

void loadMatchList(const QByteArray& stream, RecordList* list, RecordClass itemClass)
{
    if (list == nullptr)
        return;
    ListStream adapter(list, itemClass);
    adapter.loadFromStream(stream);
}

void loadMatchList(QIODevice& stream, RecordList* list, RecordClass itemClass)
{
    if (list == nullptr)
        return;
    // A sequential device cannot seek, so it is read from where it stands.
    if (!stream.isSequential())
        stream.seek(0);
    ListStream adapter(list, itemClass);
    adapter.loadFromStream(stream);
}

QByteArray saveMatchList(RecordList& list)
{
    ListStream adapter(&list);
    return adapter.saveToBytes();
}
