/*
 * Tests records that publish properties by name, and lists of such records. Values go in and out
 * of a record through its property table, typed or as text; Assign copies one record to another,
 * IndexOfValues searches a list by property name and CopyComplexList copies a whole list. The
 * sample classes supply the property kinds and class relations these calls depend on. A list needs
 * its item class set before items can be copied into it.
 */
#include "ovClasses.h"

#include <QTest>

namespace {

// One property for each kind of value the tests convert: integer, text, boolean, floating point,
// 64-bit integer and enumeration.
class TSampleItem : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TSampleItem)
    Q_PROPERTY(int ID MEMBER FID)
    Q_PROPERTY(QString Name MEMBER FName)
    Q_PROPERTY(bool Active MEMBER FActive)
    Q_PROPERTY(double Price MEMBER FPrice)
    Q_PROPERTY(qint64 Big MEMBER FBig)
    Q_PROPERTY(Colour Colour MEMBER FColour)
public:
    enum Colour
    {
        clRed,
        clGreen,
        clBlue
    };
    // Registers the value names with Qt's meta-object system, which text such as clBlue needs to
    // be turned into a value and back.
    Q_ENUM(Colour)

    int FID = 0;
    QString FName;
    bool FActive = false;
    double FPrice = 0;
    qint64 FBig = 0;
    Colour FColour = clRed;
};

class TSampleChild : public TSampleItem
{
    Q_GADGET
    KIVO_COMPLEX(TSampleChild)
public:
    QString FTrend; // unpublished, like a trend array
};

// Declared in the order b, AB, A, a_, so the sorted result can't come from declaration order.
class TPrefixItem : public TovComplexType
{
    Q_GADGET
    KIVO_COMPLEX(TPrefixItem)
    Q_PROPERTY(int b MEMBER Fb)
    Q_PROPERTY(int AB MEMBER FAB)
    Q_PROPERTY(int A MEMBER FA)
    Q_PROPERTY(int a_ MEMBER Fa_)
public:
    int Fb = 0, FAB = 0, FA = 0, Fa_ = 0;
};

class TSampleList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TSampleList)
    Q_PROPERTY(QString Issue MEMBER FIssue)
public:
    // Copying into this list relies on the item class; TNoClassList leaves it out to provoke the
    // error.
    TSampleList() { setItemClass(kivo::classRef<TSampleItem>()); }
    QString FIssue;
};

class TNoClassList : public TovComplexTypeList
{
    Q_GADGET
    KIVO_COMPLEX(TNoClassList)
};

TSampleItem* addItem(TovComplexTypeList& list, int id)
{
    auto* item = new TSampleItem;
    item->FID = id;
    list.Add(item);
    return item;
}

} // namespace

class TestComplexTypes : public QObject
{
    Q_OBJECT
private slots:
    void propertyTableIsSortedWithoutCase()
    {
        TPrefixItem item;
        QStringList names;
        for (int i = 0; i < item.ObjectRTTI().PropCount(); ++i)
            names << item.ObjectRTTI().PropName(i);
        // '_' is 0x5F (0x5F with the 0x20 bit cleared is still 0x5F), above 'B'; a prefix comes first.
        QCOMPARE(names,
                 (QStringList {QStringLiteral("A"), QStringLiteral("AB"), QStringLiteral("a_"), QStringLiteral("b")}));
    }

    void valuesReadAsIdentifierText()
    {
        TSampleItem item;
        item.FActive = true;
        item.FColour = TSampleItem::clBlue;
        QCOMPARE(item.value(QStringLiteral("Active")).toString(), QStringLiteral("True"));
        QCOMPARE(item.value(QStringLiteral("Colour")).toString(), QStringLiteral("clBlue"));
        // An empty name yields an empty value, while an unknown name raises, as the next test
        // checks.
        QCOMPARE(item.value(QString()).toString(), QString());
        item.setValue(QStringLiteral("Active"), QStringLiteral("False"));
        QCOMPARE(item.FActive, false);
        item.setValue(QStringLiteral("colour"), QStringLiteral("clGreen"));
        QCOMPARE(item.FColour, TSampleItem::clGreen);
        item.setValue(QStringLiteral("ID"), QStringLiteral("42"));
        QCOMPARE(item.FID, 42);
        // Nine billion exceeds 32 bits, so a detour through int would lose the value.
        item.setValue(QStringLiteral("Big"), QStringLiteral("9000000000"));
        QCOMPARE(item.FBig, Q_INT64_C(9000000000));
    }

    void unknownNameAndBadValueRaise()
    {
        TSampleItem item;
        QVERIFY_THROWS_EXCEPTION(KivoException, item.value(QStringLiteral("Nope")));
        QVERIFY_THROWS_EXCEPTION(KivoException, item.setValue(QStringLiteral("ID"), QStringLiteral("x1")));
        QVERIFY_THROWS_EXCEPTION(KivoException, item.setValue(QStringLiteral("Colour"), QStringLiteral("clPink")));
    }

    void assignFromDescendantOnly()
    {
        TSampleChild child;
        child.FID = 7;
        child.FName = QStringLiteral("主队");
        child.FActive = true;
        child.FPrice = 2.35;
        TSampleItem base;
        // TSampleChild derives from TSampleItem, so it has all that base needs. The reverse below
        // copies nothing and raises nothing: FID stays 0 although base holds 7.
        base.Assign(child);
        QCOMPARE(base.FID, 7);
        QCOMPARE(base.FName, QStringLiteral("主队"));
        QCOMPARE(base.FActive, true);
        QCOMPARE(base.FPrice, 2.35);

        TSampleChild other;
        other.Assign(base); // base is not a TSampleChild: nothing happens
        QCOMPARE(other.FID, 0);
    }

    void indexOfValues()
    {
        TSampleList list;
        QCOMPARE(list.IndexOfValues({QStringLiteral("ID")}, {5}, 0), -1);
        addItem(list, 3);
        addItem(list, 5);
        addItem(list, 5);
        QCOMPARE(list.IndexOfValues({QStringLiteral("ID")}, {5}, 0), 1);
        // The list holds 3, 5, 5 and the search includes the start index: from 0 it finds 1, from
        // 2 it finds 2. A start of 3, equal to the count, gives -1 and does not raise.
        QCOMPARE(list.IndexOfValues({QStringLiteral("ID")}, {5}, 2), 2);
        QCOMPARE(list.IndexOfValues({QStringLiteral("ID")}, {5}, 3), -1);
        QCOMPARE(list.IndexOfValues({QStringLiteral("ID")}, {QStringLiteral("5")}, 0), 1);
    }

    void copyListAppendsAndCopiesListData()
    {
        TSampleList source;
        source.FIssue = QStringLiteral("26123");
        addItem(source, 1);
        addItem(source, 2);
        TSampleList dest;
        addItem(dest, 9);
        // The last argument decides whether the destination is emptied first. False keeps the item
        // already there, 1 + 2 = 3; true in the second call leaves only the 2 copied ones.
        CopyComplexList(source, dest, true, false);
        QCOMPARE(dest.Count(), 3);
        QCOMPARE(dest.itemAs<TSampleItem>(2)->FID, 2);
        QCOMPARE(dest.FIssue, QStringLiteral("26123"));
        CopyComplexList(source, dest, true, true);
        QCOMPARE(dest.Count(), 2);
    }

    void listWithoutItemClass()
    {
        TNoClassList list;
        TSampleList source;
        addItem(source, 1);
        try {
            CopyComplexList(source, list, true, true);
            QFAIL("expected an exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("ItemClass Is Null!"));
        }
    }

    void listIndexErrors()
    {
        TSampleList list;
        QVERIFY_THROWS_EXCEPTION(KivoException, list.GetItem(0));
        addItem(list, 1);
        list.Delete(0);
        QCOMPARE(list.Count(), 0);
    }
};

QTEST_APPLESS_MAIN(TestComplexTypes)
#include "tst_complextypes.moc"
