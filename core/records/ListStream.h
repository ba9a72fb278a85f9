#pragma once

#include "Record.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

// Value tags of the binary list format.
enum class ValueTag : quint8
{
    Null = 0,
    List = 1,
    Int8 = 2,
    Int16 = 3,
    Int32 = 4,
    Extended = 5,
    String = 6,
    False = 8,
    True = 9,
    LString = 12,
    Nil = 13,
    Single = 15,
    Currency = 16,
    Date = 17,
    WString = 18,
    Int64 = 19,
    Utf8String = 20,
    Double = 21,
};

namespace kivo {

// x87 80-bit extended format, little-endian: 8 bytes significand (explicit integer bit), then sign and
// 15-bit exponent. Every double converts exactly; extended values a double cannot hold round to nearest even.
std::array<quint8, 10> doubleToExtended(double value);
double extendedToDouble(const std::array<quint8, 10>& bytes);
double extendedToDouble(const char* bytes);

} // namespace kivo

// Binds a list and the class of the records it reads; the stream adapter gives the byte layout.
class ListStreamBase
{
public:
    // Without an item class the list's own is used ("ItemClass Is Null!" when it has none).
    explicit ListStreamBase(RecordList* list, RecordClass itemClass = nullptr);
    virtual ~ListStreamBase();
    ListStreamBase(const ListStreamBase&) = delete;
    ListStreamBase& operator=(const ListStreamBase&) = delete;

    virtual void writeItem(Record& item) = 0;
    virtual void readItem(Record& item) = 0;
    virtual void writeHeader() = 0;
    virtual void readHeader() = 0;

    // The base versions do nothing.
    virtual void saveToStream(QIODevice& stream);
    virtual void loadFromStream(QIODevice& stream);
    virtual void saveToFile(const QString& fileName);
    virtual void loadFromFile(const QString& fileName);

    int count() const { return m_count; }
    const QString& header() const { return m_header; }
    RecordList* List() const { return m_list; }
    RecordClass itemClass() const { return m_itemClass; }

protected:
    int m_count = 0;
    QString m_header;
    QByteArray m_stream; // the adapter's own buffer
    RecordList* m_list;
    Record* m_current = nullptr;
    RecordClass m_itemClass;
};

// The versioned binary list format: mark, identification, count, records, list data.
class ListStream : public ListStreamBase
{
public:
    static const QString DefaultHeader; // "TovComplexStream V1.0 By Orchidvale"

    explicit ListStream(RecordList* list, RecordClass itemClass = nullptr);
    ~ListStream() override;

    void writeItem(Record& item) override;
    void readItem(Record& item) override;
    void writeHeader() override;
    void readHeader() override;

    // Reads everything from the device's current position; the list keeps its existing items.
    void loadFromStream(QIODevice& stream) override;
    // Writes at the device's current position.
    void saveToStream(QIODevice& stream) override;
    // A missing file leaves the list unchanged.
    void loadFromFile(const QString& fileName) override;
    void saveToFile(const QString& fileName) override;

    void loadFromStream(const QByteArray& bytes);
    // Appends the stream to bytes.
    void saveToStream(QByteArray& bytes);
    QByteArray saveToBytes();

    // One tagged value, as the writer emits it (smallest integer tag, extended floats, text by content).
    static void writeValue(QByteArray& out, const QVariant& value);

    // One tagged value read at the current position: integers, 64-bit integers, doubles, text, booleans, or an
    // invalid variant for null and unassigned.
    QVariant readValue();

private:
    void readAll();
    void writeAll();
    void readListEnd();

    qsizetype m_pos = 0; // read position in m_stream
};
