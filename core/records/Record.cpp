/*
 * Gives records and lists access to their properties by name, using Qt's meta objects, and creates
 * them from their registered class. propertyTable builds one sorted table per class,
 * RecordProperties reads and writes through it with conversions, and assigning, copying and
 * searching all work on top of that. The table cache and the class registry are shared by the
 * whole process and guarded by locks; records, lists and their accessors have no lock of their
 * own. Register a class before creating it through createRecord or createRecordList.
 */
#include "Record.h"

#include <QHash>
#include <QMetaEnum>
#include <QMutexLocker>
#include <QReadWriteLock>
#include <algorithm>
#include <cmath>

// Clearing bit 0x20 makes letters compare without case, and a name that is a prefix of another
// comes first: "ab" sorts before "ABC". ListStream stores values in this order without names, so
// changing the comparison makes existing streams load into the wrong properties.
bool propNameLess(const QByteArray& a, const QByteArray& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const auto ca = static_cast<unsigned char>(a[i]) & 0xDFu;
        const auto cb = static_cast<unsigned char>(b[i]) & 0xDFu;
        if (ca != cb)
            return ca < cb;
    }
    return a.size() < b.size();
}

namespace {

// A bool is treated as an enumeration with isBoolean set, so both share the paths that work with
// names and ordinals. Enum types are tested first, because their own type ids would end up in the
// default branch.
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

// Rules shared by the integer kinds and by numeric ordinals. Text may be decimal or, after a
// dollar sign, hexadecimal, with surrounding blanks ignored: "$1F" gives 31. An invalid variant
// ends in the default branch and throws.
qint64 toInt64(const QVariant& v, const QString& target)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        // True becomes -1 in a number property. setValue handles a bool meant for an enumeration
        // or boolean property itself and stores 1 there.
        return v.toBool() ? -1 : 0;
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // The limit lies a little below 2^63 (about 9.22e18), so the cast that follows cannot
        // overflow. NaN and the infinities are refused as well.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            conversionError(v, target);
        // In the default rounding mode ties go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
        return static_cast<qint64>(std::nearbyint(d));
    }
    case QMetaType::QString: {
        const QString s = v.toString().trimmed();
        bool ok = false;
        qint64 n = 0;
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

// Text is parsed with a dot as the decimal point, whatever the system locale. Booleans follow
// toInt64, with true as -1.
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

// Fifteen significant digits hide binary noise: 0.1 + 0.2 becomes "0.3".
QString floatText(double d)
{
    return QString::number(d, 'g', 15);
}

// Used both to store a value in a text property and to compare values in indexOfValues, so a
// change here affects searching too. An invalid variant gives empty text.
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

// One mutex covers the three maps. Records and lists share byName, so registering a second class
// under the same wire name replaces the first one there.
struct ClassRegistry
{
    QMutex lock;
    QHash<const QMetaObject*, kivo::RecordFactory> records;
    QHash<const QMetaObject*, kivo::RecordListFactory> lists;
    QHash<QByteArray, const QMetaObject*> byName;
};

// A function-local static is built on first use, so a registration that runs during static
// initialisation finds it ready.
ClassRegistry& registry()
{
    static ClassRegistry r;
    return r;
}

} // namespace

// Looks the class up under the shared read lock first, so after the first call for a class threads
// can read its table at the same time. Only a miss takes the write lock and builds the table.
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
    // Another thread may have built the table between the release of the read lock and this point,
    // so the lookup is repeated.
    auto it = cache.find(meta);
    if (it != cache.end())
        return *it;
    std::vector<PropInfo> table;
    // Starting at 0, not at propertyOffset, brings in the properties inherited from base classes.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        PropInfo info;
        info.name = QByteArray(p.name());
        info.kind = kindOf(p, info.isBoolean);
        info.property = p;
        // A property of a type without a kind is left out, so it is neither streamed nor copied,
        // and asking for it by name throws.
        if (info.kind != PropKind::Unknown)
            table.push_back(std::move(info));
    }
    // The stable sort keeps names that differ only in case in declaration order, which makes the
    // table the same on each run.
    std::stable_sort(table.begin(), table.end(),
                     [](const PropInfo& a, const PropInfo& b) { return propNameLess(a.name, b.name); });
    return *cache.insert(meta, std::move(table));
}

namespace kivo {

// Registering a class again replaces its factory.
void registerRecordClass(RecordClass cls, RecordFactory factory)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.records.insert(cls, std::move(factory));
    r.byName.insert(wireName(cls), cls);
}

void registerRecordListClass(RecordListClass cls, RecordListFactory factory)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    r.lists.insert(cls, std::move(factory));
    r.byName.insert(wireName(cls), cls);
}

// Throws for a null class and for one that was not registered. The caller owns the new record.
std::unique_ptr<Record> createRecord(RecordClass cls)
{
    if (cls == nullptr)
        throw KivoException(QStringLiteral("ItemClass Is Null!"));
    // The factory is copied out under the lock and called after its release. QMutex is not
    // recursive, so a factory that itself creates or registers classes would otherwise block
    // forever.
    RecordFactory factory;
    {
        auto& r = registry();
        QMutexLocker locker(&r.lock);
        factory = r.records.value(cls);
    }
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(wireName(cls))),
                            QStringLiteral("EClassNotFound"));
    return std::unique_ptr<Record>(factory());
}

// Works like createRecord, but on the map of list factories.
std::unique_ptr<RecordList> createRecordList(RecordListClass cls)
{
    RecordListFactory factory;
    {
        auto& r = registry();
        QMutexLocker locker(&r.lock);
        factory = r.lists.value(cls);
    }
    if (!factory)
        throw KivoException(QStringLiteral("Class %1 not found").arg(QString::fromLatin1(wireName(cls))),
                            QStringLiteral("EClassNotFound"));
    return std::unique_ptr<RecordList>(factory());
}

// ListStream writes this name into the stream header and compares it on loading, so changing a
// class's wire name makes its existing streams fail to load.
QByteArray wireName(const QMetaObject* meta)
{
    // The search also covers base classes, whose entries have indexes below classInfoOffset; a
    // missing entry gives -1, which is below it too.
    const int index = meta->indexOfClassInfo("wireName");
    // Only the class's own info counts: a subclass without one goes by its own name.
    if (index >= meta->classInfoOffset())
        return QByteArray(meta->classInfo(index).value());
    return QByteArray(meta->className());
}

// Searches the map that both kinds of registration fill, so the name of a list class is found as
// well. An unknown name gives null.
RecordClass findRecordClass(const QByteArray& className)
{
    auto& r = registry();
    QMutexLocker locker(&r.lock);
    return r.byName.value(className, nullptr);
}

// A class counts as inheriting from itself. Identity is the meta object's address, not the class
// name.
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

RecordProperties::RecordProperties(void* instance, const QMetaObject* meta)
    : m_instance(instance)
    , m_meta(meta)
{ }

const std::vector<PropInfo>& RecordProperties::table() const
{
    return propertyTable(m_meta);
}

// A negative m_count means not counted yet. A class's table does not change once built, so the
// number can be kept.
int RecordProperties::propertyCount()
{
    if (m_count < 0)
        m_count = static_cast<int>(table().size());
    return m_count;
}

// An index out of range leaves name as it was. The overload below therefore returns an empty name,
// which getValue answers with empty text and setValue ignores.
void RecordProperties::propertyName(int index, QString& name)
{
    if (index >= 0 && index < propertyCount())
        name = QString::fromLatin1(table()[static_cast<size_t>(index)].name);
}

QString RecordProperties::propertyName(int index)
{
    QString name;
    propertyName(index, name);
    return name;
}

// A linear search that ignores case. Where two names differ only in case, the first in table order
// wins.
const PropInfo& RecordProperties::find(const QString& name) const
{
    const QByteArray key = name.toLatin1();
    for (const PropInfo& p : table()) {
        if (p.name.compare(key, Qt::CaseInsensitive) == 0)
            return p;
    }
    throw KivoException(QStringLiteral("Property %1 does not exist").arg(name), QStringLiteral("EPropertyError"));
}

void RecordProperties::getValue(const QString& name, QVariant& value) const
{
    value = getValue(name);
}

// Reduces the property to one variant type per kind. Enumerations come back as their key name and
// booleans as "True" or "False", which setValue accepts again.
QVariant RecordProperties::getValue(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    const PropInfo& p = find(name);
    // The instance is a bare pointer read as a gadget, so it must really point to an object of the
    // class m_meta describes.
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
        // Values travel by key name, so streams and copies do not depend on the numbers behind the
        // keys; renaming a key, however, makes setValue reject the old text.
        return QString::fromLatin1(p.property.enumerator().valueToKey(raw.toInt()));
    case PropKind::Unknown:
        break;
    }
    return raw;
}

// Like getValue, but enumerations come as their number and booleans as 1 or 0. indexOfValues
// compares these.
QVariant RecordProperties::ordinalValue(const QString& name) const
{
    if (name.isEmpty())
        return QString();
    const PropInfo& p = find(name);
    if (p.kind != PropKind::Enumeration)
        return getValue(name);
    const QVariant raw = p.property.readOnGadget(m_instance);
    return p.isBoolean ? (raw.toBool() ? 1 : 0) : raw.toInt();
}

// The value is first converted into out and written at the very end, so a failed conversion leaves
// the property unchanged.
void RecordProperties::setValue(const QString& name, const QVariant& value)
{
    if (name.isEmpty())
        return;
    const PropInfo& p = find(name);
    QVariant out;
    switch (p.kind) {
    case PropKind::Integer: {
        const qint64 n = toInt64(value, QStringLiteral("Integer"));
        out = QVariant(static_cast<int>(n));
        // Brings the variant to the property's exact type, such as short or unsigned, before it is
        // written.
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
        int ordinal = 0;
        // Text has to be a name, compared without case. A number as text, such as "1", is rejected
        // even for a boolean, while the integer 1 is accepted further down.
        if (value.metaType().id() == QMetaType::QString) {
            const QString text = value.toString().trimmed();
            bool found = false;
            if (p.isBoolean) {
                if (text.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
                    ordinal = 1;
                    found = true;
                } else if (text.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
                    // The ordinal is already 0, so only the match is noted.
                    found = true;
                }
            } else {
                const QMetaEnum e = p.property.enumerator();
                for (int i = 0; i < e.keyCount() && !found; ++i) {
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
            ordinal = static_cast<int>(toInt64(value, QStringLiteral("Integer")));
            // Any nonzero number means true, including the -1 that some sources use for it.
            if (p.isBoolean)
                ordinal = ordinal != 0 ? 1 : 0;
        }
        // The enum variant is built directly from the bytes of ordinal, so the enum's underlying
        // type must not be wider than int.
        if (p.isBoolean)
            out = QVariant(ordinal != 0);
        else
            out = QVariant(p.property.metaType(), &ordinal);
        break;
    }
    case PropKind::Unknown:
        throw KivoException(QStringLiteral("Invalid property type: %1").arg(name), QStringLiteral("EPropertyError"));
    }
    // The write fails for a property that has no setter, for example.
    if (!p.property.writeOnGadget(m_instance, out))
        throw KivoException(QStringLiteral("Invalid property value"), QStringLiteral("EPropertyError"));
}

// ---------------------------------------------------------------------------------------------------------

Record::~Record() = default;

// Created on first use, because metaObject() is virtual: called from a base constructor, it would
// tie the accessor to the base class's table for the object's whole life.
RecordProperties& Record::properties()
{
    if (!m_rtti)
        m_rtti = std::make_unique<RecordProperties>(static_cast<void*>(this), metaObject());
    return *m_rtti;
}

// Does nothing, without an error, unless the source is of this record's class or of one derived
// from it.
void Record::assign(const Record& source)
{
    if (kivo::inheritsClass(source.metaObject(), metaObject()))
        source.assignTo(*this);
}

void Record::assignTo(Record& dest) const
{
    // The accessor of a const record: reading never changes it.
    RecordProperties rtti(const_cast<void*>(static_cast<const void*>(this)), metaObject());
    // The names come from this record, so dest must have each of them; a missing one throws, and
    // the properties set before it keep their new values.
    const int n = rtti.propertyCount();
    for (int i = 0; i < n; ++i) {
        const QString name = rtti.propertyName(i);
        dest.properties().setValue(name, rtti.getValue(name));
    }
}

// ---------------------------------------------------------------------------------------------------------

RecordList::~RecordList() = default;

void RecordList::checkIndex(int index) const
{
    if (index < 0 || index >= count())
        throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
}

// Takes ownership and returns the new index. A null pointer is stored as an empty slot, which
// getItem returns as null and indexOfValues skips.
int RecordList::add(std::unique_ptr<Record> item)
{
    m_items.push_back(std::move(item));
    return count() - 1;
}

void RecordList::insert(int index, std::unique_ptr<Record> item)
{
    // An index equal to count() is allowed and appends, which is why checkIndex is not used here.
    if (index < 0 || index > count())
        throw KivoException(QStringLiteral("List index out of bounds (%1)").arg(index), QStringLiteral("EListError"));
    m_items.insert(m_items.begin() + index, std::move(item));
}

// Destroys the record, so pointers obtained from getItem for it become invalid, and later records
// move down by one.
void RecordList::removeAt(int index)
{
    checkIndex(index);
    m_items.erase(m_items.begin() + index);
}

void RecordList::clear()
{
    m_items.clear();
}

// The pointer is borrowed: the list still owns the record.
Record* RecordList::getItem(int index) const
{
    checkIndex(index);
    return m_items[static_cast<size_t>(index)].get();
}

void RecordList::setItem(int index, std::unique_ptr<Record> item)
{
    checkIndex(index);
    // The record that held this place is destroyed by the assignment.
    m_items[static_cast<size_t>(index)] = std::move(item);
}

// Throws when no class is set, so callers such as ListStreamBase need no null check of their own.
RecordClass RecordList::itemClass() const
{
    if (m_itemClass == nullptr)
        throw KivoException(QStringLiteral("ItemClass Is Null!"));
    return m_itemClass;
}

RecordProperties& RecordList::properties()
{
    if (!m_rtti)
        m_rtti = std::make_unique<RecordProperties>(static_cast<void*>(this), metaObject());
    return *m_rtti;
}

// Returns the first record in which at least one name and value pair matches, or -1. The pairs are
// alternatives, not joint conditions, and the extra entries of the longer list are ignored. A
// negative startIndex begins at 0.
int RecordList::indexOfValues(const QStringList& names, const QVariantList& values, int startIndex) const
{
    if (startIndex > count() - 1)
        return -1;
    for (int i = std::max(0, startIndex); i < count(); ++i) {
        Record* item = m_items[static_cast<size_t>(i)].get();
        if (item == nullptr)
            continue;
        for (qsizetype j = 0; j < names.size() && j < values.size(); ++j) {
            // Both sides are compared as text, with case. Enumerations and booleans appear here as
            // numbers, so a true boolean property is found with the value 1 and not with true,
            // which would become "True".
            const QString have = toText(item->properties().ordinalValue(names[j]));
            if (have == toText(values[j]))
                return i;
        }
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------

void copyRecordProperties(Record& source, Record& dest, bool bySource)
{
    // The driver's names decide what is copied, and the other record must have them all. With Id
    // and Name in source but only Id in dest, bySource = true throws at Name, while false copies
    // just Id.
    RecordProperties& driver = bySource ? source.properties() : dest.properties();
    const int n = driver.propertyCount();
    for (int i = 0; i < n; ++i) {
        const QString name = driver.propertyName(i);
        // An enumeration passes as its key name, so two different enum types can be copied as long
        // as the key exists in both.
        dest.properties().setValue(name, source.properties().getValue(name));
    }
}

// Each new record is of dest's item class, whatever the source holds. The two lists must be
// different objects: clearing dest would empty the source, and without clearing, the loop bound
// source.count() would grow with each add.
void copyRecordList(RecordList& source, RecordList& dest, bool bySource, bool clearDest)
{
    if (clearDest)
        dest.clear();
    for (int i = 0; i < source.count(); ++i) {
        auto item = kivo::createRecord(dest.itemClass());
        Record* from = source.getItem(i);
        // An empty slot in the source becomes a record with default values, so indexes stay the
        // same relative to the first one copied.
        if (from != nullptr)
            copyRecordProperties(*from, *item, bySource);
        dest.add(std::move(item));
    }
    // The list's own properties follow the source's names regardless of bySource, so dest must
    // have each of them.
    RecordProperties& src = source.properties();
    const int n = src.propertyCount();
    for (int i = 0; i < n; ++i) {
        const QString name = src.propertyName(i);
        dest.properties().setValue(name, src.getValue(name));
    }
}
