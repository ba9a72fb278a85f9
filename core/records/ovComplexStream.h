#pragma once

#include "ovClasses.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

class QIODevice;

// Value tags of the binary list format.
enum class TovValueTag : quint8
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
class TovBaseComplexAdapter
{
public:
    // Without an item class the list's own is used ("ItemClass Is Null!" when it has none).
    explicit TovBaseComplexAdapter(TovComplexTypeList* list, TovComplexTypeClass itemClass = nullptr);
    virtual ~TovBaseComplexAdapter();
    TovBaseComplexAdapter(const TovBaseComplexAdapter&) = delete;
    TovBaseComplexAdapter& operator=(const TovBaseComplexAdapter&) = delete;

    virtual void WriteItem(TovComplexType& item) = 0;
    virtual void ReadItem(TovComplexType& item) = 0;
    virtual void WriteHeader() = 0;
    virtual void ReadHeader() = 0;

    // The base versions do nothing.
    virtual void SaveToStream(QIODevice& stream);
    virtual void LoadFromStream(QIODevice& stream);
    virtual void SaveToFile(const QString& fileName);
    virtual void LoadFromFile(const QString& fileName);

    int Count() const { return m_count; }
    const QString& Header() const { return m_header; }
    TovComplexTypeList* List() const { return m_list; }
    TovComplexTypeClass ItemClass() const { return m_itemClass; }

protected:
    int m_count = 0;
    QString m_header;
    QByteArray m_stream; // the adapter's own buffer
    TovComplexTypeList* m_list;
    TovComplexType* m_current = nullptr;
    TovComplexTypeClass m_itemClass;
};

// The versioned binary list format: mark, identification, count, records, list data.
class TovStreamComplexAdapter : public TovBaseComplexAdapter
{
public:
    static const QString DefaultHeader; // "TovComplexStream V1.0 By Orchidvale"

    explicit TovStreamComplexAdapter(TovComplexTypeList* list, TovComplexTypeClass itemClass = nullptr);
    ~TovStreamComplexAdapter() override;

    void WriteItem(TovComplexType& item) override;
    void ReadItem(TovComplexType& item) override;
    void WriteHeader() override;
    void ReadHeader() override;

    // Reads everything from the device's current position; the list keeps its existing items.
    void LoadFromStream(QIODevice& stream) override;
    // Writes at the device's current position.
    void SaveToStream(QIODevice& stream) override;
    // A missing file leaves the list unchanged.
    void LoadFromFile(const QString& fileName) override;
    void SaveToFile(const QString& fileName) override;

    void LoadFromStream(const QByteArray& bytes);
    // Appends the stream to bytes.
    void SaveToStream(QByteArray& bytes);
    QByteArray SaveToBytes();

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
