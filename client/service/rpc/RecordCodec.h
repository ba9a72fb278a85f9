#pragma once

#include "KivoException.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// A day count since 1899-12-30 with the time of day as fraction; travels flagged as a date-time.
using DayCount = double;

namespace rpc {

class Reader;
class Writer;

// Failure of the remoting layer itself: array index errors, unreadable or oversized messages.
class Exception : public KivoException
{
public:
    explicit Exception(const QString& message)
        : KivoException(message, QStringLiteral("EROException"))
    { }
};

// Base of every record and array of the service contract.
class Object
{
public:
    Object() = default;
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // The name under which the class is registered and travels.
    virtual QByteArray className() const = 0;
    // Deep copy from another instance of the same class; a source of another class changes nothing.
    virtual void assign(const Object& source) = 0;
    // The read and the write operation: the body of the value after its tag and class name.
    virtual void readComplex(Reader& reader) = 0;
    virtual void writeComplex(Writer& writer) const = 0;
    virtual bool isArray() const = 0;
};

// Owner of a sub-object that is created empty the first time it is read.
class OwnedBase
{
public:
    virtual ~OwnedBase();
    virtual Object* ensureObject() = 0;
    virtual const Object* peekObject() const = 0;
    virtual void resetObject() = 0;
};

template<class T>
class Owned final : public OwnedBase
{
public:
    T* get()
    {
        if (!m_object)
            m_object = std::make_unique<T>();
        return m_object.get();
    }
    Object* ensureObject() override { return get(); }
    const Object* peekObject() const override { return m_object.get(); }
    void resetObject() override { m_object.reset(); }

private:
    std::unique_ptr<T> m_object;
};

enum class FieldKind
{
    Integer,
    Int64,
    Double,
    Boolean,
    DateTime,
    String,
    Binary,
    Object,
};

// One field of a record, bound to the instance it was collected from.
struct FieldRef
{
    const char* name = nullptr;
    FieldKind kind = FieldKind::Integer;
    void* ptr = nullptr; // qint32*, qint64*, double*, bool*, QString*, QByteArray* or OwnedBase*
};

// Collects a record's fields in declaration order.
class FieldVisitor
{
public:
    void field(const char* name, qint32& v) { add(name, FieldKind::Integer, &v); }
    void field(const char* name, qint64& v) { add(name, FieldKind::Int64, &v); }
    void field(const char* name, double& v) { add(name, FieldKind::Double, &v); }
    void field(const char* name, bool& v) { add(name, FieldKind::Boolean, &v); }
    void field(const char* name, QString& v) { add(name, FieldKind::String, &v); }
    void field(const char* name, QByteArray& v) { add(name, FieldKind::Binary, &v); }
    void dateTime(const char* name, DayCount& v) { add(name, FieldKind::DateTime, &v); }
    void object(const char* name, OwnedBase& v) { add(name, FieldKind::Object, &v); }

    std::vector<FieldRef> fields;

private:
    void add(const char* name, FieldKind kind, void* ptr) { fields.push_back({name, kind, ptr}); }
};

// Wire order of field names: compared in upper case by character code, a prefix first.
bool nameLess(const char* a, const char* b);

// Base of the contract's records. Fields are plain members; the class lists them once in visitFields, in
// declaration order, and the base reads, writes, copies and logs them from that list.
class Record : public Object
{
public:
    void assign(const Object& source) override;
    void readComplex(Reader& reader) override;
    void writeComplex(Writer& writer) const override;
    bool isArray() const override { return false; }

    // Fields in declaration order and in wire order.
    std::vector<FieldRef> declaredFields() const;
    std::vector<FieldRef> wireFields() const;
    QStringList fieldNames() const;
    // By-name access (names compared without case); objects are not reachable this way.
    QVariant fieldValue(const QString& name) const;
    bool setFieldValue(const QString& name, const QVariant& value);

protected:
    virtual void visitFields(FieldVisitor& visitor) = 0;
};

// Base of the contract's arrays: a count and a growable list that owns its elements.
class Array : public Object
{
public:
    bool isArray() const override { return true; }
    virtual int count() const = 0;
    virtual void clear() = 0;
    virtual void removeAt(int index) = 0;
    virtual void resize(int count) = 0;

protected:
    void checkIndex(int index) const;
    void checkDelete(int index) const;
    static void checkCount(int count);
};

class StringArray final : public Array
{
public:
    static QByteArray staticClassName() { return QByteArrayLiteral("StringArray"); }
    QByteArray className() const override { return staticClassName(); }
    void assign(const Object& source) override;
    void readComplex(Reader& reader) override;
    void writeComplex(Writer& writer) const override;

    int count() const override { return static_cast<int>(m_items.size()); }
    QString items(int index) const;
    void setItems(int index, const QString& value);
    int add(const QString& value);
    void removeAt(int index) override;
    void clear() override { m_items.clear(); }
    void resize(int count) override;

private:
    QStringList m_items;
};

// Reads and writes of object arrays, shared by every element class.
class ObjectArrayBase : public Array
{
public:
    void readComplex(Reader& reader) override;
    void writeComplex(Writer& writer) const override;
    // The element at an index as its base class (for logging and generic walks).
    const Object* objectAt(int index) const
    {
        checkIndex(index);
        return elementAt(index);
    }

protected:
    virtual QByteArray elementClassName() const = 0;
    virtual Object* elementAt(int index) const = 0;
    // Takes over an element read from a message (of the element class, as the reader checked).
    virtual void appendRead(std::unique_ptr<Object> element) = 0;
};

template<class T>
class ObjectArray : public ObjectArrayBase
{
public:
    int count() const override { return static_cast<int>(m_items.size()); }
    T* items(int index) const
    {
        checkIndex(index);
        return m_items[static_cast<std::size_t>(index)].get();
    }
    // Frees the element it replaces; a null element is replaced by an empty one.
    void setItems(int index, std::unique_ptr<T> item)
    {
        checkIndex(index);
        m_items[static_cast<std::size_t>(index)] = item ? std::move(item) : std::make_unique<T>();
    }
    int add(std::unique_ptr<T> item)
    {
        m_items.push_back(item ? std::move(item) : std::make_unique<T>());
        return count() - 1;
    }
    T* addNew()
    {
        m_items.push_back(std::make_unique<T>());
        return m_items.back().get();
    }
    void removeAt(int index) override
    {
        checkDelete(index);
        m_items.erase(m_items.begin() + index);
    }
    void clear() override { m_items.clear(); }
    void resize(int count) override
    {
        checkCount(count);
        const auto n = static_cast<std::size_t>(count);
        if (n < m_items.size())
            m_items.resize(n);
        while (m_items.size() < n)
            m_items.push_back(std::make_unique<T>());
    }
    void assign(const Object& source) override
    {
        const auto* other = dynamic_cast<const ObjectArray<T>*>(&source);
        if (!other || other == this || other->className() != className())
            return;
        std::vector<std::unique_ptr<T>> copy;
        copy.reserve(other->m_items.size());
        for (const auto& item : other->m_items) {
            auto element = std::make_unique<T>();
            element->assign(*item);
            copy.push_back(std::move(element));
        }
        m_items = std::move(copy);
    }

protected:
    QByteArray elementClassName() const override { return T::staticClassName(); }
    Object* elementAt(int index) const override { return m_items[static_cast<std::size_t>(index)].get(); }
    void appendRead(std::unique_ptr<Object> element) override
    {
        if (auto* typed = dynamic_cast<T*>(element.get())) {
            element.release();
            m_items.emplace_back(typed);
        } else {
            addNew();
        }
    }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

// Declares the class name hooks of a record or array class.
#define RPC_RECORD(Class)                                                                                              \
public:                                                                                                                \
    static QByteArray staticClassName()                                                                                \
    {                                                                                                                  \
        return QByteArrayLiteral(#Class);                                                                              \
    }                                                                                                                  \
    QByteArray className() const override                                                                              \
    {                                                                                                                  \
        return staticClassName();                                                                                      \
    }

// The class registry: creates the right class when a record or array is read by its name.

using ObjectFactory = std::function<std::unique_ptr<Object>()>;

void registerClass(const QByteArray& name, ObjectFactory factory);
void unregisterClass(const QByteArray& name);
// Null for a name that is not registered.
std::unique_ptr<Object> createObject(const QByteArray& name);
// Registered names in registration order.
QList<QByteArray> registeredClasses();

template<class T>
void registerClass()
{
    registerClass(T::staticClassName(), [] { return std::make_unique<T>(); });
}

// Proxy classes registered under their interface identifiers.
void registerProxyClass(const QByteArray& interfaceId, const QByteArray& proxyClassName);
void unregisterProxyClass(const QByteArray& interfaceId);
QList<QByteArray> registeredProxyIds();
QByteArray proxyClassName(const QByteArray& interfaceId);

} // namespace rpc
