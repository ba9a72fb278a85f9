#pragma once

#include "KivoException.h"

#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QMutex>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class Record;
class RecordList;

// A class reference: the meta-object of a record class. Records are created from it through the factory
// registry (our virtual constructor).
using RecordClass = const QMetaObject*;
using RecordListClass = const QMetaObject*;

// Kind of a published property, as the copy and stream code sees it.
enum class PropKind
{
    Integer, // 32-bit (and 16-bit words)
    Int64,
    Enumeration, // enumerations and booleans: identifier text
    Float, // doubles and date-times (day counts)
    String,
    Unknown,
};

struct PropInfo
{
    QByteArray name;
    PropKind kind = PropKind::Unknown;
    bool isBoolean = false;
    QMetaProperty property;
};

// Name order of the property table: bytes compared with the 0x20 bit cleared (letters compare without
// case), a name that is a prefix of another first.
bool propNameLess(const QByteArray& a, const QByteArray& b);

// The sorted property table of a class (all published properties but events), read once and kept.
const std::vector<PropInfo>& propertyTable(const QMetaObject* meta);

namespace kivo {

using RecordFactory = std::function<Record*()>;
using RecordListFactory = std::function<RecordList*()>;

// Registry of record and list classes: the virtual constructor behind a class reference.
void registerRecordClass(RecordClass cls, RecordFactory factory);
void registerRecordListClass(RecordListClass cls, RecordListFactory factory);
std::unique_ptr<Record> createRecord(RecordClass cls);
std::unique_ptr<RecordList> createRecordList(RecordListClass cls);
RecordClass findRecordClass(const QByteArray& className);
// The name a class has in streams, configuration files and messages: the "wireName" class info of a class that
// declares one (its data kept the name the class had when the data was first written), else its class name.
QByteArray wireName(const QMetaObject* meta);
// True when cls is base or inherits from it.
bool inheritsClass(const QMetaObject* cls, const QMetaObject* base);

template<class T>
RecordClass classRef()
{
    static const bool registered = [] {
        registerRecordClass(&T::staticMetaObject, [] { return new T(); });
        return true;
    }();
    (void)registered;
    return &T::staticMetaObject;
}

template<class T>
RecordListClass listClassRef()
{
    static const bool registered = [] {
        registerRecordListClass(&T::staticMetaObject, [] { return new T(); });
        return true;
    }();
    (void)registered;
    return &T::staticMetaObject;
}

} // namespace kivo

// Declares the class's reflection hooks; put it right after Q_GADGET in every record and list class.
#define KIVO_RECORD(Class)                                                                                             \
public:                                                                                                                \
    const QMetaObject* metaObject() const override                                                                     \
    {                                                                                                                  \
        return &staticMetaObject;                                                                                      \
    }                                                                                                                  \
                                                                                                                       \
private:

// Accessor bound to one object, serving its name-sorted property table through variant values.
class RecordProperties
{
public:
    RecordProperties(void* instance, const QMetaObject* meta);

    int propertyCount();
    // Leaves name unchanged for an index outside the table.
    void propertyName(int index, QString& name);
    QString propertyName(int index);
    // Enumerations and booleans as identifier text ("True"/"False"); an empty name gives an empty text.
    void getValue(const QString& name, QVariant& value) const;
    QVariant getValue(const QString& name) const;
    // Same, but enumerations as their ordinal numbers.
    QVariant ordinalValue(const QString& name) const;
    void setValue(const QString& name, const QVariant& value);

    const std::vector<PropInfo>& table() const;

private:
    const PropInfo& find(const QString& name) const;

    void* m_instance;
    const QMetaObject* m_meta;
    int m_count = -1;
};

// Base of every own data record: published typed properties, virtual constructor, copy by property name.
class Record
{
    Q_GADGET
public:
    Record() = default;
    virtual ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    virtual const QMetaObject* metaObject() const { return &staticMetaObject; }
    RecordClass classType() const { return metaObject(); }
    // The name the record's data carries (kivo::wireName).
    QString className() const { return QString::fromLatin1(kivo::wireName(metaObject())); }

    RecordProperties& properties();
    // Copies from a source of this class or a descendant; any other source changes nothing.
    virtual void assign(const Record& source);
    virtual void assignTo(Record& dest) const;

    // Convenience accessors by property name.
    QVariant value(const QString& name) { return properties().getValue(name); }
    void setValue(const QString& name, const QVariant& v) { properties().setValue(name, v); }

private:
    std::unique_ptr<RecordProperties> m_rtti;
};

// Owning, typed list of records.
class RecordList
{
    Q_GADGET
public:
    RecordList() = default;
    virtual ~RecordList();
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    virtual const QMetaObject* metaObject() const { return &staticMetaObject; }

    int add(std::unique_ptr<Record> item);
    int add(Record* item) { return add(std::unique_ptr<Record>(item)); }
    void insert(int index, std::unique_ptr<Record> item);
    void removeAt(int index);
    void clear();
    int count() const { return static_cast<int>(m_items.size()); }
    Record* getItem(int index) const;
    void setItem(int index, std::unique_ptr<Record> item);
    // Raises "ItemClass Is Null!" when the list has no item class.
    RecordClass itemClass() const;
    bool hasItemClass() const { return m_itemClass != nullptr; }
    RecordProperties& properties();
    int indexOfValues(const QStringList& names, const QVariantList& values, int startIndex) const;

    // Typed access; an item of another class raises an invalid-cast error.
    template<class T>
    T* itemAs(int index) const
    {
        Record* item = getItem(index);
        if (item == nullptr)
            return nullptr;
        T* typed = dynamic_cast<T*>(item);
        if (typed == nullptr)
            throw KivoException(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
        return typed;
    }

protected:
    void setItemClass(RecordClass cls) { m_itemClass = cls; }

private:
    void checkIndex(int index) const;

    std::vector<std::unique_ptr<Record>> m_items;
    std::unique_ptr<RecordProperties> m_rtti;
    RecordClass m_itemClass = nullptr;
};

// A list with a lock for code that shares it across threads; the list's own operations do not take it.
class LockedRecordList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(LockedRecordList)
public:
    QMutex& lock() { return m_lock; }

private:
    QMutex m_lock;
};

// Copies property by property; BySource drives by the source's property table, else by the destination's.
void copyRecordProperties(Record& source, Record& dest, bool bySource);
// Appends copies of the source items as new items of the destination's item class, then copies the
// list-level properties.
void copyRecordList(RecordList& source, RecordList& dest, bool bySource, bool clearDest);
