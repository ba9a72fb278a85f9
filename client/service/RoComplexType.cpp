/*
 * Moves records and arrays between C++ members and the wire, and keeps the registries of class
 * factories and proxy names. A record describes itself through visitFields, which gives a list of
 * names, kinds and untyped pointers; copying, access by name, writing and reading each switch on
 * the kind and cast the pointer to suit. A new RoFieldKind therefore needs a branch in every one
 * of those switches. Arrays travel as a 32-bit count followed by their elements. The registries
 * live in one object behind one mutex.
 */
#include "RoComplexType.h"

#include "RoMessage.h"

#include <QMutex>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>
#include <map>

RoObject::~RoObject() = default;
RoOwnedBase::~RoOwnedBase() = default;

// Orders names byte by byte with ASCII letters folded to upper case, independent of locale.
// Folding upwards matters for characters between the two cases: "ab" sorts before "a_" because 'B'
// is 0x42 and '_' is 0x5F, whereas lower case 'b' (0x62) would come after it.
bool roNameLess(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(*a);
        const auto cb = static_cast<unsigned char>(*b);
        // A name that is a prefix of the other comes first: "Item" is less than "Item2". When both
        // end together the names are equal and the answer is false, as a sort comparison requires.
        if (ca == 0 || cb == 0)
            return ca == 0 && cb != 0;
        const auto ua = (ca >= 'a' && ca <= 'z') ? ca - 0x20 : ca;
        const auto ub = (cb >= 'a' && cb <= 'z') ? cb - 0x20 : cb;
        if (ua != ub)
            return ua < ub;
    }
}

// ---- records

std::vector<RoFieldRef> RoComplexType::declaredFields() const
{
    // The collected refs point into this object, so they must not be used after it is gone.
    RoFieldVisitor visitor;
    // Collecting refs changes nothing; the const overloads of the callers only read through them.
    const_cast<RoComplexType*>(this)->visitFields(visitor);
    // The move is written out because a member of a local variable is not moved implicitly on
    // return; without it the vector would be copied.
    return std::move(visitor.fields);
}

// Gives the fields in name order, the order used on the wire unless the writer asks for strict
// order. The sort is stable, so names that differ only in case keep their declared order.
std::vector<RoFieldRef> RoComplexType::wireFields() const
{
    auto fields = declaredFields();
    std::stable_sort(fields.begin(), fields.end(),
                     [](const RoFieldRef& a, const RoFieldRef& b) { return roNameLess(a.name, b.name); });
    return fields;
}

// Names come in declaration order, not in wire order.
QStringList RoComplexType::fieldNames() const
{
    QStringList names;
    for (const auto& f : declaredFields())
        names << QString::fromLatin1(f.name);
    return names;
}

namespace {

// Ignores case and returns the first match, or null. The result points into the given vector, so
// the caller has to keep that vector alive while using it.
const RoFieldRef* findField(const std::vector<RoFieldRef>& fields, const QString& name)
{
    for (const auto& f : fields) {
        if (name.compare(QLatin1StringView(f.name), Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

// The kind of the target decides how both pointers are cast, so the two refs must be of the same
// kind. assign ensures this by pairing fields of equal class only.
void copyField(const RoFieldRef& to, const RoFieldRef& from)
{
    switch (to.kind) {
    case RoFieldKind::Integer:
        *static_cast<qint32*>(to.ptr) = *static_cast<const qint32*>(from.ptr);
        break;
    case RoFieldKind::Int64:
        *static_cast<qint64*>(to.ptr) = *static_cast<const qint64*>(from.ptr);
        break;
    // A date-time is stored as a plain double, so both kinds share one copy; they differ only in
    // their tag on the wire.
    case RoFieldKind::Double:
    case RoFieldKind::DateTime:
        *static_cast<double*>(to.ptr) = *static_cast<const double*>(from.ptr);
        break;
    case RoFieldKind::Boolean:
        *static_cast<bool*>(to.ptr) = *static_cast<const bool*>(from.ptr);
        break;
    case RoFieldKind::String:
        *static_cast<QString*>(to.ptr) = *static_cast<const QString*>(from.ptr);
        break;
    case RoFieldKind::Binary:
        *static_cast<QByteArray*>(to.ptr) = *static_cast<const QByteArray*>(from.ptr);
        break;
    case RoFieldKind::Object: {
        auto* target = static_cast<RoOwnedBase*>(to.ptr);
        // peekObject looks at the source without creating anything, so an absent sub-object stays
        // absent and clears the target's. A present one is copied into the target's own object,
        // and the two records do not share it.
        const auto* source = static_cast<const RoOwnedBase*>(from.ptr)->peekObject();
        if (source)
            target->ensureObject()->assign(*source);
        else
            target->resetObject();
        break;
    }
    }
}

} // namespace

// Does nothing, and reports nothing, when the source is this object or has another class name.
void RoComplexType::assign(const RoObject& source)
{
    if (&source == this || source.className() != className())
        return;
    const auto* other = dynamic_cast<const RoComplexType*>(&source);
    if (!other)
        return;
    const auto to = declaredFields();
    const auto from = other->declaredFields();
    // Fields are paired by position, which works because objects of one class list their fields in
    // the same order. The double bound stops at the shorter list.
    for (std::size_t i = 0; i < to.size() && i < from.size(); ++i)
        copyField(to[i], from[i]);
}

// An unknown name and an object field both give an invalid QVariant. A date-time comes back as its
// raw double.
QVariant RoComplexType::fieldValue(const QString& name) const
{
    const auto fields = declaredFields();
    const RoFieldRef* f = findField(fields, name);
    if (!f)
        return {};
    switch (f->kind) {
    case RoFieldKind::Integer:
        return *static_cast<const qint32*>(f->ptr);
    case RoFieldKind::Int64:
        return *static_cast<const qint64*>(f->ptr);
    case RoFieldKind::Double:
    case RoFieldKind::DateTime:
        return *static_cast<const double*>(f->ptr);
    case RoFieldKind::Boolean:
        return *static_cast<const bool*>(f->ptr);
    case RoFieldKind::String:
        return *static_cast<const QString*>(f->ptr);
    case RoFieldKind::Binary:
        return *static_cast<const QByteArray*>(f->ptr);
    case RoFieldKind::Object:
        return {};
    }
    return {};
}

// True means that a field was found and written, not that the value converted well: the text "12"
// stores 12 in an integer field, while "abc" stores 0, and both return true. Unknown names and
// object fields return false and change nothing.
bool RoComplexType::setFieldValue(const QString& name, const QVariant& value)
{
    const auto fields = declaredFields();
    const RoFieldRef* f = findField(fields, name);
    if (!f)
        return false;
    switch (f->kind) {
    case RoFieldKind::Integer:
        *static_cast<qint32*>(f->ptr) = value.toInt();
        return true;
    case RoFieldKind::Int64:
        *static_cast<qint64*>(f->ptr) = value.toLongLong();
        return true;
    case RoFieldKind::Double:
    case RoFieldKind::DateTime:
        *static_cast<double*>(f->ptr) = value.toDouble();
        return true;
    case RoFieldKind::Boolean:
        *static_cast<bool*>(f->ptr) = value.toBool();
        return true;
    case RoFieldKind::String:
        *static_cast<QString*>(f->ptr) = value.toString();
        return true;
    case RoFieldKind::Binary:
        *static_cast<QByteArray*>(f->ptr) = value.toByteArray();
        return true;
    case RoFieldKind::Object:
        return false;
    }
    return false;
}

void RoComplexType::WriteComplex(RoWriter& writer) const
{
    // Either order can be read back by ReadComplex, since it finds fields by name.
    const auto fields = writer.strictOrder() ? declaredFields() : wireFields();
    // The field count takes 16 bits on the wire, which limits a record to 65535 fields.
    writer.writeU16(static_cast<quint16>(fields.size()));
    for (const auto& f : fields) {
        writer.writeName(QByteArray(f.name));
        switch (f.kind) {
        case RoFieldKind::Integer:
            writer.writeInteger(*static_cast<const qint32*>(f.ptr));
            break;
        case RoFieldKind::Int64:
            writer.writeInt64(*static_cast<const qint64*>(f.ptr));
            break;
        case RoFieldKind::Double:
            writer.writeDouble(*static_cast<const double*>(f.ptr));
            break;
        case RoFieldKind::DateTime:
            writer.writeDateTime(*static_cast<const double*>(f.ptr));
            break;
        case RoFieldKind::Boolean:
            writer.writeBoolean(*static_cast<const bool*>(f.ptr));
            break;
        case RoFieldKind::String:
            writer.writeString(*static_cast<const QString*>(f.ptr));
            break;
        case RoFieldKind::Binary:
            writer.writeBinary(*static_cast<const QByteArray*>(f.ptr));
            break;
        case RoFieldKind::Object: {
            // Owned sub-objects are never absent on the wire: one not yet read travels empty.
            auto* owned = static_cast<RoOwnedBase*>(f.ptr);
            // This may create the sub-object even though the method is const, because the ref
            // holds a non-const pointer.
            writer.writeObject(owned->ensureObject());
            break;
        }
        }
    }
}

// Matches fields by exact name, case included, unlike access through findField. Order does not
// matter; a field missing from the message keeps its present value, and one that appears twice
// ends with the later value.
void RoComplexType::ReadComplex(RoReader& reader)
{
    const auto fields = declaredFields();
    const quint16 count = reader.readU16();
    for (quint16 i = 0; i < count; ++i) {
        const QByteArray name = reader.readName();
        // The tag is read before the name is looked up because skipBody needs it to step over the
        // value of an unknown field.
        const RoTag tag = reader.readTag();
        const RoFieldRef* f = nullptr;
        for (const auto& candidate : fields) {
            if (name == candidate.name) {
                f = &candidate;
                break;
            }
        }
        // A field this side does not know is skipped, so a peer may add fields.
        if (!f) {
            reader.skipBody(tag);
            continue;
        }
        switch (f->kind) {
        case RoFieldKind::Integer:
            // The tag has already been consumed, so it is passed in for checking, and the reader's
            // body functions then take only the value that follows.
            reader.expectTag(RoTag::Integer, tag);
            *static_cast<qint32*>(f->ptr) = reader.integerBody();
            break;
        case RoFieldKind::Int64:
            reader.expectTag(RoTag::Int64, tag);
            *static_cast<qint64*>(f->ptr) = reader.int64Body();
            break;
        case RoFieldKind::Double:
            reader.expectTag(RoTag::Double, tag);
            *static_cast<double*>(f->ptr) = reader.doubleBody();
            break;
        case RoFieldKind::DateTime:
            reader.expectTag(RoTag::DateTime, tag);
            *static_cast<double*>(f->ptr) = reader.doubleBody();
            break;
        case RoFieldKind::Boolean:
            reader.expectTag(RoTag::Boolean, tag);
            *static_cast<bool*>(f->ptr) = reader.booleanBody();
            break;
        case RoFieldKind::String:
            reader.expectTag(RoTag::String, tag);
            *static_cast<QString*>(f->ptr) = reader.stringBody();
            break;
        case RoFieldKind::Binary:
            reader.expectTag(RoTag::Binary, tag);
            *static_cast<QByteArray*>(f->ptr) = reader.binaryBody();
            break;
        case RoFieldKind::Object: {
            auto* owned = static_cast<RoOwnedBase*>(f->ptr);
            // The sub-object must exist before decoding because its class name tells the reader
            // what to expect. For a Null tag it is dropped again.
            RoObject* target = owned->ensureObject();
            if (tag == RoTag::Null) {
                owned->resetObject();
                break;
            }
            // Decoding goes into a temporary that is copied afterwards, so an exception while
            // reading leaves the target's fields as they were.
            auto value = reader.objectBody(tag, target->className());
            target->assign(*value);
            break;
        }
        }
    }
}

// ---- arrays

void RoArray::checkIndex(int index) const
{
    // With three elements, indexes 0 to 2 pass, while -1 and 3 throw.
    if (index < 0 || index >= count())
        throw RoException(QStringLiteral("Array index out of bounds (%1).").arg(index));
}

void RoArray::checkDelete(int index) const
{
    if (index < 0 || index >= count())
        throw RoException(QStringLiteral("Invalid index %1").arg(index));
}

void RoArray::checkCount(int count)
{
    // Zero is a valid count and empties the array.
    if (count < 0)
        throw RoException(QStringLiteral("Invalid index %1").arg(count));
}

QString StringArray::items(int index) const
{
    checkIndex(index);
    return m_items.at(index);
}

void StringArray::SetItems(int index, const QString& value)
{
    checkIndex(index);
    m_items[index] = value;
}

// Returns the index of the new element: adding to an array of two returns 2.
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

// Shrinking drops elements from the end; growing appends null strings. Going from two to four
// keeps the first two and adds two.
void StringArray::resize(int count)
{
    checkCount(count);
    if (count < m_items.size())
        m_items.resize(count);
    while (m_items.size() < count)
        m_items.append(QString());
}

// A source of another type is ignored, as in the record version.
void StringArray::assign(const RoObject& source)
{
    if (const auto* other = dynamic_cast<const StringArray*>(&source); other && other != this)
        m_items = other->m_items;
}

void StringArray::WriteComplex(RoWriter& writer) const
{
    writer.writeU32(static_cast<quint32>(m_items.size()));
    for (const QString& s : m_items)
        writer.writeString(s);
}

void StringArray::ReadComplex(RoReader& reader)
{
    // The old contents go first, so a read that fails part way leaves only the elements read so
    // far.
    m_items.clear();
    const quint32 count = reader.readU32();
    // Every element takes at least its tag byte: a count beyond the bytes left is a lie.
    if (count > static_cast<quint64>(reader.remaining()))
        reader.fail(QStringLiteral("Array count %1 exceeds the message").arg(count));
    for (quint32 i = 0; i < count; ++i) {
        reader.countItem();
        m_items.append(reader.readString());
    }
}

void RoObjectArrayBase::WriteComplex(RoWriter& writer) const
{
    const int total = count();
    writer.writeU32(static_cast<quint32>(total));
    for (int i = 0; i < total; ++i)
        writer.writeObject(elementAt(i));
}

void RoObjectArrayBase::ReadComplex(RoReader& reader)
{
    clear();
    const quint32 count = reader.readU32();
    // Checked before the loop so that a false count cannot drive it: with 10 bytes left, a count
    // of 11 fails at once.
    if (count > static_cast<quint64>(reader.remaining()))
        reader.fail(QStringLiteral("Array count %1 exceeds the message").arg(count));
    // All elements are decoded against this one class name, fetched once before the loop.
    const QByteArray elementClass = elementClassName();
    for (quint32 i = 0; i < count; ++i) {
        // Elements are never Null: an element costs at least a record header on the wire.
        const RoTag tag = reader.readTag();
        if (tag != RoTag::Record)
            reader.fail(QStringLiteral("array element with tag %1").arg(int(tag)));
        appendRead(reader.objectBody(tag, elementClass));
    }
}

// ---- registry

namespace ro {
namespace {

// One mutex guards both lists. They are vectors searched from the front, so listings keep the
// order of the entries.
struct Registry
{
    QMutex mutex;
    std::vector<std::pair<QByteArray, ObjectFactory>> classes;
    std::vector<std::pair<QByteArray, QByteArray>> proxies;
};

Registry& registry()
{
    // Built on first use, so static objects in other files can register during start-up whatever
    // the initialisation order. An object that registers in its constructor is also destroyed
    // before the registry, and can still unregister in its destructor.
    static Registry r;
    return r;
}

} // namespace

// Registering a name again replaces its factory in place, so the entry keeps its position and
// names stay unique.
void registerClass(const QByteArray& name, ObjectFactory factory)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    for (auto& entry : r.classes) {
        if (entry.first == name) {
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

// Returns null for a name that is not registered.
std::unique_ptr<RoObject> createObject(const QByteArray& name)
{
    ObjectFactory factory;
    {
        auto& r = registry();
        QMutexLocker lock(&r.mutex);
        for (const auto& entry : r.classes) {
            if (entry.first == name) {
                // The factory is copied under the lock and run after it is released. QMutex is not
                // recursive by default, so a factory that itself used the registry would otherwise
                // deadlock.
                factory = entry.second;
                break;
            }
        }
    }
    return factory ? factory() : nullptr;
}

// Returns a copy taken under the lock; later registrations do not show in it.
QList<QByteArray> registeredClasses()
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    QList<QByteArray> names;
    for (const auto& entry : r.classes)
        names << entry.first;
    return names;
}

// An interface id has at most one entry. Registering it again removes the old entry and appends
// the new one, which moves it to the end of the list.
void registerProxyClass(const QByteArray& interfaceId, const QByteArray& proxyClassName)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    std::erase_if(r.proxies, [&](const auto& entry) { return entry.first == interfaceId; });
    r.proxies.emplace_back(interfaceId, proxyClassName);
}

// An id that is not registered is ignored.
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

// Returns an empty array when the id is not registered.
QByteArray proxyClassName(const QByteArray& interfaceId)
{
    auto& r = registry();
    QMutexLocker lock(&r.mutex);
    for (const auto& entry : r.proxies) {
        if (entry.first == interfaceId)
            return entry.second;
    }
    return {};
}

} // namespace ro
