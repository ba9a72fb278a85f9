/*
 * Copies property values between objects by name, using Qt's meta-object data instead of code for
 * each class. propertyTable builds a sorted list of a class's usable properties and caches it;
 * TovObjectRTTI binds that list to one object and converts values on the way in and out.
 * TovComplexType::Assign, CopyComplexProps and CopyComplexList all rest on its GetValue and
 * SetValue. The registry maps meta-objects to factories, so a class must be registered before
 * createComplex or createList can build it. The table cache and the registry are process-wide,
 * each behind its own lock.
 */
#include "ovClasses.h"

#include <QHash>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <algorithm>
#include <cmath>

bool propNameLess(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // 'a' (0x61) and 'A' (0x41) both become 0x41. The digit '1' (0x31) becomes 0x11 and sorts
        // before the letters, while '_' (0x5F) stays as it is and sorts after them.
        const auto ca = static_cast<unsigned char>(a[i]) & 0xDFu;
        const auto cb = static_cast<unsigned char>(b[i]) & 0xDFu;
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

namespace {

// Booleans are reported as Enumeration with isBoolean set, because both travel as identifier text.
// A type not listed here becomes Unknown, and propertyTable then leaves the property out, so it is
// neither copied nor found by name.
PropKind kindOf(const QMetaProperty& p, bool& isBoolean)
{
    isBoolean = false;
    if (p.isEnumType())
        return PropKind::Enumeration;
    switch (p.metaType().id()) {
    case QMetaType::Bool:
        isBoolean = true;
        return PropKind::Enumeration;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return PropKind::Integer;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return PropKind::Int64;
    case QMetaType::Double:
    case QMetaType::Float:
        return PropKind::Float;
    case QMetaType::QString:
        return PropKind::String;
    default:
        return PropKind::Unknown;
    }
}

// A function-local static is built on first use, so the lock is ready even when a table is
// requested during the start-up of another static object.
QReadWriteLock& tableLock()
{
    static QReadWriteLock lock;
    return lock;
}

QString typeNameOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
        return QStringLiteral("String");
    case QMetaType::Bool:
        return QStringLiteral("Boolean");
    case QMetaType::Double:
        return QStringLiteral("Double");
    case QMetaType::LongLong:
        return QStringLiteral("Int64");
    case QMetaType::Int:
        return QStringLiteral("Integer");
    default:
        return v.isValid() ? QString::fromLatin1(v.typeName()) : QStringLiteral("Empty");
    }
}

[[noreturn]] void conversionError(const QVariant& v, const QString& target)
{
    throw KivoConvertError(
        QStringLiteral("Could not convert variant of type (%1) into type (%2)").arg(typeNameOf(v), target));
}

// Serves the Integer, Int64 and numeric enumeration paths of SetValue. The target text only names
// the wanted type in the error message.
qint64 toInt64(const QVariant& v, const QString& target)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // True counts as -1, so a bool written to an integer property stores -1. Boolean
        // properties don't come through here with a bool; SetValue turns that into 1 itself.
        return v.toBool() ? -1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The bound lies just under the largest 64-bit value (about 9.223e18), which keeps the
        // cast below within range. NaN and infinities are refused too.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            conversionError(v, target);
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return static_cast<qint64>(std::nearbyint(d));
    }
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        qint64 n = 0;
        // A leading $ marks hexadecimal, so "$1F" gives 31. Empty text, or text such as "12.5",
        // fails the conversion and raises an error.
        if (s.startsWith(u'$'))
            n = s.mid(1).toLongLong(&ok, 16);
        else
            n = s.toLongLong(&ok, 10);
        if (!ok)
            conversionError(v, target);
        return n;
    }
    default: {
        bool ok = false;
        const qint64 n = v.toLongLong(&ok);
        if (!ok)
            conversionError(v, target);
        return n;
    }
    }
}

// Text is trimmed and must be a number as a whole, with a point as the decimal sign whatever the
// system locale. True becomes -1.0, in line with toInt64.
double toDouble(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            conversionError(v, QStringLiteral("Double"));
        return d;
    }
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? -1.0 : 0.0;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        conversionError(v, QStringLiteral("Double"));
    return d;
}

// Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as "0.3".
// IndexOfValues relies on this when it compares floats as text.
QString floatText(double d)
{
    return QString::number(d, 'g', 15);
}

// Gives the text stored in String properties and the text IndexOfValues compares, so a change here
// alters both what is written and what is found.
QString toText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float:
        return floatText(v.toDouble());
    default:
        return v.toString();
    }
}

// One lock guards all three maps. Record and list classes share byName, so a class registered
// later under the same name replaces the earlier entry there.
struct ClassRegistry
{
    QMutex lock;
    QHash<const QMetaObject*, kivo::ComplexFactory> records;
    QHash<const QMetaObject*, kivo::ListFactory> lists;
    QHash<QByteArray, const QMetaObject*> byName;
};

ClassRegistry& registry()
{
    static ClassRegistry r;
    return r;
}

} // namespace

// Looks under the read lock first, so threads asking for a table that is already built don't block
// each other.
const std::vector<PropInfo>& propertyTable(const QMetaObject* meta)
{
    static QHash<const QMetaObject*, std::vector<PropInfo>> cache;
    {
        QReadLocker locker(&tableLock());
        auto it = cache.constFind(meta);
        if (it != cache.constEnd())
            return *it;
    }
    QWriteLocker locker(&tableLock());
    // Another thread may have built the table between the release of the read lock and the grant
    // of the write lock, so the cache is checked again.
    auto it = cache.find(meta);
    if (it != cache.end())
        return *it;
    std::vector<PropInfo> table;
    // The count includes inherited properties, base class first, so a table also covers what the
    // ancestors publish.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        PropInfo info;
        info.name = QByteArray(p.name());
        info.kind = kindOf(p, info.isBoolean);
        info.property = p;
        if (info.kind != PropKind::Unknown)
            table.push_back(std::move(info));
    }
    // The stable sort keeps names that compare equal in declaration order.
    std::stable_sort(table.begin(), table.end(),
                     [](const PropInfo& a, const PropInfo& b) { return propNameLess(a.name, b.name); });
    return *cache.insert(meta, std::move(table));
}

namespace kivo {

void registerComplexClass(TovComplexTypeClass cls, ComplexFactory factory)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.records.insert(cls, std::move(factory));
    r.byName.insert(QByteArray(cls->className()), cls);
}

void registerListClass(TovComplexTypeListClass cls, ListFactory factory)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.lists.insert(cls, std::move(factory));
    r.byName.insert(QByteArray(cls->className()), cls);
}

// A null class and an unregistered class raise different errors. The caller owns the new record.
std::unique_ptr<TovComplexType> createComplex(TovComplexTypeClass cls)
{
    if (cls == nullptr)
        throw KivoException(QStringLiteral("ItemClass Is Null!"));
    ComplexFactory factory;
    {
        auto& r = registry();
        QMutexLocker locker(&r.lock);
        // The factory is copied out and run after the lock is released. The mutex is not
        // recursive, so a constructor that registers or creates another class would otherwise
        // deadlock.
        factory = r.records.value(cls);
    }
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(cls->className())),
                            QStringLiteral("EClassNotFound"));
    return std::unique_ptr<TovComplexType>(factory());
}

// Works as createComplex does, but looks only in the list factories; a record class passed here
// counts as not found.
std::unique_ptr<TovComplexTypeList> createList(TovComplexTypeListClass cls)
{
    ListFactory factory;
    {
        auto& r = registry();
        QMutexLocker locker(&r.lock);
        factory = r.lists.value(cls);
    }
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(cls->className())),
                            QStringLiteral("EClassNotFound"));
    return std::unique_ptr<TovComplexTypeList>(factory());
}

// Finds only classes registered so far, by exact, case-sensitive name; any other name gives
// nullptr.
TovComplexTypeClass findComplexClass(const QByteArray& className)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    return r.byName.value(className, nullptr);
}

// Walks up the superclass chain starting at cls itself, so a class counts as inheriting from
// itself. A null cls gives false.
bool inheritsClass(const QMetaObject* cls, const QMetaObject* base)
{
    for (const QMetaObject* m = cls; m != nullptr; m = m->superClass()) {
        if (m == base)
            return true;
    }
    return false;
}

} // namespace kivo

// ---------------------------------------------------------------------------------------------------------

TovObjectRTTI::TovObjectRTTI(void* instance, const QMetaObject* meta)
    : m_instance(instance)
    , m_meta(meta)
{ }

const std::vector<PropInfo>& TovObjectRTTI::table() const
{
    return propertyTable(m_meta);
}

int TovObjectRTTI::PropCount()
{
    // -1 means not counted yet. A class without usable properties has a count of 0, which is kept
    // like any other.
    if (m_count < 0)
        m_count = static_cast<int>(table().size());
    return m_count;
}

void TovObjectRTTI::PropName(int index, QString& name)
{
    if (index >= 0 && index < PropCount())
        name = QString::fromLatin1(table()[static_cast<size_t>(index)].name);
}

// An index outside the table gives an empty name, which GetValue answers with empty text and
// SetValue ignores.
QString TovObjectRTTI::PropName(int index)
{
    QString name;
    PropName(index, name);
    return name;
}

// Scans the table from the start, ignoring case, and raises EPropertyError when nothing matches,
// so callers never have to test for a missing property.
const PropInfo& TovObjectRTTI::find(const QString& name) const
{
    const QByteArray key = name.toLatin1();
    for (const PropInfo& p : table()) {
        if (p.name.compare(key, Qt::CaseInsensitive) == 0)
            return p;
    }
    throw KivoException(QStringLiteral("Property %1 does not exist").arg(name), QStringLiteral("EPropertyError"));
}

void TovObjectRTTI::GetValue(const QString& name, QVariant& value) const
{
    value = GetValue(name);
}

// Narrows each value to one type per kind, so a short property comes back as an int. Copies
// between properties of different widths therefore go through the same few types.
QVariant TovObjectRTTI::GetValue(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    const PropInfo& p = find(name);
    const QVariant raw = p.property.readOnGadget(m_instance);
    switch (p.kind) {
    case PropKind::Integer:
        return raw.toInt();
    case PropKind::Int64:
        return raw.toLongLong();
    case PropKind::Float:
        return raw.toDouble();
    case PropKind::String:
        return raw.toString();
    case PropKind::Enumeration:
        if (p.isBoolean)
            return raw.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        // A number without a key in the enumeration gives empty text, which SetValue would refuse
        // as an invalid element.
        return QString::fromLatin1(p.property.enumerator().valueToKey(raw.toInt()));
    case PropKind::Unknown:
        break;
    }
    return raw;
}

// Differs from GetValue only for enumerations and booleans, which come back as ints; True is 1
// here, not -1.
QVariant TovObjectRTTI::GetOrdinalValue(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    const PropInfo& p = find(name);
    if (p.kind != PropKind::Enumeration)
        return GetValue(name);
    const QVariant raw = p.property.readOnGadget(m_instance);
    return p.isBoolean ? (raw.toBool() ? 1 : 0) : raw.toInt();
}

// Converts the value to the property's own type before writing. Every failure raises an exception,
// and the property is written only in the last step, so a failed conversion leaves it unchanged.
void TovObjectRTTI::SetValue(const QString& name, const QVariant& value)
{
    if (name.isEmpty())
        return;
    const PropInfo& p = find(name);
    QVariant out;
    switch (p.kind) {
    case PropKind::Integer: {
        const qint64 n = toInt64(value, QStringLiteral("Integer"));
        // Only the low 32 bits are kept: 4294967297 is written to an int property as 1.
        out = QVariant(static_cast<int>(n));
        out.convert(p.property.metaType());
        break;
    }
    case PropKind::Int64:
        out = QVariant(toInt64(value, QStringLiteral("Int64")));
        out.convert(p.property.metaType());
        break;
    case PropKind::Float:
        out = QVariant(toDouble(value));
        out.convert(p.property.metaType());
        break;
    case PropKind::String:
        out = QVariant(toText(value));
        break;
    case PropKind::Enumeration: {
        // The starting 0 already stands for False, so that branch below only has to set found.
        int ordinal = 0;
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            bool found = false;
            if (p.isBoolean) {
                if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
                    ordinal = 1;
                    found = true;
                } else if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
                    found = true;
                }
            } else {
                const QMetaEnum e = p.property.enumerator();
                for (int i = 0; i < e.keyCount() && !found; ++i) {
                    // Matches identifiers without regard to case; the first matching key wins.
                    if (QString::fromLatin1(e.key(i)).compare(text, Qt::CaseInsensitive) == 0) {
                        ordinal = e.value(i);
                        found = true;
                    }
                }
            }
            if (!found)
                throw KivoException(QStringLiteral("Invalid property element: %1").arg(text),
                                    QStringLiteral("EPropertyConvertError"));
        } else if (value.metaType().id() == QMetaType::Bool) {
            ordinal = value.toBool() ? 1 : 0;
        } else {
            // A number is taken as the ordinal without checking that the enumeration has a key for
            // it. For a boolean property any non-zero number means true, though the text "1" is
            // refused above.
            ordinal = static_cast<int>(toInt64(value, QStringLiteral("Integer")));
            if (p.isBoolean)
                ordinal = ordinal != 0 ? 1 : 0;
        }
        if (p.isBoolean)
            out = QVariant(ordinal != 0);
        else
            out = QVariant(p.property.metaType(), &ordinal);
        break;
    }
    case PropKind::Unknown:
        throw KivoException(QStringLiteral("Invalid property type: %1").arg(name), QStringLiteral("EPropertyError"));
    }
    // The write also fails for a property without a setter, so publishing a read-only one makes
    // every copy into that class raise this error.
    if (!p.property.writeOnGadget(m_instance, out))
        throw KivoException(QStringLiteral("Invalid property value"), QStringLiteral("EPropertyError"));
}

// ---------------------------------------------------------------------------------------------------------

TovComplexType::~TovComplexType() = default;

// Created on first use because metaObject() is virtual: a call from a base constructor would bind
// the accessor to the base class for good. The untyped pointer must also be the start of the whole
// object, so TovComplexType has to be the first base of a record class.
TovObjectRTTI& TovComplexType::ObjectRTTI()
{
    if (!m_rtti)
        m_rtti = std::make_unique<TovObjectRTTI>(static_cast<void*>(this), metaObject());
    return *m_rtti;
}

// A source of an ancestor or unrelated class is ignored without an error. Otherwise the source
// does the copying, so an override of AssignTo in its class takes effect.
void TovComplexType::Assign(const TovComplexType& source)
{
    if (kivo::inheritsClass(source.metaObject(), metaObject()))
        source.AssignTo(*this);
}

// Driven by the source's table: a name the destination lacks raises EPropertyError, and the
// properties before it stay copied. Enumerations pass as identifier text, so they are matched by
// key and not by number.
void TovComplexType::AssignTo(TovComplexType& dest) const
{
    // The accessor of a const record: reading never changes it.
    TovObjectRTTI rtti(const_cast<void*>(static_cast<const void*>(this)), metaObject());
    const int n = rtti.PropCount();
    for (int i = 0; i < n; ++i) {
        const QString name = rtti.PropName(i);
        dest.ObjectRTTI().SetValue(name, rtti.GetValue(name));
    }
}

// ---------------------------------------------------------------------------------------------------------

TovComplexTypeList::~TovComplexTypeList() = default;

void TovComplexTypeList::checkIndex(int index) const
{
    if (index < 0 || index >= Count())
        throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
}

// Takes ownership and returns the new index. A null item is accepted and keeps its slot, which is
// why readers of the list test for null.
int TovComplexTypeList::Add(std::unique_ptr<TovComplexType> item)
{
    m_items.push_back(std::move(item));
    return Count() - 1;
}

void TovComplexTypeList::Insert(int index, std::unique_ptr<TovComplexType> item)
{
    // Unlike checkIndex, this allows an index equal to Count(), which appends.
    if (index < 0 || index > Count())
        throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
    m_items.insert(m_items.begin() + index, std::move(item));
}

void TovComplexTypeList::Delete(int index)
{
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

void TovComplexTypeList::Clear()
{
    m_items.clear();
}

// The list keeps ownership; the pointer is valid until the item is deleted, replaced or cleared.
TovComplexType* TovComplexTypeList::GetItem(int index) const
{
    checkIndex(index);
    return m_items[static_cast<size_t>(index)].get();
}

void TovComplexTypeList::SetItem(int index, std::unique_ptr<TovComplexType> item)
{
    checkIndex(index);
    // The record previously in the slot is destroyed here.
    m_items[static_cast<size_t>(index)] = std::move(item);
}

TovComplexTypeClass TovComplexTypeList::ItemClass() const
{
    if (m_itemClass == nullptr)
        throw KivoException(QStringLiteral("ItemClass Is Null!"));
    return m_itemClass;
}

TovObjectRTTI& TovComplexTypeList::ObjectRTTI()
{
    if (!m_rtti)
        m_rtti = std::make_unique<TovObjectRTTI>(static_cast<void*>(this), metaObject());
    return *m_rtti;
}

// Returns the first item from startIndex on where at least one name and value pair matches, not
// all of them. With names Id and Kind and values 7 and 2, an item with Id 9 and Kind 2 is a hit.
// Surplus names or values are ignored, and -1 means no match.
int TovComplexTypeList::IndexOfValues(const QStringList& names, const QVariantList& values, int startIndex) const
{
    if (startIndex > Count() - 1)
        return -1;
    for (int i = std::max(0, startIndex); i < Count(); ++i) {
        TovComplexType* item = m_items[static_cast<size_t>(i)].get();
        if (item == nullptr)
            continue;
        for (qsizetype j = 0; j < names.size() && j < values.size(); ++j) {
            // Both sides are compared as text, so the number 7 matches "7". Enumerations and
            // booleans must be searched by ordinal: a true property reads as "1", which does not
            // equal the text "True".
            const QString have = toText(item->ObjectRTTI().GetOrdinalValue(names[j]));
            if (have == toText(values[j]))
                return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------

void CopyComplexProps(TovComplexType& source, TovComplexType& dest, bool bySource)
{
    // The driver decides which names are copied, and each of them must exist on the other side or
    // EPropertyError is raised. Drive by the side whose properties are a subset of the other's.
    TovObjectRTTI& driver = bySource ? source.ObjectRTTI() : dest.ObjectRTTI();
    const int n = driver.PropCount();
    for (int i = 0; i < n; ++i) {
        const QString name = driver.PropName(i);
        dest.ObjectRTTI().SetValue(name, source.ObjectRTTI().GetValue(name));
    }
}

// The two lists must be different objects: source.Count() is read again on each pass, and adding
// to the same list would keep raising it.
void CopyComplexList(TovComplexTypeList& source, TovComplexTypeList& dest, bool bySource, bool clearDest)
{
    if (clearDest)
        dest.Clear();
    for (int i = 0; i < source.Count(); ++i) {
        // The item class is asked for only inside the loop, so an empty source works even when the
        // destination has none. A null source item becomes a new item with its default values.
        auto item = kivo::createComplex(dest.ItemClass());
        TovComplexType* from = source.GetItem(i);
        if (from != nullptr)
            CopyComplexProps(*from, *item, bySource);
        // Added only once filled, so an error while copying leaves no half-copied item in the
        // list, though the items before it remain.
        dest.Add(std::move(item));
    }
    // List-level properties always follow the source's table, whatever bySource says, so the
    // destination list must have each of them.
    TovObjectRTTI& src = source.ObjectRTTI();
    const int n = src.PropCount();
    for (int i = 0; i < n; ++i) {
        const QString name = src.PropName(i);
        dest.ObjectRTTI().SetValue(name, src.GetValue(name));
    }
}
