/*
 * Converts match schedules between streams and item lists, and SP values between text and floats.
 * The setters of the match classes parse comma text into the float lists, and the getters format
 * those lists back. The trend class keeps a byte array parallel to the bet values, so both are
 * replaced together. Loading and saving go through a stream adapter built around the caller's
 * list.
 */
#include "ovMatchList.h"

#include "DelimitedText.h"
#include "ovComplexStream.h"

#include <QIODevice>
#include <cmath>
#include <limits>

namespace {

[[noreturn]] void notAFloat(const QString& item)
{
    throw KivoConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(item));
}

// Rejects text that does not parse, as well as infinities and NaN, before narrowing to float.
float toSingle(const QString& item)
{
    bool ok = false;
    const double d = item.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        notAFloat(item);
    // Checked before the cast, because converting a double beyond float's range is undefined
    // behaviour.
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        throw KivoConvertError(QStringLiteral("Floating point overflow"));
    return static_cast<float>(d);
}

} // namespace

QString SPToText(const QList<float>& values)
{
    // Each value appends ",%5.3f"; the leading comma goes at the end.
    QString text;
    for (float v : values) {
        text += u',';
        text += QString::asprintf("%5.3f", static_cast<double>(v));
    }
    // Drops the leading comma; with no values the text is empty and stays empty.
    return text.mid(1);
}

QList<float> TextToSP(const QString& text)
{
    QList<float> values;
    for (const QString& item : kivo::splitCommaText(text))
        values << toSingle(item);
    return values;
}

// ---------------------------------------------------------------------------------------------------------

QString TovMatchSp::GetBetStr() const
{
    return SPToText(FBetSP);
}

void TovMatchSp::SetBetStr(const QString& text)
{
    // Parsing finishes before the assignment, so a bad item raises and leaves the previous values
    // in place.
    FBetSP = TextToSP(text);
}

QString TovMatchSp::GetPerStr() const
{
    return SPToText(FPerSP);
}

void TovMatchSp::SetPerStr(const QString& text)
{
    FPerSP = TextToSP(text);
}

void TovMatchSpStateItem::SetBetStr(const QString& text)
{
    // The base call must come first: the trend array takes its length from the freshly parsed
    // values.
    TovMatchItem::SetBetStr(text);
    FSpState = QByteArray(FBetSP.size(), '\0');
}

int TovMatchSpStateItem::spState(int index) const
{
    // An index without a trend byte reads as Unchanged, so callers need no range check.
    return index >= 0 && index < FSpState.size() ? static_cast<quint8>(FSpState[index]) : static_cast<int>(Unchanged);
}

void TovMatchSpStateItem::setSpState(int index, quint8 state)
{
    if (index >= 0 && index < FSpState.size())
        FSpState[index] = static_cast<char>(state);
}

TovMatchList::TovMatchList()
{
    setItemClass(kivo::classRef<TovMatchItem>());
}

TovMatchSpStateList::TovMatchSpStateList()
{
    setItemClass(kivo::classRef<TovMatchSpStateItem>());
}

// ---------------------------------------------------------------------------------------------------------

void LoadMatchList(const QByteArray& stream, TovComplexTypeList* list, TovComplexTypeClass itemClass)
{
    if (list == nullptr)
        return;
    TovStreamComplexAdapter adapter(list, itemClass);
    adapter.LoadFromStream(stream);
}

void LoadMatchList(QIODevice& stream, TovComplexTypeList* list, TovComplexTypeClass itemClass)
{
    if (list == nullptr)
        return;
    // Only random-access devices can be rewound; a sequential one is read from its current
    // position.
    if (!stream.isSequential())
        stream.seek(0);
    TovStreamComplexAdapter adapter(list, itemClass);
    adapter.LoadFromStream(stream);
}

QByteArray SaveMatchList(TovComplexTypeList& list)
{
    TovStreamComplexAdapter adapter(&list);
    return adapter.SaveToBytes();
}
