/*
 * Exercises records and record lists that are read, written, copied and searched through their
 * declared properties. The types in the anonymous namespace are the fixtures: a plain record, a
 * descendant, a record with awkward property names, and one list with an item class and one
 * without. Each test builds its own objects on the stack, so the tests share no state and can run
 * in any order. Failures are expected as KivoException.
 */
#include "Record.h"

#include <QTest>

namespace {

class SampleItem : public Record
{
    Q_GADGET
    KIVO_RECORD(SampleItem)
    Q_PROPERTY(int ID MEMBER FID)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(bool Active MEMBER m_active)
    Q_PROPERTY(double Price MEMBER m_price)
    Q_PROPERTY(qint64 Big MEMBER m_big)
    Q_PROPERTY(Colour Colour MEMBER m_colour)
public:
    enum Colour
    {
        clRed,
        clGreen,
        clBlue
    };
    Q_ENUM(Colour)

    int FID = 0;
    QString m_name;
    bool m_active = false;
    double m_price = 0;
    qint64 m_big = 0;
    Colour m_colour = clRed;
};

// Adds a member without a Q_PROPERTY, so the type has a field of its own but publishes only the
// inherited properties.
class SampleChild : public SampleItem
{
    Q_GADGET
    KIVO_RECORD(SampleChild)
public:
    QString m_trend; // unpublished, like a trend array
};

// The declaration order b, AB, A, a_ differs from the sorted order A, AB, a_, b, so a table left
// in declaration order fails the test.
class PrefixItem : public Record
{
    Q_GADGET
    KIVO_RECORD(PrefixItem)
    Q_PROPERTY(int b MEMBER Fb)
    Q_PROPERTY(int AB MEMBER FAB)
    Q_PROPERTY(int A MEMBER FA)
    Q_PROPERTY(int a_ MEMBER Fa_)
public:
    int Fb = 0, FAB = 0, FA = 0, Fa_ = 0;
};

class SampleList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(SampleList)
    Q_PROPERTY(QString Issue MEMBER m_issue)
public:
    // Setting the item class in the constructor makes every SampleList a valid copy target;
    // NoClassList leaves this out and copying into it raises.
    SampleList() { setItemClass(kivo::classRef<SampleItem>()); }
    QString m_issue;
};

class NoClassList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(NoClassList)
};

// Allocates the item on the heap and hands it to the list; no caller here deletes it.
SampleItem* addItem(RecordList& list, int id)
{
    auto* item = new SampleItem;
    item->FID = id;
    list.add(item);
    return item;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void propertyTableIsSortedWithoutCase()
    {
        PrefixItem item;
        QStringList names;
        for (int i = 0; i < item.properties().propertyCount(); ++i)
            names << item.properties().propertyName(i);
        // '_' is 0x5F (0x5F with the 0x20 bit cleared is still 0x5F), above 'B'; a prefix comes first.
        QCOMPARE(names,
                 (QStringList {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("a_"), QStringLiteral("b")}));
    }

    void valuesReadAsIdentifierText()
    {
        SampleItem item;
        item.m_active = true;
        item.m_colour = SampleItem::clBlue;
        QCOMPARE(item.value(QStringLiteral("Active")).toString(), QStringLiteral("True"));
        QCOMPARE(item.value(QStringLiteral("Colour")).toString(), QStringLiteral("clBlue"));
        // An empty name reads as empty text, whereas an unknown name such as "Nope" raises.
        QCOMPARE(item.value(QString()).toString(), QString());
        item.setValue(QStringLiteral("Active"), QStringLiteral("False"));
        QCOMPARE(item.m_active, false);
        // The lower-case "colour" reaches the property Colour, so lookup by name ignores case.
        item.setValue(QStringLiteral("colour"), QStringLiteral("clGreen"));
        QCOMPARE(item.m_colour, SampleItem::clGreen);
        item.setValue(QStringLiteral("ID"), QStringLiteral("42"));
        QCOMPARE(item.FID, 42);
        // 9000000000 is above the 32-bit limit of 2147483647, so a conversion through int would
        // lose it.
        item.setValue(QStringLiteral("Big"), QStringLiteral("9000000000"));
        QCOMPARE(item.m_big, Q_INT64_C(9000000000));
    }

    void unknownNameAndBadValueRaise()
    {
        SampleItem item;
        QVERIFY_THROWS_EXCEPTION(KivoException, item.value(QStringLiteral("Nope")));
        QVERIFY_THROWS_EXCEPTION(KivoException, item.setValue(QStringLiteral("ID"), QStringLiteral("x1")));
        QVERIFY_THROWS_EXCEPTION(KivoException, item.setValue(QStringLiteral("Colour"), QStringLiteral("clPink")));
    }

    void assignFromDescendantOnly()
    {
        SampleChild child;
        child.FID = 7;
        child.m_name = QStringLiteral("主队");
        child.m_active = true;
        child.m_price = 2.35;
        SampleItem base;
        base.assign(child);
        QCOMPARE(base.FID, 7);
        QCOMPARE(base.m_name, QStringLiteral("主队"));
        QCOMPARE(base.m_active, true);
        QCOMPARE(base.m_price, 2.35);

        // FID keeps its default 0; had the copy taken place it would be 7.
        SampleChild other;
        other.assign(base); // base is not a SampleChild: nothing happens
        QCOMPARE(other.FID, 0);
    }

    void indexOfValues()
    {
        SampleList list;
        QCOMPARE(list.indexOfValues({QStringLiteral("ID")}, {5}, 0), -1);
        addItem(list, 3);
        addItem(list, 5);
        addItem(list, 5);
        // The list holds 3, 5, 5. Searching from 0 finds index 1, the start index itself counts,
        // so 2 gives 2, and a start equal to the count gives -1 instead of raising.
        QCOMPARE(list.indexOfValues({QStringLiteral("ID")}, {5}, 0), 1);
        QCOMPARE(list.indexOfValues({QStringLiteral("ID")}, {5}, 2), 2);
        QCOMPARE(list.indexOfValues({QStringLiteral("ID")}, {5}, 3), -1);
        // The text "5" matches the integer 5.
        QCOMPARE(list.indexOfValues({QStringLiteral("ID")}, {QStringLiteral("5")}, 0), 1);
    }

    void copyListAppendsAndCopiesListData()
    {
        SampleList source;
        source.m_issue = QStringLiteral("26123");
        addItem(source, 1);
        addItem(source, 2);
        SampleList dest;
        addItem(dest, 9);
        // With the last argument false the items are appended: 1 + 2 = 3, and index 2 is the
        // second source item. With true the old items go first, leaving 2 rather than 5.
        copyRecordList(source, dest, true, false);
        QCOMPARE(dest.count(), 3);
        QCOMPARE(dest.itemAs<SampleItem>(2)->FID, 2);
        QCOMPARE(dest.m_issue, QStringLiteral("26123"));
        copyRecordList(source, dest, true, true);
        QCOMPARE(dest.count(), 2);
    }

    void listWithoutItemClass()
    {
        NoClassList list;
        SampleList source;
        addItem(source, 1);
        // A try block is used because the message is checked too; QFAIL is reached only if the
        // copy returns normally.
        try {
            copyRecordList(source, list, true, true);
            QFAIL("expected an exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("ItemClass Is Null!"));
        }
    }

    void listIndexErrors()
    {
        SampleList list;
        QVERIFY_THROWS_EXCEPTION(KivoException, list.getItem(0));
        addItem(list, 1);
        list.removeAt(0);
        QCOMPARE(list.count(), 0);
    }
};

QTEST_APPLESS_MAIN(TestRecords)
#include "tst_records.moc"
