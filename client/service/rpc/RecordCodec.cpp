/*
 * Copies, writes and reads records and arrays as tagged message values, and keeps the list of
 * named factories from which objects are created. A record's visitFields yields one list of name,
 * kind and pointer into the instance, and copying, by-name access, writing and reading all switch
 * over that list. Nested values go through Writer::writeObject and Reader::objectBody, so a call
 * works its way down the object tree. The registry is state shared by the whole process behind one
 * mutex; createObject knows a class only after registerClass has run for it.
 */
#include "RecordCodec.h"

#include "Message.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <map>

namespace rpc {

Object::~Object() = default;
OwnedBase::~OwnedBase() = default;

// Only a to z are folded, so '_' (0x5F) sorts after the letters: "aab" comes before "a_b". "Id"
// comes before "IdType" because it ends first. Equal names give false both ways, as the sort in
// wireFields requires.
bool nameLess(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        // Unsigned, so that bytes from 0x80 up sort after ASCII even where plain char is signed.
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        if (ca == 0 || cb == 0)
            return ca == 0 && cb != 0;
        const auto ua = (ca >= 'a' && ca <= 'z') ? ca - 0x20 : ca;
        const auto ub = (cb >= 'a' && cb <= 'z') ? cb - 0x20 : cb;
        if (ua != ub)
            return ua < ub;
    }
}

// ---- records

std::vector<FieldRef> Record::declaredFields() const
{
    // The refs are raw pointers into this record, and kind is the sole guide to the type behind
    // ptr, so a list must not outlive its record.
    FieldVisitor visitor;
    // Collecting refs changes nothing; the const overloads of the callers only read through them.
    const_cast<Record*>(this)->visitFields(visitor);
    // The vector is a member of a local, which a plain return would copy; the move hands over its
    // buffer.
    return std::move(visitor.fields);
}

std::vector<FieldRef> Record::wireFields() const
{
    auto fields = declaredFields();
    // Names that differ only in case, such as "ID" and "Id", tie in nameLess; the stable sort
    // leaves them in declaration order.
    std::stable_sort(fields.begin(), fields.end(),
                     [](const FieldRef& a, const FieldRef& b) { return nameLess(a.name, b.name); });
    return fields;
}

QStringList Record::fieldNames() const
{
    QStringList names;
    for (const auto& f : declaredFields())
        names << QString::fromLatin1(f.name);
    return names;
}

namespace {

// The result points into the vector passed in, so callers keep that vector in a local for as long
// as they use it. The first match in declaration order wins.
const FieldRef* findField(const std::vector<FieldRef>& fields, const QString& name)
{
    for (const auto& f : fields) {
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// Only the target's kind is examined, so both refs must describe the same field of the same class;
// otherwise the casts would read the wrong type.
void copyField(const FieldRef& to, const FieldRef& from)
{
    switch (to.kind) {
    case FieldKind::Integer:
        *static_cast<qint32*>(to.ptr) = *static_cast<const qint32*>(from.ptr);
        break;
    case FieldKind::Int64:
        *static_cast<qint64*>(to.ptr) = *static_cast<const qint64*>(from.ptr);
        break;
    case FieldKind::Double:
    case FieldKind::DateTime:
        *static_cast<double*>(to.ptr) = *static_cast<const double*>(from.ptr);
        break;
    case FieldKind::Boolean:
        *static_cast<bool*>(to.ptr) = *static_cast<const bool*>(from.ptr);
        break;
    case FieldKind::String:
        *static_cast<QString*>(to.ptr) = *static_cast<const QString*>(from.ptr);
        break;
    case FieldKind::Binary:
        *static_cast<QByteArray*>(to.ptr) = *static_cast<const QByteArray*>(from.ptr);
        break;
    case FieldKind::Object: {
        auto* target = static_cast<OwnedBase*>(to.ptr);
        // Peeking leaves the source unchanged: a sub-object it never created stays absent and is
        // cleared in the target, while an existing one is copied through its own assign.
        const auto* source = static_cast<const OwnedBase*>(from.ptr)->peekObject();
        if (source)
            target->ensureObject()->assign(*source);
        else
            target->resetObject();
        break;
    }
    }
}

} // namespace

void Record::assign(const Object& source)
{
    if (&source == this || source.className() != className())
        return;
    const auto* other = dynamic_cast<const Record*>(&source);
    if (!other)
        return;
    const auto to = declaredFields();
    const auto from = other->declaredFields();
    // Fields pair up by position, which works because equal class names mean the same visitFields
    // order. The double bound keeps the loop inside both lists should they differ in length.
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i)
        copyField(to[i], from[i]);
}

// An unknown name and an object field both give an invalid QVariant, so a caller cannot tell them
// apart by the result. A date-time comes back as its plain day count.
QVariant Record::fieldValue(const QString& name) const
{
    const auto fields = declaredFields();
    const FieldRef* f = findField(fields, name);
    if (!f)
        return {};
    switch (f->kind) {
    case FieldKind::Integer:
        return *static_cast<const qint32*>(f->ptr);
    case FieldKind::Int64:
        return *static_cast<const qint64*>(f->ptr);
    case FieldKind::Double:
    case FieldKind::DateTime:
        return *static_cast<const double*>(f->ptr);
    case FieldKind::Boolean:
        return *static_cast<const bool*>(f->ptr);
    case FieldKind::String:
        return *static_cast<const QString*>(f->ptr);
    case FieldKind::Binary:
        return *static_cast<const QByteArray*>(f->ptr);
    case FieldKind::Object:
        return {};
    }
    return {};
}

// True means the field was found and written, not that the value converted: QVariant turns text
// such as "abc" into 0 for an Integer field. Unknown names and object fields give false and change
// nothing.
bool Record::setFieldValue(const QString& name, const QVariant& value)
{
    const auto fields = declaredFields();
    const FieldRef* f = findField(fields, name);
    if (!f)
        return false;
    switch (f->kind) {
    case FieldKind::Integer:
        *static_cast<qint32*>(f->ptr) = value.toInt();
        return true;
    case FieldKind::Int64:
        *static_cast<qint64*>(f->ptr) = value.toLongLong();
        return true;
    case FieldKind::Double:
    case FieldKind::DateTime:
        *static_cast<double*>(f->ptr) = value.toDouble();
        return true;
    case FieldKind::Boolean:
        *static_cast<bool*>(f->ptr) = value.toBool();
        return true;
    case FieldKind::String:
        *static_cast<QString*>(f->ptr) = value.toString();
        return true;
    case FieldKind::Binary:
        *static_cast<QByteArray*>(f->ptr) = value.toByteArray();
        return true;
    case FieldKind::Object:
        return false;
    }
    return false;
}

void Record::writeComplex(Writer& writer) const
{
    // A record declaring Name then Age is written as count 2, Age, Name, unless the writer asks
    // for declaration order.
    const auto fields = writer.strictOrder() ? declaredFields() : wireFields();
    writer.writeU16(static_cast<quint16>(fields.size()));
    for (const auto& f : fields) {
        writer.writeName(QByteArray(f.name));
        switch (f.kind) {
        case FieldKind::Integer:
            writer.writeInteger(*static_cast<const qint32*>(f.ptr));
            break;
        case FieldKind::Int64:
            writer.writeInt64(*static_cast<const qint64*>(f.ptr));
            break;
        case FieldKind::Double:
            writer.writeDouble(*static_cast<const double*>(f.ptr));
            break;
        case FieldKind::DateTime:
            writer.writeDateTime(*static_cast<const double*>(f.ptr));
            break;
        case FieldKind::Boolean:
            writer.writeBoolean(*static_cast<const bool*>(f.ptr));
            break;
        case FieldKind::String:
            writer.writeString(*static_cast<const QString*>(f.ptr));
            break;
        case FieldKind::Binary:
            writer.writeBinary(*static_cast<const QByteArray*>(f.ptr));
            break;
        case FieldKind::Object: {
            // Owned sub-objects are never absent on the wire: one not yet read travels empty.
            auto* owned = static_cast<OwnedBase*>(f.ptr);
            // This creates a missing sub-object inside a record that is const to the caller, so
            // after a write peekObject no longer returns null for the field.
            writer.writeObject(owned->ensureObject());
            break;
        }
        }
    }
}

// Fields may arrive in any order. One that the message leaves out keeps its present value, and one
// that comes twice ends with the later value.
void Record::readComplex(Reader& reader)
{
    const auto fields = declaredFields();
    const quint16 count = reader.readU16();
    for (quint16 i = 0; i < count; ++i) {
        const QByteArray name = reader.readName();
        const Tag tag = reader.readTag();
        const FieldRef* f = nullptr;
        for (const auto& candidate : fields) {
            // Case matters here, unlike in findField: "id" on the wire does not fill a field named
            // "Id" and is skipped as unknown.
            if (name == candidate.name) {
                f = &candidate;
                break;
            }
        }
        // A field this side does not know is skipped, so a peer may add fields.
        if (!f) {
            // The value still has to be consumed, or the next readName would start in the middle
            // of it.
            reader.skipBody(tag);
            continue;
        }
        // The tag is checked before each body is read because the body readers are not given it.
        // Double and DateTime share doubleBody and differ only in their tag.
        switch (f->kind) {
        case FieldKind::Integer:
            reader.expectTag(Tag::Integer, tag);
            *static_cast<qint32*>(f->ptr) = reader.integerBody();
            break;
        case FieldKind::Int64:
            reader.expectTag(Tag::Int64, tag);
            *static_cast<qint64*>(f->ptr) = reader.int64Body();
            break;
        case FieldKind::Double:
            reader.expectTag(Tag::Double, tag);
            *static_cast<double*>(f->ptr) = reader.doubleBody();
            break;
        case FieldKind::DateTime:
            reader.expectTag(Tag::DateTime, tag);
            *static_cast<double*>(f->ptr) = reader.doubleBody();
            break;
        case FieldKind::Boolean:
            reader.expectTag(Tag::Boolean, tag);
            *static_cast<bool*>(f->ptr) = reader.booleanBody();
            break;
        case FieldKind::String:
            reader.expectTag(Tag::String, tag);
            *static_cast<QString*>(f->ptr) = reader.stringBody();
            break;
        case FieldKind::Binary:
            reader.expectTag(Tag::Binary, tag);
            *static_cast<QByteArray*>(f->ptr) = reader.binaryBody();
            break;
        case FieldKind::Object: {
            auto* owned = static_cast<OwnedBase*>(f->ptr);
            // The instance is needed even before the Null check, as it supplies the class name
            // expected on the wire.
            Object* target = owned->ensureObject();
            if (tag == Tag::Null) {
                owned->resetObject();
                break;
            }
            auto value = reader.objectBody(tag, target->className());
            // Copying into the existing sub-object, rather than replacing it, keeps pointers
            // obtained earlier from Owned::get valid. A Null value, by contrast, frees the object.
            target->assign(*value);
            break;
        }
        }
    }
}

// ---- arrays

void Array::checkIndex(int index) const
{
    // With three elements, 0 to 2 pass and 3 or -1 throws; an empty array refuses every index.
    if (index < 0 || index >= count())
        throw Exception(QStringLiteral("Array index out of bounds (%1).").arg(index));
}

void Array::checkDelete(int index) const
{
    if (index < 0 || index >= count())
        throw Exception(QStringLiteral("Invalid index %1").arg(index));
}

void Array::checkCount(int count)
{
    // Zero is allowed and empties the array when passed to resize.
    if (count < 0)
        throw Exception(QStringLiteral("Invalid index %1").arg(count));
}

QString StringArray::items(int index) const
{
    checkIndex(index);
    return m_items.at(index);
}

void StringArray::setItems(int index, const QString& value)
{
    checkIndex(index);
    m_items[index] = value;
}

int StringArray::add(const QString& value)
{
    m_items.append(value);
    return count() - 1;
}

void StringArray::removeAt(int index)
{
    checkDelete(index);
    m_items.removeAt(index);
}

void StringArray::resize(int count)
{
    checkCount(count);
    if (count < m_items.size())
        m_items.resize(count);
    // Growing from 3 to 5 runs this twice and adds two empty strings; after a shrink, or with an
    // equal count, it does not run.
    while (m_items.size() < count)
        m_items.append(QString());
}

void StringArray::assign(const Object& source)
{
    // QStringList is implicitly shared, so this is cheap, and the two arrays still behave as
    // separate copies once either is changed.
    if (const auto* other = dynamic_cast<const StringArray*>(&source); other && other != this)
        m_items = other->m_items;
}

void StringArray::writeComplex(Writer& writer) const
{
    writer.writeU32(static_cast<quint32>(m_items.size()));
    for (const QString& s : m_items)
        writer.writeString(s);
}

void StringArray::readComplex(Reader& reader)
{
    // The old contents go first, so a read that fails later leaves only the elements read up to
    // then.
    m_items.clear();
    const quint32 count = reader.readU32();
    // Every element takes at least its tag byte: a count beyond the bytes left is a lie.
    if (count > static_cast<quint64>(reader.remaining()))
        reader.fail(QStringLiteral("Array count %1 exceeds the message").arg(count));
    for (quint32 i = 0; i < count; ++i) {
        // Strings count against MaxItems, 262144 for one reader, because each takes more memory
        // than the few bytes it may need on the wire.
        reader.countItem();
        m_items.append(reader.readString());
    }
}

void ObjectArrayBase::writeComplex(Writer& writer) const
{
    const int total = count();
    writer.writeU32(static_cast<quint32>(total));
    // The loop stays below count(), which matters because elementAt does no index check of its
    // own.
    for (int i = 0; i < total; ++i)
        writer.writeObject(elementAt(i));
}

void ObjectArrayBase::readComplex(Reader& reader)
{
    clear();
    const quint32 count = reader.readU32();
    // With 10 bytes left, a count of 11 is refused here, before any element is created.
    if (count > static_cast<quint64>(reader.remaining()))
        reader.fail(QStringLiteral("Array count %1 exceeds the message").arg(count));
    const QByteArray elementClass = elementClassName();
    for (quint32 i = 0; i < count; ++i) {
        // Elements are never Null: an element costs at least a record header on the wire.
        const Tag tag = reader.readTag();
        // An element tagged Array fails here as well, so arrays cannot directly contain arrays.
        if (tag != Tag::Record)
            reader.fail(QStringLiteral("array element with tag %1").arg(int(tag)));
        // The reader is given the element class to expect, and appendRead takes over ownership of
        // the finished object.
        appendRead(reader.objectBody(tag, elementClass));
    }
}

// ---- registry

namespace {

struct Registry
{
    // Guards both lists. They are vectors searched from the front, which keeps registration order
    // for the functions that list the names.
    QMutex mutex;
    std::vector<std::pair<QByteArray, ObjectFactory>> classes;
    std::vector<std::pair<QByteArray, QByteArray>> proxies;
};

Registry& registry()
{
    // Built on first use, so a registration made during static initialisation in another source
    // file already finds it ready.
    static Registry r;
    return r;
}

} // namespace

void registerClass(const QByteArray& name, ObjectFactory factory)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto& entry : r.classes) {
        if (entry.first == name) {
            // Registering a name again swaps the factory but keeps its place in the list, so names
            // stay unique.
            entry.second = std::move(factory);
            return;
        }
    }
    r.classes.emplace_back(name, std::move(factory));
}

void unregisterClass(const QByteArray& name)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    std::erase_if(r.classes, [&](const auto& entry) { return entry.first == name; });
}

std::unique_ptr<Object> createObject(const QByteArray& name)
{
    ObjectFactory factory;
    {
        // The factory is copied under the lock and run after it is released. QMutex is not
        // recursive, so a factory that itself used the registry would otherwise deadlock.
        auto& r = registry();
        QMutexLocker lock(&r.mutex);
        for (const auto& entry : r.classes) {
            if (entry.first == name) {
                factory = entry.second;
                break;
            }
        }
    }
    // An empty factory means the name was not found, and the caller gets null.
    return factory ? factory() : nullptr;
}

QList<QByteArray> registeredClasses()
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    // The names are copied under the lock, so the caller's list is a snapshot that later
    // registrations do not alter.
    QList<QByteArray> names;
    for (const auto& entry : r.classes)
        names << entry.first;
    return names;
}

void registerProxyClass(const QByteArray& interfaceId, const QByteArray& proxyClassName)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    // Removing before appending keeps one entry per identifier but moves it to the end: with A and
    // B present, registering A again gives B, A.
    std::erase_if(r.proxies, [&](const auto& entry) { return entry.first == interfaceId; });
    r.proxies.emplace_back(interfaceId, proxyClassName);
}

void unregisterProxyClass(const QByteArray& interfaceId)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    std::erase_if(r.proxies, [&](const auto& entry) { return entry.first == interfaceId; });
}

QList<QByteArray> registeredProxyIds()
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    QList<QByteArray> ids;
    for (const auto& entry : r.proxies)
        ids << entry.first;
    return ids;
}

QByteArray proxyClassName(const QByteArray& interfaceId)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const auto& entry : r.proxies) {
        if (entry.first == interfaceId)
            return entry.second;
    }
    // An identifier that is not registered gives an empty name rather than an exception.
    return {};
}

} // namespace rpc
