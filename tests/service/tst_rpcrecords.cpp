// The contract's records and arrays: wire order, owned sub-objects, deep copies, array operations and the
// class registry.

#include "FakeServices.h"
#include "Message.h"

#include <QTest>

using namespace MainContract;

namespace {

// Field names of a record in the order its bytes carry them.
QStringList namesOnWire(const rpc::Record& record)
{
    // Serialises the record and walks the result by hand. The reads must follow the wire layout
    // exactly: object tag, class name, a 16-bit field count, then one name and one tagged value
    // per field.
    QByteArray body;
    rpc::Writer writer(body);
    writer.writeObject(&record);
    rpc::Reader reader(body.constData(), body.size());
    reader.readTag();
    reader.readName();
    QStringList names;
    const quint16 count = reader.readU16();
    for (quint16 i = 0; i < count; ++i) {
        names << QString::fromLatin1(reader.readName());
        // The tag is consumed first and tells skipBody which kind of value follows. Skipping the
        // value leaves the reader on the next field name; a nested object is passed over whole, so
        // only the record's own fields are listed.
        reader.skipBody(reader.readTag());
    }
    return names;
}

// Writes the object and reads it back as the same class. Leftover bytes give null, so a reader
// that stops too early shows up as a missing copy and not as a plausible one.
template<class T>
std::unique_ptr<T> roundTrip(const T& source)
{
    QByteArray body;
    rpc::Writer writer(body);
    writer.writeObject(&source);
    rpc::Reader reader(body.constData(), body.size());
    auto copy = reader.readObject<T>();
    if (!reader.atEnd())
        return nullptr;
    return copy;
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data supplies rows for the slot of the same
// name without that ending, which then runs once per row and picks up the columns by name with
// QFETCH.
class TestRpcRecords : public QObject
{
    Q_OBJECT

private slots:
    void wireOrder_data();
    void wireOrder();
    void fieldCounts_data();
    void fieldCounts();
    void everyRecordRoundTrips_data();
    void everyRecordRoundTrips();
    void betContentsNeverNull();
    void deepAssignOfNicknames();
    void assignIgnoresOtherClasses();
    void loginVoCarriesItsSignInfo();
    void arrayOperations();
    void arrayIndexErrors_data();
    void arrayIndexErrors();
    void objectArrayOwnsElements();
    void registryOrder();
    void byNameAccess();
};

// The expected lists are in alphabetical order, and an owned sub-object such as BetContents takes
// its place among the plain fields. The whole list is compared, so a field added, dropped or
// renamed in one of these records needs its row changed too.
void TestRpcRecords::wireOrder_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("CommandResult") << "CommandResult"
                                   << QStringList {QStringLiteral("ErrorCode"), QStringLiteral("Result"),
                                                   QStringLiteral("StrTag")};
    QTest::newRow("LoginInfo") << "LoginInfo"
                               << QStringList {QStringLiteral("aCertData"), QStringLiteral("aCertId"),
                                               QStringLiteral("aPassword"), QStringLiteral("aUserName")};
    QTest::newRow("BetSchemeInfo") << "BetSchemeInfo"
                                   << QStringList {
                                          QStringLiteral("BetContents"), QStringLiteral("BetSchemeForm"),
                                          QStringLiteral("GameNoList"),  QStringLiteral("Money"),
                                          QStringLiteral("Multiple"),    QStringLiteral("OriginalOrderId"),
                                          QStringLiteral("PassMode"),    QStringLiteral("PreEndMinutesByTicket"),
                                          QStringLiteral("TicketCount"), QStringLiteral("UploadFilename")};
}

void TestRpcRecords::wireOrder()
{
    QFETCH(QString, record);
    QFETCH(QStringList, expected);
    auto object = rpc::createObject(record.toLatin1());
    QVERIFY(object);
    QCOMPARE(namesOnWire(dynamic_cast<rpc::Record&>(*object)), expected);
}

// For larger records a row gives the total number of fields and one pair that must be neighbours
// on the wire, in place of the full list.
void TestRpcRecords::fieldCounts_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("LoginVO") << "LoginVO" << 28 << "LoginedID"
                             << "LoginId";
    // The same check one letter later: e sorts before q when case is ignored, but a capital Q has
    // a lower code than a small e.
    QTest::newRow("OrderTogether BuyedShare") << "OrderTogether" << 33 << "BuyedShare"
                                              << "BuyQuomodo";
    // Pins the direction of case folding. The underscore has code 95, between C (67) and c (99),
    // so TogetherCount comes first only if letters are compared as capitals; folding to small
    // letters would swap the two.
    QTest::newRow("OrderTogether together_multiple") << "OrderTogether" << 33 << "TogetherCount"
                                                     << "together_multiple";
    QTest::newRow("UserVO") << "UserVO" << 46 << "AmountFund"
                            << "Birthday";
    QTest::newRow("AccountChange") << "AccountChange" << 18 << "ACCOUNT_ID"
                                   << "ACCOUNT_TYPE";
    QTest::newRow("BetTogetherInitiateSettings") << "BetTogetherInitiateSettings" << 16 << "AllowJoinUserLoginNickName"
                                                 << "BailMoney";
    QTest::newRow("RegisterVO") << "RegisterVO" << 13 << "BUSINESS_PHONE"
                                << "CREATE_MODE";
    QTest::newRow("UserAccount") << "UserAccount" << 13 << "LATEST_OPERATOR_ID"
                                 << "MEMO";
}

void TestRpcRecords::fieldCounts()
{
    QFETCH(QString, record);
    QFETCH(int, count);
    QFETCH(QString, before);
    QFETCH(QString, after);
    auto object = rpc::createObject(record.toLatin1());
    QVERIFY(object);
    const QStringList names = namesOnWire(dynamic_cast<rpc::Record&>(*object));
    QCOMPARE(names.size(), count);
    // Needed for the next line to mean anything: for a missing name indexOf gives -1, and -1 + 1 =
    // 0 would match a second name that happens to be the first field.
    QVERIFY(names.indexOf(before) >= 0);
    QCOMPARE(names.indexOf(after), names.indexOf(before) + 1);
}

// The rows come from the registry itself, so a newly registered class is tested without an edit
// here.
void TestRpcRecords::everyRecordRoundTrips_data()
{
    QTest::addColumn<QByteArray>("className");
    for (const QByteArray& name : rpc::registeredClasses())
        QTest::newRow(name.constData()) << name;
}

void TestRpcRecords::everyRecordRoundTrips()
{
    QFETCH(QByteArray, className);
    auto source = rpc::createObject(className);
    QVERIFY(source);
    fake::fill(*source, 3);
    // A second object filled from another seed must differ from the first. Otherwise fill or diff
    // would be blind to this class and the comparisons below would prove nothing. Arrays other
    // than StringArray are exempt from this check.
    auto other = rpc::createObject(className);
    fake::fill(*other, 4);
    if (!source->isArray() || className == "StringArray")
        QVERIFY(!fake::diff(source.get(), other.get()).isEmpty());

    QByteArray body;
    rpc::Writer writer(body);
    writer.writeObject(source.get());
    rpc::Reader reader(body.constData(), body.size());
    // The class is known only by name here, so the untyped read is used. The atEnd check after it
    // shows that the reader consumed exactly what the writer produced.
    auto copy = reader.readObjectAny(className);
    QVERIFY(reader.atEnd());
    QCOMPARE(fake::diff(copy.get(), source.get()), QString());

    // Copying with assign is checked apart from the wire format: a new object must equal the
    // source without any bytes in between.
    auto assigned = rpc::createObject(className);
    assigned->assign(*source);
    QCOMPARE(fake::diff(assigned.get(), source.get()), QString());
}

// The accessor must give a usable array in each state tried here: on a new object, after reading
// back an untouched one, and after reading back one with entries. Callers can then add to it
// without a null check.
void TestRpcRecords::betContentsNeverNull()
{
    BetSchemeInfo scheme;
    QVERIFY(scheme.betContents());
    QCOMPARE(scheme.betContents()->count(), 0);

    // A scheme written without ever touching its contents carries an array of count 0.
    BetSchemeInfo untouched;
    untouched.BetSchemeForm = 5;
    auto copy = roundTrip(untouched);
    QVERIFY(copy);
    QCOMPARE(copy->BetSchemeForm, 5);
    QCOMPARE(copy->betContents()->count(), 0);

    scheme.betContents()->add(QStringLiteral("20261215001:3,1"));
    scheme.betContents()->add(QStringLiteral("20261215002:0"));
    copy = roundTrip(scheme);
    QCOMPARE(copy->betContents()->count(), 2);
    QCOMPARE(copy->betContents()->items(1), QStringLiteral("20261215002:0"));
}

void TestRpcRecords::deepAssignOfNicknames()
{
    BetTogetherInitiateSettings a;
    a.Title = QStringLiteral("合买");
    a.allowJoinUserLoginNickName()->add(QStringLiteral("甲"));
    a.allowJoinUserLoginNickName()->add(QStringLiteral("乙"));
    BetTogetherInitiateSettings b;
    // The pointer is taken before assign, so the later comparison shows that the contents were
    // copied into the existing list and the list itself was not replaced.
    rpc::StringArray* ownList = b.allowJoinUserLoginNickName();
    b.assign(a);
    QCOMPARE(b.Title, QStringLiteral("合买"));
    QCOMPARE(b.allowJoinUserLoginNickName(), ownList); // the target keeps its own sub-object
    QCOMPARE(b.allowJoinUserLoginNickName()->count(), 2);
    QVERIFY(b.allowJoinUserLoginNickName() != a.allowJoinUserLoginNickName());
    // Changing the source afterwards must not reach the target. One entry is replaced and a third
    // is added, yet the target still has its two entries with the old first one.
    a.allowJoinUserLoginNickName()->setItems(0, QStringLiteral("丙"));
    a.allowJoinUserLoginNickName()->add(QStringLiteral("丁"));
    QCOMPARE(b.allowJoinUserLoginNickName()->items(0), QStringLiteral("甲"));
    QCOMPARE(b.allowJoinUserLoginNickName()->count(), 2);
}

// Assigning from an unrelated class does nothing: it does not throw, and it does not clear the
// target first. This is checked for a record given another record and for an array given a record.
void TestRpcRecords::assignIgnoresOtherClasses()
{
    CommandResult r;
    r.StrTag = QStringLiteral("keep");
    BetWareInfo w;
    w.Rule = QStringLiteral("x");
    r.assign(w);
    QCOMPARE(r.StrTag, QStringLiteral("keep"));
    rpc::StringArray s;
    s.add(QStringLiteral("a"));
    s.assign(r);
    QCOMPARE(s.count(), 1);
}

void TestRpcRecords::loginVoCarriesItsSignInfo()
{
    LoginVO vo;
    QVERIFY(vo.caLoginObject());
    vo.caLoginObject()->CertId = QStringLiteral("容器");
    // The two names differ by little, so they get different values; if one were stored in the
    // other's place, the comparisons would show it.
    vo.LoginedID = 5;
    vo.LoginId = 6;
    auto copy = roundTrip(vo);
    QCOMPARE(copy->caLoginObject()->CertId, QStringLiteral("容器"));
    QCOMPARE(copy->LoginedID, 5);
    QCOMPARE(copy->LoginId, 6);
    LoginVO assigned;
    assigned.assign(vo);
    // Clearing the source after assign shows that the sub-object was copied and is not shared.
    vo.caLoginObject()->CertId.clear();
    QCOMPARE(assigned.caLoginObject()->CertId, QStringLiteral("容器"));
}

void TestRpcRecords::arrayOperations()
{
    rpc::StringArray a;
    QCOMPARE(a.add(QStringLiteral("x")), 0);
    QCOMPARE(a.add(QStringLiteral("y")), 1);
    // Growing from 2 to 4 adds empty strings at the end. Removing index 0 then moves "y" down to
    // 0, and shrinking to 1 keeps just that entry.
    a.resize(4);
    QCOMPARE(a.count(), 4);
    QCOMPARE(a.items(3), QString());
    a.removeAt(0);
    QCOMPARE(a.items(0), QStringLiteral("y"));
    a.resize(1);
    QCOMPARE(a.count(), 1);
    a.clear();
    QCOMPARE(a.count(), 0);
}

// The arrays under test hold two elements, so valid indexes are 0 and 1, and 2 is the first bad
// one. Reading and writing share one message, deleting has another, and the exact text is part of
// the check.
void TestRpcRecords::arrayIndexErrors_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("message");
    QTest::newRow("read past end") << "read" << 2 << "Array index out of bounds (2).";
    QTest::newRow("read negative") << "read" << -1 << "Array index out of bounds (-1).";
    QTest::newRow("write past end") << "write" << 5 << "Array index out of bounds (5).";
    QTest::newRow("delete at count") << "delete" << 2 << "Invalid index 2";
    QTest::newRow("delete beyond") << "delete" << 9 << "Invalid index 9";
}

void TestRpcRecords::arrayIndexErrors()
{
    QFETCH(QString, operation);
    QFETCH(int, index);
    QFETCH(QString, message);
    // The first pass uses the string array and the second an object array, since both must report
    // the same error with the same text.
    for (int kind = 0; kind < 2; ++kind) {
        rpc::StringArray strings;
        strings.resize(2);
        OrderHistoryArray orders;
        orders.resize(2);
        try {
            if (operation == QLatin1String("read"))
                kind == 0 ? void(strings.items(index)) : void(orders.items(index));
            else if (operation == QLatin1String("write"))
                kind == 0 ? strings.setItems(index, QString()) : orders.setItems(index, nullptr);
            else
                kind == 0 ? strings.removeAt(index) : orders.removeAt(index);
            QFAIL("no exception");
        } catch (const rpc::Exception& e) {
            QCOMPARE(e.message(), message);
        }
        // A refused operation must leave the array as it was, still with two elements.
        QCOMPARE(kind == 0 ? strings.count() : orders.count(), 2);
    }
}

void TestRpcRecords::objectArrayOwnsElements()
{
    OrderTogetherArray list;
    // The list takes over the filled object, and add returns its index. addNew instead creates the
    // element inside the list and returns a plain pointer for the caller to fill.
    QCOMPARE(list.add(fake::filled<OrderTogether>(1)), 0);
    OrderTogether* added = list.addNew();
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.items(1), added);
    list.resize(4);
    // Growing an object array creates real elements, so the new last slot is not null.
    QVERIFY(list.items(3));
    list.setItems(0, fake::filled<OrderTogether>(2));
    QCOMPARE(fake::diff(list.items(0), fake::filled<OrderTogether>(2).get()), QString());
    // Removes the element that added points to, so the count goes from 4 to 3.
    list.removeAt(1);
    QCOMPARE(list.count(), 3);
    OrderTogetherArray copy;
    copy.assign(list);
    // If assign had copied pointers, this write would show through in the copy. The check relies
    // on the seed used for element 0 giving an ID other than 1.
    list.items(0)->ID = 1;
    QVERIFY(copy.items(0)->ID != 1);
}

void TestRpcRecords::registryOrder()
{
    MainContract::ensureRegistered();
    // The order of registration is fixed as well as the set: the records come first, then the
    // arrays. Adding or moving a class means changing this list too.
    const QList<QByteArray> expected {
        "CommandResult",      "BetUserInfo",        "BetWareInfo",       "BetSchemeInfo",
        "BetAutoBuySettings", "CASignInfo",         "BetVoucherInfo",    "BetTogetherInitiateSettings",
        "UserAccount",        "AccountChange",      "LoginVO",           "UserVO",
        "LoginInfo",          "OrderHistory",       "OrderTogether",     "RegisterVO",
        "StringArray",        "AccountChangeArray", "OrderHistoryArray", "OrderTogetherArray"};
    QCOMPARE(rpc::registeredClasses(), expected);
    QCOMPARE(rpc::proxyClassName(MainContract::IClientService::IID), QByteArray("TClientService_Proxy"));
}

void TestRpcRecords::byNameAccess()
{
    BetTogetherInitiateSettings s;
    // Lookup by name ignores case, both when setting and when reading; the spelling itself must
    // match the field.
    QVERIFY(s.setFieldValue(QStringLiteral("commisionpercent"), 15));
    QCOMPARE(s.CommisionPercent, 15);
    QVERIFY(s.setFieldValue(QStringLiteral("Title"), QStringLiteral("标题")));
    QCOMPARE(s.fieldValue(QStringLiteral("TITLE")).toString(), QStringLiteral("标题"));
    QVERIFY(!s.setFieldValue(QStringLiteral("NoSuchField"), 1));
    // The owned list shows up among the field names but cannot be set from text. The call returns
    // false, just as it does for an unknown name.
    QVERIFY(!s.setFieldValue(QStringLiteral("AllowJoinUserLoginNickName"), QStringLiteral("a,b")));
    QCOMPARE(s.fieldNames().size(), 16);
    // This order is not the wire order: Title is first here and the nickname list is at index 14,
    // while on the wire the list stands directly before BailMoney.
    QCOMPARE(s.fieldNames().first(), QStringLiteral("Title"));
    QCOMPARE(s.fieldNames().indexOf(QStringLiteral("AllowJoinUserLoginNickName")), 14);
}

// Runs the tests without creating an application object. The generated moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_APPLESS_MAIN(TestRpcRecords)
#include "tst_rpcrecords.moc"
