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

class TovComplexType;
class TovComplexTypeList;

// A class reference: the meta-object of a record class. Records are created from it through the factory
// registry (our virtual constructor).
using TovComplexTypeClass = const QMetaObject*;
using TovComplexTypeListClass = const QMetaObject*;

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

using ComplexFactory = std::function<TovComplexType*()>;
using ListFactory = std::function<TovComplexTypeList*()>;

// Registry of record and list classes: the virtual constructor behind a class reference.
void registerComplexClass(TovComplexTypeClass cls, ComplexFactory factory);
void registerListClass(TovComplexTypeListClass cls, ListFactory factory);
std::unique_ptr<TovComplexType> createComplex(TovComplexTypeClass cls);
std::unique_ptr<TovComplexTypeList> createList(TovComplexTypeListClass cls);
TovComplexTypeClass findComplexClass(const QByteArray& className);
// True when cls is base or inherits from it.
bool inheritsClass(const QMetaObject* cls, const QMetaObject* base);

template<class T>
TovComplexTypeClass classRef()
{
    static const bool registered = [] {
        registerComplexClass(&T::staticMetaObject, [] { return new T(); });
        return true;
    }();
    (void)registered;
    return &T::staticMetaObject;
}

template<class T>
TovComplexTypeListClass listClassRef()
{
    static const bool registered = [] {
        registerListClass(&T::staticMetaObject, [] { return new T(); });
        return true;
    }();
    (void)registered;
    return &T::staticMetaObject;
}

} // namespace kivo

// Declares the class's reflection hooks; put it right after Q_GADGET in every record and list class.
#define KIVO_COMPLEX(Class)                                                                                            \
public:                                                                                                                \
    const QMetaObject* metaObject() const override                                                                     \
    {                                                                                                                  \
        return &staticMetaObject;                                                                                      \
    }                                                                                                                  \
                                                                                                                       \
private:

// Accessor bound to one object, serving its name-sorted property table through variant values.
class TovObjectRTTI
{
public:
    TovObjectRTTI(void* instance, const QMetaObject* meta);

    int PropCount();
    // Leaves name unchanged for an index outside the table.
    void PropName(int index, QString& name);
    QString PropName(int index);
    // Enumerations and booleans as identifier text ("True"/"False"); an empty name gives an empty text.
    void GetValue(const QString& name, QVariant& value) const;
    QVariant GetValue(const QString& name) const;
    // Same, but enumerations as their ordinal numbers.
    QVariant GetOrdinalValue(const QString& name) const;
    void SetValue(const QString& name, const QVariant& value);

    const std::vector<PropInfo>& table() const;

private:
    const PropInfo& find(const QString& name) const;

    void* m_instance;
    const QMetaObject* m_meta;
    int m_count = -1;
};

// Base of every own data record: published typed properties, virtual constructor, copy by property name.
class TovComplexType
{
    Q_GADGET
public:
    TovComplexType() = default;
    virtual ~TovComplexType();
    TovComplexType(const TovComplexType&) = delete;
    TovComplexType& operator=(const TovComplexType&) = delete;

    virtual const QMetaObject* metaObject() const { return &staticMetaObject; }
    TovComplexTypeClass classType() const { return metaObject(); }
    QString className() const { return QString::fromLatin1(metaObject()->className()); }

    TovObjectRTTI& ObjectRTTI();
    // Copies from a source of this class or a descendant; any other source changes nothing.
    virtual void Assign(const TovComplexType& source);
    virtual void AssignTo(TovComplexType& dest) const;

    // Convenience accessors by property name.
    QVariant value(const QString& name) { return ObjectRTTI().GetValue(name); }
    void setValue(const QString& name, const QVariant& v) { ObjectRTTI().SetValue(name, v); }

private:
    std::unique_ptr<TovObjectRTTI> m_rtti;
};

// Owning, typed list of records.
class TovComplexTypeList
{
    Q_GADGET
public:
    TovComplexTypeList() = default;
    virtual ~TovComplexTypeList();
    TovComplexTypeList(const TovComplexTypeList&) = delete;
    TovComplexTypeList& operator=(const TovComplexTypeList&) = delete;

    virtual const QMetaObject* metaObject() const { return &staticMetaObject; }

    int Add(std::unique_ptr<TovComplexType> item);
    int Add(TovComplexType* item) { return Add(std::unique_ptr<TovComplexType>(item)); }
    void Insert(int index, std::unique_ptr<TovComplexType> item);
    void Delete(int index);
    void Clear();
    int Count() const { return static_cast<int>(m_items.size()); }
    TovComplexType* GetItem(int index) const;
    void SetItem(int index, std::unique_ptr<TovComplexType> item);
    // Raises "ItemClass Is Null!" when the list has no item class.
    TovComplexTypeClass ItemClass() const;
    bool hasItemClass() const { return m_itemClass != nullptr; }
    TovObjectRTTI& ObjectRTTI();
    int IndexOfValues(const QStringList& names, const QVariantList& values, int startIndex) const;

    // Typed access; an item of another class raises an invalid-cast error.
    template<class T>
    T* itemAs(int index) const
    {
        TovComplexType* item = GetItem(index);
        if (item == nullptr)
            return nullptr;
        T* typed = dynamic_cast<T*>(item);
        if (typed == nullptr)
            throw KivoException(QStringLiteral("Invalid class typecast"), QStringLiteral("EInvalidCast"));
        return typed;
    }

protected:
    void setItemClass(TovComplexTypeClass cls) { m_itemClass = cls; }

private:
    void checkIndex(int index) const;

    std::vector<std::unique_ptr<TovComplexType>> m_items;
    std::unique_ptr<TovObjectRTTI> m_rtti;
    TovComplexTypeClass m_itemClass = nullptr;
};

// A list with a lock for code that shares it across threads; the list's own operations do not take it.
class TovThreadComplexTypeList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TovThreadComplexTypeList)
public:
    QMutex& lock() { return m_lock; }

private:
    QMutex m_lock;
};

// Copies property by property; BySource drives by the source's property table, else by the destination's.
void CopyComplexProps(TovComplexType& source, TovComplexType& dest, bool bySource);
// Appends copies of the source items as new items of the destination's item class, then copies the
// list-level properties.
void CopyComplexList(TovComplexTypeList& source, TovComplexTypeList& dest, bool bySource, bool clearDest);
