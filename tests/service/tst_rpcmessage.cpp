// The message format: envelope, compression, encryption, limits and the exact bytes of docs/protocol.md.

#include "MainContract.h"
#include "Message.h"

#include <QTest>
#include <QtEndian>

namespace {

// Pins the message format down byte by byte and checks that readers refuse whatever departs from
// it. Expected bytes are written out by hand and compared with the writer's output, and damaged
// input is built from the same pieces: header makes an envelope, hex a body. The tests work on
// three levels: rpc::pack and rpc::unpack for the envelope with its compression and encryption,
// readRequestBody for a bare body, and rpc::Message for whole requests and replies.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// The tests use it for packing and unpacking alike; the receive key from the same settings serves
// as the wrong key.
const QString SendKey = rpc::MatchEncryptionSettings().sendKey;

// Builds the 12-byte envelope header by hand, so that rows can hold values rpc::pack would not
// write: magic, version, flags, method, a reserved zero and the body length. For header(1, 0, 0,
// 1) the bytes after the magic are 01 00 00 00 01 00 00 00.
QByteArray header(quint8 version, quint8 flags, quint8 method, quint32 length)
{
    QByteArray h("KVRM");
    h.append(char(version)).append(char(flags)).append(char(method)).append('\0');
    char b[4];
    // The length is little-endian on the wire whatever the host's byte order.
    qToLittleEndian(length, b);
    h.append(b, 4);
    return h;
}

} // namespace

// Most tests make their own messages, so they do not depend on one another or on the order they
// run in.
class TestRpcMessage : public QObject
{
    Q_OBJECT

private slots:
    void documentedRequest();
    void documentedReplies();
    void envelopeRoundTrip_data();
    void envelopeRoundTrip();
    void freshIvPerMessage();
    void compressionSettings();
    void largestMessage();
    void badEnvelopes_data();
    void badEnvelopes();
    void badBodies_data();
    void badBodies();
    void hostileCountsAllocateNothing();
    void itemBudget();
    void exceptionReplyIsRaised();
    void strictParameterNames();
    void takenBinaryKeepsTheBodysBuffer_data();
    void takenBinaryKeepsTheBodysBuffer();
};

void TestRpcMessage::documentedRequest()
{
    rpc::Message m;
    m.initializeRequest("GladmereClientLibrary", "ClientService", "GetClientVer");
    m.writeInteger("aAppID", 100);
    const QByteArray wire = m.requestData(rpc::Encryption {});
    // The length 3e is 62: kind byte 1, library 22, interface 14, operation 13 and the parameter
    // 12. The last is made of 7 bytes for the name with its length, 1 for the tag and 4 for the
    // value 100, which is 64 in hex.
    QCOMPARE(wire.toHex(' '),
             hex("4b 56 52 4d 01 00 00 00 3e 00 00 00"
                 " 01"
                 " 15 47 6c 61 64 6d 65 72 65 43 6c 69 65 6e 74 4c 69 62 72 61 72 79"
                 " 0d 43 6c 69 65 6e 74 53 65 72 76 69 63 65"
                 " 0c 47 65 74 43 6c 69 65 6e 74 56 65 72"
                 " 06 61 41 70 70 49 44 01 64 00 00 00")
                 .toHex(' '));
    rpc::Message server;
    server.readRequest(wire, rpc::Encryption {});
    QCOMPARE(server.library(), QByteArray("GladmereClientLibrary"));
    QCOMPARE(server.operation(), QByteArray("GetClientVer"));
    QCOMPARE(server.readInteger("aAppID"), 100);
    // Fails if any byte of the body is still unread, so the reads above must account for the whole
    // message.
    server.expectEnd();
}

void TestRpcMessage::documentedReplies()
{
    rpc::Message m;
    m.initializeReply();
    m.writeString("Result", QStringLiteral("单场"));
    // Text travels in GBK with its length counted in bytes: two characters give 4, where UTF-8
    // would give 6.
    QCOMPARE(m.replyData(rpc::Encryption {}).toHex(' '),
             hex("4b 56 52 4d 01 00 00 00 11 00 00 00 02 06 52 65 73 75 6c 74 06 04 00 00 00 b5 a5 b3 a1").toHex(' '));

    MainContract::CommandResult r;
    r.ErrorCode = 1;
    r.StrTag = QStringLiteral("User0011");
    m.initializeReply();
    m.writeObject("Result", &r);
    const QByteArray wire = m.replyData(rpc::Encryption {});
    // After the tag 08 come the class name, a two-byte field count (3) and the fields, each with
    // name, tag and value. Result was not set, yet it is written as 04 00: fields at their default
    // are not left out.
    QCOMPARE(wire.toHex(' '),
             hex("4b 56 52 4d 01 00 00 00 45 00 00 00"
                 " 02 06 52 65 73 75 6c 74"
                 " 08 0d 43 6f 6d 6d 61 6e 64 52 65 73 75 6c 74 03 00"
                 " 09 45 72 72 6f 72 43 6f 64 65 01 01 00 00 00"
                 " 06 52 65 73 75 6c 74 04 00"
                 " 06 53 74 72 54 61 67 06 08 00 00 00 55 73 65 72 30 30 31 31")
                 .toHex(' '));

    const QByteArray exception
        = rpc::Message::exceptionData(QStringLiteral("EDatabaseError"), QStringLiteral("连接失败"), rpc::Encryption {});
    // Kind 3 marks an exception. The class name is written like any other name, and the message
    // follows as a tagged string without a name.
    QCOMPARE(exception.toHex(' '),
             hex("4b 56 52 4d 01 00 00 00 1d 00 00 00 03"
                 " 0e 45 44 61 74 61 62 61 73 65 45 72 72 6f 72"
                 " 06 08 00 00 00 c1 ac bd d3 ca a7 b0 dc")
                 .toHex(' '));
}

void TestRpcMessage::envelopeRoundTrip_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("compressed");
    QTest::newRow("empty body, clear") << 0 << 0 << false;
    QTest::newRow("small, clear") << 100 << 0 << false;
    QTest::newRow("small, 3des") << 100 << 1 << false;
    // 64 is a whole number of 8-byte cipher blocks, the border case for padding; 100 is not.
    QTest::newRow("block multiple, 3des") << 64 << 1 << false;
    QTest::newRow("large, clear") << 200000 << 0 << true;
    QTest::newRow("large, 3des") << 200000 << 1 << true;
}

void TestRpcMessage::envelopeRoundTrip()
{
    QFETCH(int, size);
    QFETCH(int, method);
    QFETCH(bool, compressed);
    QByteArray body(size, '\0');
    // Each value repeats seven times, which compresses well: the 200000-byte bodies get
    // compressed, while 100 bytes stay below the minimum size.
    for (int i = 0; i < size; ++i)
        body[i] = char((i / 7) % 251);
    const QByteArray wire = rpc::pack(body, {}, method, SendKey);
    // Byte 5 of the header holds the flags, with 1 for a compressed body, and byte 6 the
    // encryption method.
    QCOMPARE(quint8(wire.at(5)), quint8(compressed ? 1 : 0));
    QCOMPARE(quint8(wire.at(6)), quint8(method));
    QCOMPARE(rpc::unpack(wire, method, SendKey), body);
    // With the other key of the pair the body must be refused, not returned as garbage.
    if (method == 1)
        QVERIFY_THROWS_EXCEPTION(rpc::Exception, rpc::unpack(wire, method, rpc::MatchEncryptionSettings().receiveKey));
}

void TestRpcMessage::freshIvPerMessage()
{
    const QByteArray body("same body");
    const QByteArray a = rpc::pack(body, {}, 1, SendKey);
    const QByteArray b = rpc::pack(body, {}, 1, SendKey);
    // Body and key are the same, so only a new initialization vector can make the two messages
    // differ.
    QVERIFY(a != b);
    // What follows the header is whole 8-byte blocks.
    QCOMPARE((a.size() - rpc::HeaderSize) % 8, 0);
    QCOMPARE(rpc::unpack(a, 1, SendKey), body);
    QCOMPARE(rpc::unpack(b, 1, SendKey), body);
}

void TestRpcMessage::compressionSettings()
{
    rpc::Message m;
    QCOMPARE(m.compressionBufferSize(), rpc::DefaultCompressionBufferSize);
    m.setCompressionBufferSize(5242880);
    QCOMPARE(m.compressionBufferSize(), 5242880);
    // Incompressible data travels as it is; compression off sends as it is.
    QByteArray noise(10000, '\0');
    quint32 x = 1;
    for (auto& c : noise) {
        // A small generator with a fixed start gives the same noise in every run. The top byte is
        // taken because the low bits of such a generator repeat quickly. The first round gives
        // 1103527590, whose top byte is 65.
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QCOMPARE(quint8(rpc::pack(noise, {}, 0, {}).at(5)), quint8(0));
    rpc::PackOptions off;
    off.useCompression = false;
    QCOMPARE(quint8(rpc::pack(QByteArray(10000, 'a'), off, 0, {}).at(5)), quint8(0));
    // Below the minimum size nothing is compressed.
    QCOMPARE(quint8(rpc::pack(QByteArray(4095, 'a'), {}, 0, {}).at(5)), quint8(0));
    // Exactly the minimum size is already compressed; 4095 above was not.
    QCOMPARE(quint8(rpc::pack(QByteArray(4096, 'a'), {}, 0, {}).at(5)), quint8(1));
}

void TestRpcMessage::largestMessage()
{
    QByteArray body(rpc::MaxBodySize, 'k');
    rpc::PackOptions options;
    options.compressionBufferSize = 5242880;
    const QByteArray wire = rpc::pack(body, options, 1, SendKey);
    // One repeated letter shrinks to less than a hundredth, so the limit clearly concerns the body
    // before compression, not the bytes sent.
    QVERIFY(wire.size() < body.size() / 100);
    QCOMPARE(rpc::unpack(wire, 1, SendKey, rpc::MaxBodySize, 5242880), body);
    // One byte over the limit, and the writer itself refuses.
    body.append('k');
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, rpc::pack(body, options, 0, {}));
    // The same body, declared bigger than the reader's limit, is refused before it is inflated.
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, rpc::unpack(wire, 1, SendKey, 1024));
}

void TestRpcMessage::badEnvelopes_data()
{
    QTest::addColumn<QByteArray>("wire");
    const QByteArray body = QByteArray::fromHex("02");
    // The one valid message; the rows that follow change a single aspect of it.
    const QByteArray good = header(1, 0, 0, 1) + body;
    QTest::newRow("empty") << QByteArray();
    // One byte less than the 12-byte header.
    QTest::newRow("short header") << good.left(11);
    QTest::newRow("bad magic") << QByteArray("XVRM") + good.mid(4);
    QTest::newRow("version 0") << header(0, 0, 0, 1) + body;
    QTest::newRow("version 2") << header(2, 0, 0, 1) + body;
    QTest::newRow("unknown flag") << header(1, 2, 0, 1) + body;
    // Works on a copy, since replace changes the array in place and good is const. Byte 7 must be
    // zero.
    QTest::newRow("reserved byte") << QByteArray(good).replace(7, 1, "\x01");
    QTest::newRow("encrypted where clear expected") << header(1, 0, 1, 1) + body;
    QTest::newRow("length too short") << header(1, 0, 0, 0) + body;
    QTest::newRow("length too long") << header(1, 0, 0, 2) + body;
    QTest::newRow("length huge") << header(1, 0, 0, 0xFFFFFFFFu) + body;
    // A compressed body begins with its four-byte original size, so two bytes cannot even hold
    // that.
    QTest::newRow("compressed, truncated size") << header(1, 1, 0, 2) + QByteArray(2, 'x');
    QByteArray z = rpc::pack(QByteArray(10000, 'z'), {}, 0, {});
    QTest::newRow("compressed, truncated stream") << header(1, 1, 0, quint32(z.size() - 20)) + z.mid(12, z.size() - 32);
    QByteArray lying = z;
    // Offset 12, right behind the header, holds the original size. The true value is 10000, so
    // this row and the next are off by one in either direction. Each row keeps its own copy, so
    // the field can be overwritten again.
    qToLittleEndian<quint32>(9999, lying.data() + 12);
    QTest::newRow("compressed, declared size too small") << lying;
    qToLittleEndian<quint32>(10001, lying.data() + 12);
    QTest::newRow("compressed, declared size too big") << lying;
    qToLittleEndian<quint32>(0xFFFFFFF0u, lying.data() + 12);
    QTest::newRow("compressed, declared size huge") << lying;
    QByteArray garbage = z;
    // The stream starts at 16, after the header and the size, so this is its fifth byte; the XOR
    // is sure to change it.
    garbage[20] = char(garbage[20] ^ 0x55);
    QTest::newRow("compressed, corrupt stream") << garbage;
    // The header length counts the three extra bytes, so the envelope agrees with itself and the
    // surplus shows up only behind the end of the stream.
    QTest::newRow("compressed, trailing data") << header(1, 1, 0, quint32(z.size() - 12 + 3)) + z.mid(12) + "abc";
}

void TestRpcMessage::badEnvelopes()
{
    QFETCH(QByteArray, wire);
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, rpc::unpack(wire, 0, {}));
}

void TestRpcMessage::badBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("unknown kind") << hex("07");
    QTest::newRow("reply where request expected") << hex("02");
    QTest::newRow("empty library name") << hex("01 00");
    QTest::newRow("name past end") << hex("01 05 41 42");
    // The name is "A " and the rest of the header is valid, so the space alone must cause the
    // refusal.
    QTest::newRow("name with space") << hex("01 02 41 20 01 41 01 41");
    // Library "A" and interface "B" are there, but the body ends before the third name.
    QTest::newRow("missing operation") << hex("01 01 41 01 42");
}

void TestRpcMessage::badBodies()
{
    QFETCH(QByteArray, body);
    rpc::Message m;
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, m.readRequestBody(body));
}

void TestRpcMessage::hostileCountsAllocateNothing()
{
    // Each value claims far more data than the message holds; every read must fail on the count alone.
    const QByteArray start = hex("01 01 41 01 42 01 43 01 70");
    const QList<QByteArray> values {
        hex("06 ff ff ff ff"), // string
        hex("07 00 00 00 7f 00"), // binary
        hex("09 0b 53 74 72 69 6e 67 41 72 72 61 79 ff ff ff ff 06"), // string array count
        hex("09 12 4f 72 64 65 72 48 69 73 74 6f 72 79 41 72 72 61 79 ff ff ff 0f 00"), // object array
        hex("08 0d 43 6f 6d 6d 61 6e 64 52 65 73 75 6c 74 ff ff"), // record field count
        hex("08 07 55 6e 6b 6e 6f 77 6e 00 00"), // unknown class
        hex("0a 00"), // unknown tag
        hex("04 02"), // Boolean 2
        hex("08 0b 53 74 72 69 6e 67 41 72 72 61 79 00 00"), // array class under record tag
    };
    for (const QByteArray& value : values) {
        rpc::Message m;
        m.readRequestBody(start + value);
        QVERIFY_THROWS_EXCEPTION(rpc::Exception, m.readObject<rpc::StringArray>("p"));
    }
    // Records nested beyond the depth limit.
    QByteArray deep = start;
    // A round adds 25 bytes: a LoginVO record with one field, CaLoginObject, whose value is the
    // record of the next round. Forty rounds make just 1000 bytes, so size limits would not stop
    // the nesting.
    for (int i = 0; i < 40; ++i)
        deep += hex("08 07 4c 6f 67 69 6e 56 4f 01 00 0d 43 61 4c 6f 67 69 6e 4f 62 6a 65 63 74");
    rpc::Message m;
    m.readRequestBody(deep);
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, m.readObject<MainContract::LoginVO>("p"));
}

void TestRpcMessage::itemBudget()
{
    const QByteArray start = hex("01 01 41 01 42 01 43 01 70");
    auto strings = [&](quint32 count) {
        QByteArray body = start + hex("09 0b 53 74 72 69 6e 67 41 72 72 61 79");
        char b[4];
        qToLittleEndian(count, b);
        body.append(b, 4);
        // An empty string is five bytes, its tag and a zero length, so the body holds as many
        // items as it claims and the count cannot fail for lack of data.
        for (quint32 i = 0; i < count; ++i)
            body += hex("06 00 00 00 00");
        return body;
    };
    rpc::Message m;
    // The array itself uses up one item: MaxItems - 1 strings still fit, and MaxItems strings are
    // one too many.
    m.readRequestBody(strings(rpc::MaxItems - 1));
    QCOMPARE(m.readObject<rpc::StringArray>("p")->count(), rpc::MaxItems - 1);
    m.readRequestBody(strings(rpc::MaxItems));
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, m.readObject<rpc::StringArray>("p"));
}

void TestRpcMessage::exceptionReplyIsRaised()
{
    const QByteArray wire
        = rpc::Message::exceptionData(QStringLiteral("EAccessViolation"), QStringLiteral("错误"), rpc::Encryption {});
    rpc::Message m;
    try {
        m.readReply(wire, rpc::Encryption {});
        QFAIL("no exception");
    } catch (const rpc::ServerException& e) {
        QCOMPARE(e.className(), QStringLiteral("EAccessViolation"));
        QCOMPARE(e.message(), QStringLiteral("错误"));
    }
}

void TestRpcMessage::strictParameterNames()
{
    rpc::Message m;
    m.initializeReply();
    m.writeInt64("aLoginId", 5);
    const QByteArray wire = m.replyData(rpc::Encryption {});
    rpc::Message reader;
    reader.readReply(wire, rpc::Encryption {});
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, reader.readInt64("aLoginID"));
    // The failed read may have stopped part way, so the reply is loaded afresh before the next
    // attempt.
    reader.readReply(wire, rpc::Encryption {});
    // The name is right, but the value was written as a 64-bit integer and is not narrowed to 32
    // bits.
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, reader.readInteger("aLoginId"));
    reader.readReply(wire, rpc::Encryption {});
    QCOMPARE(reader.readInt64("aLoginId"), 5);
    reader.expectEnd();
    QVERIFY_THROWS_EXCEPTION(rpc::Exception, reader.readInt64("more"));
}

void TestRpcMessage::takenBinaryKeepsTheBodysBuffer_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("one byte") << QByteArray("x");
    QTest::newRow("4 MiB") << QByteArray(4 << 20, 'u');
}

// An upload's stream is handed over in the body's own buffer, not copied, and what follows it is still read.
void TestRpcMessage::takenBinaryKeepsTheBodysBuffer()
{
    QFETCH(QByteArray, value);
    rpc::Message m;
    m.initializeRequest("GladmereClientLibrary", "ClientService", "UpaloadTickets");
    m.writeBinary("aTicketsStream", value);
    m.writeString("aFileName", QStringLiteral("票.txt"));
    // Only the body is needed: the test compares addresses inside this buffer with those of the
    // value taken out.
    QByteArray body = rpc::unpack(m.requestData(rpc::Encryption {}), 0, {});
    const char* const buffer = body.constData();
    const qsizetype size = body.size();
    rpc::Message server;
    server.readRequestBody(body);
    body = QByteArray(); // the message's copy is now the only one
    const QByteArray taken = server.takeBinary("aTicketsStream");
    QCOMPARE(taken, value);
    // The value must lie strictly inside the old buffer: header and parameter name come before it,
    // the file name after it. A copy would have an address of its own. An empty value is left out,
    // as it has no bytes to locate.
    if (!value.isEmpty())
        QVERIFY(taken.constData() > buffer && taken.constData() + taken.size() < buffer + size);
    QCOMPARE(server.readString("aFileName"), QStringLiteral("票.txt"));
    server.expectEnd();
}

QTEST_APPLESS_MAIN(TestRpcMessage)
#include "tst_rpcmessage.moc"
