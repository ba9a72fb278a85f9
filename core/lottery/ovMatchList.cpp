#include "ovMatchList.h"

#include "ovComplexStream.h"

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
    if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        throw KivoConvertError(QStringLiteral("Floating point overflow"));
    return static_cast<float>(d);
}

bool isBlank(QChar c)
{
    return c.unicode() >= 1 && c.unicode() <= 0x20;
}

// Comma-delimited split as a delimited string list does it (non-strict): blanks split too, a leading
// double quote starts a quoted item in which "" stands for one quote, and the text ends at a NUL.
QStringList splitDelimited(const QString& text)
{
    QStringList items;
    const qsizetype end = [&] {
        const qsizetype nul = text.indexOf(QChar(u'\0'));
        return nul < 0 ? text.size() : nul;
    }();
    qsizetype p = 0;
    auto at = [&](qsizetype i) { return i < end ? text[i] : QChar(u'\0'); };
    while (p < end && isBlank(at(p)))
        ++p;
    while (p < end) {
        QString item;
        if (at(p) == u'"') {
            ++p;
            while (p < end) {
                if (at(p) == u'"') {
                    if (at(p + 1) == u'"') {
                        item += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < end && at(p).unicode() > 0x20 && at(p) != u',')
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < end && isBlank(at(p)))
            ++p;
        if (p < end && at(p) == u',') {
            if (p + 1 >= end)
                items << QString();
            do {
                ++p;
            } while (p < end && isBlank(at(p)));
        }
    }
    return items;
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
    return text.mid(1);
}

QList<float> TextToSP(const QString& text)
{
    QList<float> values;
    for (const QString& item : splitDelimited(text))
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
    TovMatchItem::SetBetStr(text);
    FSpState = QByteArray(FBetSP.size(), '\0');
}

int TovMatchSpStateItem::spState(int index) const
{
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
