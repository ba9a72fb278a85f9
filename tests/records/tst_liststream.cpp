/*
 * Tests the binary stream format of record lists, against bytes written out by hand and by round
 * trips. A stream holds a mark, an identification that ends in the item class name, the item
 * count, a list-begin byte 01, the property values of the records, a list-end byte 00 and the
 * list's own properties. Each property value is a tag byte with its payload and carries no name,
 * so writer and reader must go through the properties in the same order. The helpers build
 * expected bytes from hex, and loadBytes feeds bytes to a reader.
 */
#include "ListStream.h"
#include "Record.h"
#include "TextCodec.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// The wireName entry is the name that goes into the stream, so the C++ class can be renamed
// without changing the format. Property names are not written, but they settle the order of the
// values, so renaming one can move it.
class StreamItem : public Record
{
    Q_GADGET
    KIVO_RECORD(StreamItem)
    Q_CLASSINFO("wireName", "TStreamItem")
    Q_PROPERTY(int ID MEMBER FID)
    Q_PROPERTY(QString Name MEMBER m_name)
    Q_PROPERTY(bool Active MEMBER m_active)
    Q_PROPERTY(double Price MEMBER m_price)
    Q_PROPERTY(qint64 Big MEMBER m_big)
    Q_PROPERTY(Colour Colour MEMBER m_colour)
    Q_PROPERTY(double When MEMBER m_when)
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
    double m_when = 0;
};

class OtherItem : public Record
{
    Q_GADGET
    KIVO_RECORD(OtherItem)
    Q_CLASSINFO("wireName", "TOtherItem")
    Q_PROPERTY(int ID MEMBER FID)
public:
    int FID = 0;
};

class StreamList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(StreamList)
    Q_PROPERTY(QString Issue MEMBER m_issue)
    Q_PROPERTY(int Total MEMBER m_total)
public:
    StreamList() { setItemClass(kivo::classRef<StreamItem>()); }
    StreamItem* item(int i) const { return itemAs<StreamItem>(i); }

    QString m_issue;
    int m_total = 0;
};

// Has no item class, so ListStream accepts it only when the caller passes one.
class BareList : public RecordList
{
    Q_GADGET
    KIVO_RECORD(BareList)
};

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// Mark, identification and count as the format lays them out.
QByteArray head(const QByteArray& itemClass, const QByteArray& count,
                const QByteArray& header = QByteArrayLiteral("TovComplexStream V1.0 By Orchidvale"))
{
    const QByteArray ident = header + '.' + itemClass;
    // 060124 is the mark: text tag 06, length 1 and the byte 24. The identification has a length
    // byte but no tag; for TStreamItem with the default header it is 35 + 1 + 11 = 47 bytes.
    return hex("060124") + char(ident.size()) + ident + count;
}

QByteArray encode(const QVariant& v)
{
    QByteArray out;
    ListStream::writeValue(out, v);
    return out;
}

StreamItem* addSample(StreamList& list)
{
    auto* item = new StreamItem;
    item->m_active = true;
    item->m_big = 5;
    item->m_colour = StreamItem::clBlue;
    item->FID = 300;
    item->m_name = QStringLiteral("曼联");
    item->m_price = 2.5;
    item->m_when = 46000.5;
    list.add(item);
    return item;
}

// The canonical record bytes of addSample, in property-table order Active, Big, Colour, ID, Name, Price, When.
QByteArray sampleRecord()
{
    // Active and Colour travel as text, True and clBlue. 300 is 0x012c, low byte first. The name
    // has tag 14 and a four-byte length of 6, three UTF-8 bytes for each of its two characters.
    // 2.5 is 1.25 * 2^1: the top mantissa byte is a0 and the exponent 16383 + 1 = 0x4000.
    return hex("060454727565") + hex("0205") + hex("0606") + QByteArray("clBlue") + hex("032c01")
        + hex("1406000000e69bbce88194")
        + hex("05"
              "000000000000"
              "00a0"
              "0040")
        + hex("05") + QByteArray(reinterpret_cast<const char*>(kivo::doubleToExtended(46000.5).data()), 10);
}

// Bit patterns are compared because QCOMPARE on doubles is approximate and can't tell -0 from 0.
quint64 bits(double d)
{
    return std::bit_cast<quint64>(d);
}

void loadBytes(RecordList& list, const QByteArray& bytes)
{
    ListStream adapter(&list);
    adapter.loadFromStream(bytes);
}

} // namespace

class TestListStream : public QObject
{
    Q_OBJECT
private slots:
    void integerTags_data()
    {
        // The narrowest signed size wins: tag 02 for one byte, 03 for two, 04 for four, 13 for
        // eight, low byte first. 128 is past the signed byte limit of 127 and so becomes 03 80 00.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0") << QVariant(0) << hex("0200");
        QTest::newRow("127") << QVariant(127) << hex("027f");
        QTest::newRow("-128") << QVariant(-128) << hex("0280");
        QTest::newRow("128") << QVariant(128) << hex("038000");
        QTest::newRow("-129") << QVariant(-129) << hex("037fff");
        QTest::newRow("32767") << QVariant(32767) << hex("03ff7f");
        QTest::newRow("-32769") << QVariant(-32769) << hex("04ff7fffff");
        QTest::newRow("40000") << QVariant(40000) << hex("04409c0000");
        QTest::newRow("int max") << QVariant(std::numeric_limits<int>::max()) << hex("04ffffff7f");
        // The type doesn't force the wide tag: a 64-bit -5 still takes one byte. 2^31 is the first
        // positive value that needs eight.
        QTest::newRow("int64 small") << QVariant(qint64(-5)) << hex("02fb");
        QTest::newRow("int64 2^31") << QVariant(Q_INT64_C(2147483648)) << hex("130000008000000000");
        QTest::newRow("int64 min") << QVariant(std::numeric_limits<qint64>::min()) << hex("130000000000000080");
        QTest::newRow("true") << QVariant(true) << hex("09");
        QTest::newRow("false") << QVariant(false) << hex("08");
        QTest::newRow("null") << QVariant() << hex("00");
    }
    void integerTags()
    {
        QFETCH(QVariant, value);
        QFETCH(QByteArray, bytes);
        QCOMPARE(encode(value).toHex(), bytes.toHex());
    }

    void textTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("prefix");
        QTest::newRow("empty") << QString() << hex("0600");
        // Tag 06 has a one-byte length, so 255 is its limit; 256 characters move to tag 0c with a
        // four-byte length, 00 01 00 00.
        QTest::newRow("255 ascii") << QString(255, u'a') << hex("06ff");
        QTest::newRow("256 ascii") << QString(256, u'a') << hex("0c00010000");
        QTest::newRow("chinese") << QStringLiteral("曼联") << hex("1406000000");
        // One character outside ASCII puts the whole text under tag 14. The length counts bytes:
        // three letters plus two bytes for the accented one make 5.
        QTest::newRow("one non-ascii") << QStringLiteral("Caf\u00e9") << hex("1405000000");
    }
    void textTags()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, prefix);
        const QByteArray out = encode(text);
        QCOMPARE(out.left(prefix.size()).toHex(), prefix.toHex());
        const QByteArray payload = kivo::isAscii(text) ? text.toLatin1() : text.toUtf8();
        QCOMPARE(out.mid(prefix.size()), payload);
    }

    void extendedRoundTrip_data()
    {
        // Extended has a 64-bit mantissa and a wider exponent range than double, so each double
        // must survive the trip bit for bit, subnormals included.
        QTest::addColumn<double>("value");
        using L = std::numeric_limits<double>;
        QTest::newRow("0") << 0.0;
        QTest::newRow("-0") << -0.0;
        QTest::newRow("1") << 1.0;
        QTest::newRow("-2.5") << -2.5;
        QTest::newRow("0.1") << 0.1;
        QTest::newRow("day count") << 46000.5;
        QTest::newRow("third") << 1.0 / 3.0;
        QTest::newRow("max") << L::max();
        QTest::newRow("lowest") << L::lowest();
        QTest::newRow("min normal") << L::min();
        QTest::newRow("denorm min") << L::denorm_min();
        QTest::newRow("-denorm min") << -L::denorm_min();
        QTest::newRow("largest subnormal") << std::bit_cast<double>(Q_UINT64_C(0x000FFFFFFFFFFFFF));
        QTest::newRow("mid subnormal") << std::bit_cast<double>(Q_UINT64_C(0x0000000123456789));
        QTest::newRow("inf") << L::infinity();
        QTest::newRow("-inf") << -L::infinity();
        QTest::newRow("quiet nan") << L::quiet_NaN();
        // A negative NaN with the quiet bit clear. A conversion by floating-point instructions may
        // set that bit; here the pattern must come back unchanged.
        QTest::newRow("nan payload") << std::bit_cast<double>(Q_UINT64_C(0xFFF4000000000123));
    }
    void extendedRoundTrip()
    {
        QFETCH(double, value);
        QCOMPARE(bits(kivo::extendedToDouble(kivo::doubleToExtended(value))), bits(value));
        // Through a whole stream value too.
        const QByteArray out = encode(value);
        QCOMPARE(out.size(), 11);
        QCOMPARE(quint8(out[0]), quint8(5));
    }

    void extendedLayout_data()
    {
        QTest::addColumn<double>("value");
        // Eight mantissa bytes, with an explicit leading 1 unless the value is zero, then two
        // bytes of sign and exponent, biased by 16383 and low byte first. For -2.5 the exponent
        // 0x4000 with the sign bit gives c000, stored as 00c0.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("1") << 1.0 << hex("0000000000000080ff3f");
        QTest::newRow("-2.5") << -2.5 << hex("00000000000000a000c0");
        QTest::newRow("-0") << -0.0 << hex("00000000000000000080");
        QTest::newRow("inf") << std::numeric_limits<double>::infinity() << hex("0000000000000080ff7f");
        // 2^-1074 is subnormal as a double but normal as an extended: 16383 - 1074 = 15309, which
        // is 0x3bcd.
        QTest::newRow("denorm min") << std::numeric_limits<double>::denorm_min() << hex("0000000000000080cd3b");
    }
    void extendedLayout()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, bytes);
        const auto ext = kivo::doubleToExtended(value);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(ext.data()), 10).toHex(), bytes.toHex());
    }

    // Extended values no double holds round to nearest, ties to even.
    void extendedRounding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("expected");
        const double one = 1.0;
        const double next = std::nextafter(1.0, 2.0);
        // Double keeps 53 of the 64 mantissa bits, so the low 11 are rounded off and 0x400 is
        // exactly half a step. The last kept bit is 0 here, so the tie goes down; 0x401 goes up.
        QTest::newRow("tie to even down") << hex("0004000000000080ff3f") << one;
        QTest::newRow("above tie") << hex("0104000000000080ff3f") << next;
        // 0xc00 is one step and a half. The lower neighbour is odd, so the tie goes up to two
        // steps above 1.
        QTest::newRow("tie to even up") << hex("000c000000000080ff3f") << std::nextafter(next, 2.0);
        // Exponent 0x7bff stands for 2^15360, far beyond the 2^1023 a double reaches.
        QTest::newRow("overflow") << hex("0000000000000080ff7b") << std::numeric_limits<double>::infinity();
        QTest::newRow("underflow") << hex("00000000000000800100") << 0.0;
        // Exponent 0x3bcc means 2^-1075, half the smallest double. The tie goes to zero, the even
        // neighbour; one mantissa bit more and it rounds up.
        QTest::newRow("half denorm min") << hex("0000000000000080cc3b") << 0.0;
        QTest::newRow("above half denorm min")
            << hex("0100000000000080cc3b") << std::numeric_limits<double>::denorm_min();
        // The explicit leading bit is clear, so the mantissa counts as 0.5 and not as 1.
        QTest::newRow("unnormal") << hex("0000000000000040ff3f") << 0.5;
        // Just below 2^-1022: rounding up the subnormal mantissa carries into the exponent and
        // gives the smallest normal double.
        QTest::newRow("carry to min normal") << hex("ffffffffffffffff003c") << std::numeric_limits<double>::min();
    }
    void extendedRounding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, expected);
        QCOMPARE(bits(kivo::extendedToDouble(bytes.constData())), bits(expected));
    }

    void writesTheLayout()
    {
        StreamList list;
        list.m_issue = QStringLiteral("26001");
        list.m_total = 7;
        addSample(list);
        ListStream adapter(&list);
        const QByteArray expected = head("TStreamItem", hex("0201")) + hex("01") + sampleRecord() + hex("00")
            + hex("06053236303031") + hex("0207");
        QCOMPARE(adapter.saveToBytes().toHex(), expected.toHex());
        QCOMPARE(adapter.count(), 1);
    }

    void roundTrip()
    {
        StreamList list;
        list.m_issue = QStringLiteral("第26001期");
        list.m_total = -40000;
        StreamItem* a = addSample(list);
        a->m_big = Q_INT64_C(-9000000000);
        a->m_price = std::numeric_limits<double>::denorm_min();
        auto* b = new StreamItem;
        b->m_name = QString(300, u'x');
        list.add(b);

        QBuffer buffer;
        buffer.open(QIODevice::ReadWrite);
        // Saving has to start at the buffer's current position and leave what lies before it
        // alone; loading starts at position 4, behind the same four bytes.
        buffer.write("junk");
        ListStream(&list).saveToStream(buffer);
        QCOMPARE(buffer.data().left(4), QByteArray("junk"));
        buffer.seek(4);

        StreamList back;
        ListStream(&back).loadFromStream(buffer);
        QCOMPARE(back.count(), 2);
        QCOMPARE(back.m_issue, list.m_issue);
        QCOMPARE(back.m_total, -40000);
        QCOMPARE(back.item(0)->m_name, QStringLiteral("曼联"));
        QCOMPARE(back.item(0)->m_active, true);
        QCOMPARE(back.item(0)->m_colour, StreamItem::clBlue);
        QCOMPARE(back.item(0)->m_big, Q_INT64_C(-9000000000));
        QCOMPARE(bits(back.item(0)->m_price), bits(std::numeric_limits<double>::denorm_min()));
        QCOMPARE(back.item(0)->m_when, 46000.5);
        QCOMPARE(back.item(1)->m_name, QString(300, u'x'));
        QCOMPARE(back.item(1)->m_active, false);
    }

    void emptyListKeepsListData()
    {
        StreamList list;
        list.m_issue = QStringLiteral("26001");
        StreamList back;
        loadBytes(back, ListStream(&list).saveToBytes());
        QCOMPARE(back.count(), 0);
        QCOMPARE(back.m_issue, QStringLiteral("26001"));
    }

    // Another correct writer may choose other tags for the same values.
    void readsEveryTag()
    {
        // Accepted tags are not tied to the property type: the boolean tag, wide text with its
        // length in characters (6, thus 12 bytes), currency in ten-thousandths (25000 / 10000 =
        // 2.5) and a double for the int Total each land in the right member.
        const QByteArray record = hex("09") // Active: true
            + hex("130500000000000000") // Big: tag 19
            + hex("1206000000") + QByteArray("c\0l\0B\0l\0u\0e\0", 12) // Colour: UTF-16
            + hex("042c010000") // ID: tag 4
            + hex("0604c2fcc1aa") // Name: GBK short text
            + hex("10"
                  "a861000000000000") // Price: currency 25000
            + hex("11000000001076e640"); // When: date tag 17
        const QByteArray listData = hex("0c05000000") + QByteArray("26001") // Issue: long text tag
            + hex("15"
                  "0000000000001c40"); // Total: double 7.0
        StreamList list;
        loadBytes(list, head("TStreamItem", hex("0401000000")) + hex("01") + record + hex("00") + listData);
        QCOMPARE(list.count(), 1);
        const StreamItem* item = list.item(0);
        QCOMPARE(item->m_active, true);
        QCOMPARE(item->m_big, qint64(5));
        QCOMPARE(item->m_colour, StreamItem::clBlue);
        QCOMPARE(item->FID, 300);
        QCOMPARE(item->m_name, QStringLiteral("曼联"));
        QCOMPARE(item->m_price, 2.5);
        QCOMPARE(item->m_when, 46000.5);
        QCOMPARE(list.m_issue, QStringLiteral("26001"));
        QCOMPARE(list.m_total, 7);

        // Single-precision floats and unassigned text, and the same record as our writer gives it.
        StreamList other;
        // Tag 0d stands for Issue and leaves it empty; tag 0f carries the single 0x41200000, 10.0,
        // into the int Total.
        loadBytes(other,
                  head("TStreamItem", hex("0201")) + hex("01") + sampleRecord() + hex("00") + hex("0d")
                      + hex("0f00002041"));
        QCOMPARE(other.m_issue, QString());
        QCOMPARE(other.m_total, 10);
        QCOMPARE(other.item(0)->m_name, item->m_name);
        QCOMPARE(other.item(0)->m_when, item->m_when);
    }

    void headerErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        // A complete, valid rest for an empty list, so only the header can cause the failure.
        // mid(3) cuts the three mark bytes off so that another mark can take their place.
        const QByteArray rest = hex("0200"
                                    "01"
                                    "00"
                                    "0600"
                                    "0200");
        QTest::newRow("wrong mark") << QByteArray(hex("060123") + head("TStreamItem", rest).mid(3))
                                    << QStringLiteral("文件标志错误!");
        QTest::newRow("empty mark") << QByteArray(hex("0600") + head("TStreamItem", rest).mid(3))
                                    << QStringLiteral("文件标志错误!");
        QTest::newRow("wrong version") << head("TStreamItem", rest, "TovComplexStream V2.0 By Orchidvale")
                                       << QStringLiteral("文件版本号错误!");
        QTest::newRow("short identification")
            << head("", rest, "TovComplexStream") << QStringLiteral("文件版本号错误!");
        QTest::newRow("other item class") << head("TOtherItem", rest) << QStringLiteral("加载列表错误!");
    }
    void headerErrors()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        StreamList list;
        list.m_issue = QStringLiteral("kept");
        // The list is filled beforehand to show that the header is checked before anything is
        // cleared.
        addSample(list);
        // The handler for KivoReadError comes first since that type is a KivoException too; the
        // second handler alone would not tell the two apart.
        try {
            loadBytes(list, bytes);
            QFAIL("expected an exception");
        } catch (const KivoReadError&) {
            QFAIL("a header error is no read error");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.m_issue, QStringLiteral("kept"));
    }

    void readErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // One announced record and an opened list: bytes appended to this are read as Active, the
        // first property.
        const QByteArray one = head("TStreamItem", hex("0201")) + hex("01");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("mark too long") << QByteArray(hex("06022424") + head("TStreamItem", hex("0200")).mid(3));
        QTest::newRow("integer mark") << QByteArray(hex("0224") + head("TStreamItem", hex("0200")).mid(3));
        QTest::newRow("count as text") << head("TStreamItem", hex("060131"));
        QTest::newRow("no list begin") << head("TStreamItem", hex("0200") + hex("00"));
        QTest::newRow("list tag in record") << QByteArray(one + hex("01"));
        QTest::newRow("ident tag 7") << QByteArray(one + hex("07"));
        QTest::newRow("binary tag 10") << QByteArray(one + hex("0a00000000"));
        QTest::newRow("tag 22") << QByteArray(one + hex("16"));
        QTest::newRow("tag 255") << QByteArray(one + hex("ff"));
        QTest::newRow("missing list end") << QByteArray(head("TStreamItem", hex("0200")) + hex("01") + hex("02"));
        QTest::newRow("huge count") << QByteArray(head("TStreamItem", hex("04ffffff7f"))
                                                  + hex("01"
                                                        "00"));
        QTest::newRow("huge long text") << QByteArray(one + hex("0cffffff7f") + "abc");
        // The length counts characters of two bytes, so 0x7fffffff of them make 0xfffffffe bytes,
        // more than a signed 32-bit size holds.
        QTest::newRow("huge wide text") << QByteArray(one + hex("12ffffff7f") + "abcd");
        QTest::newRow("huge utf8 text") << QByteArray(one + hex("14ffffffff") + "abc");
        QTest::newRow("short extended") << QByteArray(one
                                                      + hex("09"
                                                            "0200"
                                                            "0606")
                                                      + "clBlue"
                                                      + hex("0200"
                                                            "0600"
                                                            "0500"));
    }
    void readErrors()
    {
        QFETCH(QByteArray, bytes);
        StreamList list;
        QVERIFY_THROWS_EXCEPTION(KivoReadError, loadBytes(list, bytes));
        // A record that fails halfway must not stay in the list.
        QCOMPARE(list.count(), 0);
    }

    void everyTruncationFails()
    {
        StreamList list;
        list.m_issue = QStringLiteral("26001");
        addSample(list);
        addSample(list);
        const QByteArray full = ListStream(&list).saveToBytes();
        // Each shorter prefix, from none to all but the last byte, goes into a fresh list; even a
        // cut inside the trailing list data must raise.
        for (qsizetype n = 0; n < full.size(); ++n) {
            StreamList back;
            bool failed = false;
            try {
                loadBytes(back, full.left(n));
            } catch (const KivoException&) {
                failed = true;
            }
            QVERIFY2(failed, qPrintable(QStringLiteral("prefix of %1 bytes was accepted").arg(n)));
        }
    }

    void announcedThreeHoldingTwo()
    {
        StreamList list;
        list.m_issue = QStringLiteral("26001");
        addSample(list)->FID = 1;
        addSample(list)->FID = 2;
        QByteArray bytes = ListStream(&list).saveToBytes();
        const QByteArray count = head("TStreamItem", hex("0202"));
        QCOMPARE(bytes.left(count.size()), count);
        // The count is the last byte of the head, which the check above confirms. With 3
        // announced, the reader meets the list-end byte where a third record should start.
        bytes[count.size() - 1] = 3;

        StreamList back;
        QVERIFY_THROWS_EXCEPTION(KivoReadError, loadBytes(back, bytes));
        // The two records read in full before the failure stay.
        QCOMPARE(back.count(), 2);
        QCOMPARE(back.item(1)->FID, 2);
    }

    void itemClassFromListOrArgument()
    {
        BareList bare;
        try {
            ListStream adapter(&bare);
            QFAIL("expected an exception");
        } catch (const KivoException& e) {
            QCOMPARE(e.message(), QStringLiteral("ItemClass Is Null!"));
        }
        // An explicit item class serves a list without one.
        StreamList source;
        addSample(source);
        const QByteArray bytes = ListStream(&source).saveToBytes();
        ListStream adapter(&bare, kivo::classRef<StreamItem>());
        adapter.loadFromStream(bytes); // the list data this list does not publish is left unread
        QCOMPARE(bare.count(), 1);
        QCOMPARE(bare.itemAs<StreamItem>(0)->FID, 300);
    }

    void files()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        StreamList list;
        list.m_issue = QStringLiteral("26001");
        addSample(list);
        // A missing file is not an error: nothing raises and the list keeps its item.
        ListStream(&list).loadFromFile(dir.filePath(QStringLiteral("missing.bin")));
        QCOMPARE(list.count(), 1);

        const QString path = dir.filePath(QStringLiteral("list.bin"));
        ListStream(&list).saveToFile(path);
        StreamList back;
        ListStream(&back).loadFromFile(path);
        QCOMPARE(back.count(), 1);
        QCOMPARE(back.m_issue, QStringLiteral("26001"));
        QCOMPARE(back.item(0)->m_name, QStringLiteral("曼联"));
    }
};

QTEST_APPLESS_MAIN(TestListStream)
#include "tst_liststream.moc"
