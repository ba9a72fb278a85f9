/*
 * Turns a record list into one tagged binary stream and back. Saving fills m_stream with a header,
 * the list tag, each record's property values, a Null end mark and the list's own property values,
 * and then hands the buffer to its target. Loading fills m_stream first and walks it with
 * short-lived cursors that share m_pos. Property names are not stored: values are matched by their
 * place in the sorted property table, so adding, removing or renaming a property changes what
 * existing streams mean. The record class has to be registered before records can be loaded.
 */
#include "ListStream.h"

#include "TextCodec.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>
#include <bit>
#include <cstring>
#include <limits>

const QString ListStream::DefaultHeader = QStringLiteral("TovComplexStream V1.0 By Orchidvale");

namespace kivo {

namespace {

// Bit 63 serves twice: as the explicit integer bit of an extended significand and, in
// extendedToDouble, as the sign bit of a double.
constexpr quint64 kIntegerBit = quint64(1) << 63;
constexpr int kExtendedBias = 16383;
constexpr int kDoubleBias = 1023;

// Expects an exponent that is already biased. For 1.0 the significand is bit 63 alone and the
// exponent 16383 (0x3FFF), which gives seven 00 bytes, then 80 FF 3F.
std::array<quint8, 10> packExtended(bool negative, quint16 exponent, quint64 significand)
{
    std::array<quint8, 10> out {};
    for (int i = 0; i < 8; ++i)
        out[static_cast<size_t>(i)] = static_cast<quint8>(significand >> (8 * i));
    const quint16 top = static_cast<quint16>((negative ? 0x8000u : 0u) | (exponent & 0x7FFFu));
    out[8] = static_cast<quint8>(top & 0xFFu);
    out[9] = static_cast<quint8>(top >> 8);
    return out;
}

// Rounds q + rem/2^shift to nearest, ties to even.
quint64 roundShifted(quint64 m, int shift)
{
    if (shift <= 0)
        return m;
    // Past 64 the dropped part is below half of one unit whatever m holds, so the result is 0.
    if (shift > 64)
        return 0;
    // Shifting a 64-bit value by 64 is undefined in C++, so that case is spelled out: nothing is
    // left in q and the whole of m is remainder.
    const quint64 q = shift == 64 ? 0 : m >> shift;
    const quint64 rem = shift == 64 ? m : m & ((quint64(1) << shift) - 1);
    const quint64 half = quint64(1) << (shift - 1);
    // With shift 1, m = 11 gives q = 5 and a tie, and the odd q goes up to 6; m = 9 gives q = 4
    // and a tie, and the even q stays 4.
    if (rem > half || (rem == half && (q & 1u) != 0))
        return q + 1;
    return q;
}

} // namespace

// Splits the double into sign, 11-bit exponent and 52-bit fraction, then widens each. No rounding
// is needed, because the 64-bit significand has room for all 53 bits of a double.
std::array<quint8, 10> doubleToExtended(double value)
{
    const auto bits = std::bit_cast<quint64>(value);
    const bool negative = (bits >> 63) != 0;
    const int exponent = static_cast<int>((bits >> 52) & 0x7FFu);
    const quint64 fraction = bits & ((quint64(1) << 52) - 1);

    if (exponent == 0x7FF) // infinity, or NaN with its payload kept
        return packExtended(negative, 0x7FFF, kIntegerBit | (fraction << 11));
    if (exponent == 0) {
        if (fraction == 0)
            return packExtended(negative, 0, 0);
        // Subnormal: normalise so the integer bit is set.
        const int top = 63 - std::countl_zero(fraction); // 0..51
        // A subnormal is fraction * 2^-1074, so its highest set bit gives the exponent. The
        // smallest one, fraction 1, has top 0 and e = 15309, and its single bit moves up to bit
        // 63.
        const int e = top - 1074 + kExtendedBias;
        return packExtended(negative, static_cast<quint16>(e), fraction << (63 - top));
    }
    // The shift by 11 puts the 52 fraction bits directly below the integer bit, and the exponent
    // changes bias: 1023 becomes 16383.
    return packExtended(negative, static_cast<quint16>(exponent - kDoubleBias + kExtendedBias),
                        kIntegerBit | (fraction << 11));
}

// Reads exactly ten bytes from the pointer, so the caller must have checked that they are there.
// The significand is normalised, the exponent rebiased, and the result rounded to the 53 bits of a
// normal double or to the fewer bits of a subnormal one.
double extendedToDouble(const char* bytes)
{
    quint64 m = 0;
    for (int i = 7; i >= 0; --i)
        m = (m << 8) | static_cast<quint8>(bytes[i]);
    const quint16 top = static_cast<quint16>(static_cast<quint8>(bytes[8]) | (static_cast<quint8>(bytes[9]) << 8));
    const bool negative = (top & 0x8000u) != 0;
    const int e = top & 0x7FFF;
    const quint64 sign = negative ? kIntegerBit : 0;

    if (e == 0x7FFF) {
        // The integer bit is left out of the test, so infinity is recognised with or without it.
        const quint64 fraction = m & ~kIntegerBit;
        if (fraction == 0)
            return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
        quint64 payload = fraction >> 11;
        if (payload == 0)
            payload = quint64(1) << 51; // keep it a NaN
        return std::bit_cast<double>(sign | (quint64(0x7FF) << 52) | payload);
    }
    // Zero has to leave here whatever its exponent says: countl_zero would return 64, and shifting
    // by that much is undefined.
    if (m == 0)
        return std::bit_cast<double>(sign);

    // value = m * 2^(e' - 16383 - 63), with e' = 1 for the extended's own subnormals. Unnormals are taken
    // at their numeric value.
    const int lz = std::countl_zero(m);
    // After this shift bit 63 is set, and the exponent below is lowered by the same lz to keep the
    // value.
    m <<= lz;
    const int unbiased = (e == 0 ? 1 : e) - kExtendedBias - lz; // value = 1.f * 2^unbiased
    int biased = unbiased + kDoubleBias;
    // 0x7FF is the exponent reserved for infinity and NaN, so larger magnitudes become an infinity
    // of the same sign.
    if (biased >= 0x7FF)
        return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
    if (biased >= 1) {
        quint64 mant = roundShifted(m, 11); // 53 bits with the implicit one
        // Rounding up a significand of all ones carries into a 54th bit. Halving it and raising
        // the exponent keeps the value, and that raise can itself reach infinity.
        if (mant == (quint64(1) << 53)) {
            mant >>= 1;
            ++biased;
            if (biased >= 0x7FF)
                return std::bit_cast<double>(sign | (quint64(0x7FF) << 52));
        }
        return std::bit_cast<double>(sign | (quint64(biased) << 52) | (mant & ((quint64(1) << 52) - 1)));
    }
    // Subnormal result; a carry into bit 52 lands exactly on the smallest normal.
    const quint64 mant = roundShifted(m, 12 - biased);
    // A subnormal counts units of 2^-1074. For 2^-1074 itself biased is -51, so the shift was 63
    // and mant is 1; smaller values round to 1 or to a signed zero.
    return std::bit_cast<double>(sign | mant);
}

double extendedToDouble(const std::array<quint8, 10>& bytes)
{
    return extendedToDouble(reinterpret_cast<const char*>(bytes.data()));
}

} // namespace kivo

namespace {

[[noreturn]] void readError()
{
    throw KivoReadError();
}

[[noreturn]] void invalidValue()
{
    throw KivoReadError(QStringLiteral("Invalid property value"));
}

// Bounds-checked reads over the adapter's buffer; a length is checked against what is left before anything
// is allocated for it.
class Cursor
{
public:
    // Both arguments are held by reference: reading moves the caller's position, so a new cursor
    // over the same pair goes on where the last one stopped.
    Cursor(const QByteArray& data, qsizetype& pos)
        : m_data(data)
        , m_pos(pos)
    { }

    qsizetype remaining() const { return m_data.size() - m_pos; }

    // Returns a pointer into the buffer, not a copy, so it is good only while the buffer is
    // unchanged. On failure the position stays where it was. The 64-bit parameter lets a 32-bit
    // character count be doubled without overflow.
    const char* take(qint64 n)
    {
        if (n < 0 || n > remaining())
            readError();
        const char* p = m_data.constData() + m_pos;
        m_pos += static_cast<qsizetype>(n);
        return p;
    }

    quint8 byte() { return static_cast<quint8>(*take(1)); }

    // n may be 1 to 8. The last byte is the most significant, so the loop starts there, and the
    // result does not depend on the machine's byte order.
    quint64 unsignedLe(int n)
    {
        const char* p = take(n);
        quint64 v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = (v << 8) | static_cast<quint8>(p[i]);
        return v;
    }

    qint32 int32() { return static_cast<qint32>(static_cast<quint32>(unsignedLe(4))); }
    qint64 int64() { return static_cast<qint64>(unsignedLe(8)); }
    double ieeeDouble() { return std::bit_cast<double>(unsignedLe(8)); }

    // Reads the body of a text whose tag is already consumed. String has a one-byte length, the
    // others a four-byte one; WString counts UTF-16 units, so it takes twice that many bytes.
    QString text(ValueTag tag)
    {
        switch (tag) {
        case ValueTag::String: {
            const quint8 n = byte();
            return kivo::fromGbk(QByteArray(take(n), n));
        }
        case ValueTag::LString: {
            // The length is widened as unsigned, so a set top bit gives a large number, not a
            // negative one, and take rejects it if the buffer is shorter.
            const qint64 n = static_cast<quint32>(int32());
            const char* p = take(n);
            return kivo::fromGbk(QByteArray(p, static_cast<qsizetype>(n)));
        }
        case ValueTag::WString: {
            const qint64 chars = static_cast<quint32>(int32());
            // Taking the bytes before building the string means a huge count fails here and not in
            // the allocation below.
            const char* p = take(chars * 2);
            QString s(static_cast<qsizetype>(chars), Qt::Uninitialized);
            for (qint64 i = 0; i < chars; ++i) {
                const auto lo = static_cast<quint8>(p[2 * i]);
                const auto hi = static_cast<quint8>(p[2 * i + 1]);
                s[static_cast<qsizetype>(i)] = QChar(static_cast<char16_t>(lo | (hi << 8)));
            }
            return s;
        }
        case ValueTag::Utf8String: {
            const qint64 n = static_cast<quint32>(int32());
            const char* p = take(n);
            return QString::fromUtf8(p, static_cast<qsizetype>(n));
        }
        default:
            invalidValue();
        }
    }

private:
    const QByteArray& m_data;
    qsizetype& m_pos;
};

bool isTextTag(ValueTag tag)
{
    return tag == ValueTag::String || tag == ValueTag::LString || tag == ValueTag::WString
        || tag == ValueTag::Utf8String;
}

void putTag(QByteArray& out, ValueTag tag)
{
    out.append(static_cast<char>(tag));
}

// Writes the low n bytes, least significant first. Negative numbers arrive in two's complement, so
// -2 written as one byte is FE and comes back through qint8 as -2.
void putLe(QByteArray& out, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// The ranges are signed, as the reader sign-extends: 127 takes one byte, while 200 needs the Int16
// tag and the bytes C8 00.
void writeInteger(QByteArray& out, qint64 v)
{
    if (v >= -128 && v <= 127) {
        putTag(out, ValueTag::Int8);
        putLe(out, static_cast<quint64>(v), 1);
    } else if (v >= -32768 && v <= 32767) {
        putTag(out, ValueTag::Int16);
        putLe(out, static_cast<quint64>(v), 2);
    } else if (v >= std::numeric_limits<qint32>::min() && v <= std::numeric_limits<qint32>::max()) {
        putTag(out, ValueTag::Int32);
        putLe(out, static_cast<quint64>(v), 4);
    } else {
        putTag(out, ValueTag::Int64);
        putLe(out, static_cast<quint64>(v), 8);
    }
}

// Text outside ASCII goes out as UTF-8 with a four-byte length. ASCII has the same bytes in GBK,
// which is what the reader decodes String and LString with, so both short and long ASCII text
// survive the round trip.
void writeText(QByteArray& out, const QString& text)
{
    if (!kivo::isAscii(text)) {
        const QByteArray utf8 = text.toUtf8();
        putTag(out, ValueTag::Utf8String);
        putLe(out, static_cast<quint64>(utf8.size()), 4);
        out.append(utf8);
        return;
    }
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() <= 255) {
        putTag(out, ValueTag::String);
        putLe(out, static_cast<quint64>(bytes.size()), 1);
    } else {
        putTag(out, ValueTag::LString);
        putLe(out, static_cast<quint64>(bytes.size()), 4);
    }
    out.append(bytes);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

ListStreamBase::ListStreamBase(RecordList* list, RecordClass itemClass)
    : m_list(list)
    , m_itemClass(itemClass)
{
    // The list is checked first because the fallback below calls into it.
    if (m_list == nullptr)
        throw KivoException(QStringLiteral("List Is Null!"));
    if (m_itemClass == nullptr)
        m_itemClass = m_list->itemClass();
}

ListStreamBase::~ListStreamBase() = default;

void ListStreamBase::saveToStream(QIODevice&) { }
void ListStreamBase::loadFromStream(QIODevice&) { }
void ListStreamBase::saveToFile(const QString&) { }
void ListStreamBase::loadFromFile(const QString&) { }

// ---------------------------------------------------------------------------------------------------------

ListStream::ListStream(RecordList* list, RecordClass itemClass)
    : ListStreamBase(list, itemClass)
{
    // Set in the body since m_header belongs to the base class. Writing uses it, and reading
    // compares against it.
    m_header = DefaultHeader;
}

ListStream::~ListStream() = default;

// Consumes one tag and its payload. Integers of up to 32 bits come back as int, and Single and
// Currency widen to double, so the original tag cannot be told from the result.
QVariant ListStream::readValue()
{
    Cursor c(m_stream, m_pos);
    const auto tag = static_cast<ValueTag>(c.byte());
    switch (tag) {
    case ValueTag::Null:
    case ValueTag::Nil:
        return QVariant();
    case ValueTag::Int8:
        return QVariant(static_cast<int>(static_cast<qint8>(c.byte())));
    case ValueTag::Int16:
        return QVariant(static_cast<int>(static_cast<qint16>(static_cast<quint16>(c.unsignedLe(2)))));
    case ValueTag::Int32:
        return QVariant(static_cast<int>(c.int32()));
    case ValueTag::Int64:
        return QVariant(static_cast<qlonglong>(c.int64()));
    case ValueTag::Extended:
        return QVariant(kivo::extendedToDouble(c.take(10)));
    case ValueTag::Single:
        return QVariant(static_cast<double>(std::bit_cast<float>(static_cast<quint32>(c.unsignedLe(4)))));
    case ValueTag::Currency:
        // Currency is an integer scaled by 10000: 12345 stands for 1.2345.
        return QVariant(static_cast<double>(c.int64()) / 10000.0);
    case ValueTag::Date:
    case ValueTag::Double:
        return QVariant(c.ieeeDouble());
    case ValueTag::False:
        return QVariant(false);
    case ValueTag::True:
        return QVariant(true);
    case ValueTag::String:
    case ValueTag::LString:
    case ValueTag::WString:
    case ValueTag::Utf8String:
        return QVariant(c.text(tag));
    // A List tag opens the records and is not a value, so here it is refused like an unknown tag.
    case ValueTag::List:
    default:
        invalidValue();
    }
}

// Types without a case of their own are written as the text that QVariant::toString gives.
void ListStream::writeValue(QByteArray& out, const QVariant& value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
        putTag(out, ValueTag::Null);
        break;
    case QMetaType::Bool:
        putTag(out, value.toBool() ? ValueTag::True : ValueTag::False);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
        writeInteger(out, value.toLongLong());
        break;
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // The Int64 tag is read back as signed, so a larger unsigned number would return negative;
        // it is refused instead.
        if (u > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            throw KivoException(QStringLiteral("Invalid property value"), QStringLiteral("EWriteError"));
        writeInteger(out, static_cast<qint64>(u));
        break;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        putTag(out, ValueTag::Extended);
        const auto ext = kivo::doubleToExtended(value.toDouble());
        out.append(reinterpret_cast<const char*>(ext.data()), static_cast<qsizetype>(ext.size()));
        break;
    }
    default:
        writeText(out, value.toString());
        break;
    }
}

// The checks run in stream order: mark, identification, count. The mark is tagged text, while the
// identification is a bare length byte followed by GBK bytes.
void ListStream::readHeader()
{
    Cursor c(m_stream, m_pos);
    const auto markTag = static_cast<ValueTag>(c.byte());
    if (!isTextTag(markTag))
        invalidValue();
    const QString mark = c.text(markTag);
    if (mark.size() > 1)
        invalidValue();
    if (mark != QStringLiteral("$"))
        throw KivoException(QStringLiteral("文件标志错误!"));

    const quint8 n = c.byte();
    const QString ident = kivo::fromGbk(QByteArray(c.take(n), n));
    // DefaultHeader is 35 characters long, so index 35 holds the dot that writeHeader puts in and
    // the wire name of the record class starts at index 36.
    if (ident.left(35) != m_header.left(35))
        throw KivoException(QStringLiteral("文件版本号错误!"));
    if (ident.mid(36) != QString::fromLatin1(kivo::wireName(m_itemClass)))
        throw KivoException(QStringLiteral("加载列表错误!"));

    // The writer picks the smallest tag that fits, so 100 records use Int8 and 200 use Int16. A
    // negative count simply reads no records.
    const auto countTag = static_cast<ValueTag>(c.byte());
    switch (countTag) {
    case ValueTag::Int8:
        m_count = static_cast<qint8>(c.byte());
        break;
    case ValueTag::Int16:
        m_count = static_cast<qint16>(static_cast<quint16>(c.unsignedLe(2)));
        break;
    case ValueTag::Int32:
        m_count = c.int32();
        break;
    default:
        invalidValue();
    }
}

// Writes m_count as it stands, so writeAll sets it beforehand.
void ListStream::writeHeader()
{
    writeText(m_stream, QStringLiteral("$"));
    QByteArray ident = kivo::toGbk(m_header + u'.' + QString::fromLatin1(kivo::wireName(m_itemClass)));
    // The length is stored in a single byte, hence the limit of 255.
    if (ident.size() > 255)
        ident.truncate(255);
    m_stream.append(static_cast<char>(ident.size()));
    m_stream.append(ident);
    writeInteger(m_stream, m_count);
}

// The i-th value goes to the i-th property of the sorted table, converted by setValue. A Null tag
// suits a text property, which becomes empty; the other kinds throw a conversion error.
void ListStream::readItem(Record& item)
{
    m_current = &item;
    RecordProperties& rtti = item.properties();
    const int n = rtti.propertyCount();
    for (int i = 0; i < n; ++i) {
        const QString name = rtti.propertyName(i);
        rtti.setValue(name, readValue());
    }
    m_current = nullptr;
}

// Must visit the properties in the same order as readItem. Booleans and enumerations arrive from
// getValue as text, such as "True" or the key name, so they are stored as text too.
void ListStream::writeItem(Record& item)
{
    RecordProperties& rtti = item.properties();
    const int n = rtti.propertyCount();
    for (int i = 0; i < n; ++i)
        writeValue(m_stream, rtti.getValue(rtti.propertyName(i)));
}

void ListStream::readListEnd()
{
    Cursor c(m_stream, m_pos);
    if (static_cast<ValueTag>(c.byte()) != ValueTag::Null)
        invalidValue();
}

// Loading appends to the list. If it fails part way, the records already added stay there; bytes
// after the list's own values are not looked at.
void ListStream::readAll()
{
    m_pos = 0;
    m_current = nullptr;
    readHeader();
    {
        Cursor c(m_stream, m_pos);
        if (static_cast<ValueTag>(c.byte()) != ValueTag::List)
            invalidValue();
    }
    // The count is untrusted: nothing is reserved for it, and every record consumes bytes, so a short
    // stream ends the loop with a read error.
    try {
        for (int i = 0; i < m_count; ++i) {
            auto item = kivo::createRecord(m_itemClass);
            // The record joins the list only once it is completely read; one that fails is
            // destroyed with its unique_ptr.
            readItem(*item);
            m_list->add(std::move(item));
        }
    } catch (...) {
        m_current = nullptr;
        readListEnd(); // its own failure replaces the record's
        throw;
    }
    readListEnd();

    // The list's own values come after the end mark, so they are applied when the records are
    // already in place.
    RecordProperties& rtti = m_list->properties();
    const int n = rtti.propertyCount();
    for (int i = 0; i < n; ++i) {
        const QString name = rtti.propertyName(i);
        rtti.setValue(name, readValue());
    }
}

// The save methods call this before touching their target, so a failure here leaves the target as
// it was.
void ListStream::writeAll()
{
    m_count = m_list->count();
    m_stream.clear();
    writeHeader();
    putTag(m_stream, ValueTag::List);
    try {
        for (int i = 0; i < m_list->count(); ++i) {
            Record* item = m_list->getItem(i);
            // The format has no form for an empty slot, so a null record stops the save.
            if (item == nullptr)
                throw KivoException(QStringLiteral("Invalid property value"), QStringLiteral("EWriteError"));
            writeItem(*item);
        }
    } catch (...) {
        putTag(m_stream, ValueTag::Null);
        throw;
    }
    putTag(m_stream, ValueTag::Null);

    RecordProperties& rtti = m_list->properties();
    const int n = rtti.propertyCount();
    for (int i = 0; i < n; ++i)
        writeValue(m_stream, rtti.getValue(rtti.propertyName(i)));
}

void ListStream::loadFromStream(const QByteArray& bytes)
{
    m_stream = bytes;
    readAll();
}

void ListStream::loadFromStream(QIODevice& stream)
{
    m_stream = stream.readAll();
    readAll();
}

void ListStream::saveToStream(QByteArray& bytes)
{
    writeAll();
    bytes.append(m_stream);
}

QByteArray ListStream::saveToBytes()
{
    writeAll();
    return m_stream;
}

void ListStream::saveToStream(QIODevice& stream)
{
    writeAll();
    // A device that accepts fewer bytes, or returns -1, counts as a failure.
    if (stream.write(m_stream) != m_stream.size())
        throw KivoException(QStringLiteral("Stream write error"), QStringLiteral("EWriteError"));
}

void ListStream::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw KivoException(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()),
                            QStringLiteral("EFOpenError"));
    loadFromStream(file);
}

void ListStream::saveToFile(const QString& fileName)
{
    writeAll();
    // Written aside and renamed, so a failed save never leaves half a file behind.
    QSaveFile file(fileName);
    // The conditions run left to right, so commit, which renames the file into place, is reached
    // only after a full write. Otherwise QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(m_stream) != m_stream.size() || !file.commit())
        throw KivoException(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()),
                            QStringLiteral("EFCreateError"));
}
