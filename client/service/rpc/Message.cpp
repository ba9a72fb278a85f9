/*
 * Builds and parses the messages of the remoting protocol. Writer appends little-endian values to
 * a body, and Reader takes them back with bounds checks. pack turns a body into wire bytes by
 * compressing, then enciphering, then adding a header, and unpack undoes this in reverse. In
 * Message, written values collect in m_out, while a received body stays in m_in with m_reader
 * pointing into it, so the reader must be dropped or rebuilt whenever that buffer changes.
 */
#include "Message.h"

#include "TextCodec.h"

#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <zlib.h>

namespace rpc {

namespace {

const char Magic[4] = {'K', 'V', 'R', 'M'};
constexpr quint8 FlagCompressed = 0x01;

void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// The result is the body size as four little-endian bytes, then the zlib stream. inflateBody needs
// that size to check its limits before it inflates.
QByteArray deflateBody(const QByteArray& body, int bufferSize)
{
    z_stream zs {};
    if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw Exception(QStringLiteral("Message compression failed"));
    QByteArray out;
    putU32(out, static_cast<quint32>(body.size()));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    zs.avail_in = static_cast<uInt>(body.size());
    const int chunk = qMax(4096, bufferSize);
    int rc = Z_OK;
    // With Z_FINISH, deflate returns Z_OK as long as it lacks output space, so each pass adds one
    // chunk. With a chunk of 4096, a stream of 5000 bytes takes two passes, 4096 and 904 bytes,
    // and the second returns Z_STREAM_END.
    do {
        const qsizetype used = out.size();
        out.resize(used + chunk);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(chunk);
        rc = deflate(&zs, Z_FINISH);
        out.resize(used + chunk - static_cast<qsizetype>(zs.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw Exception(QStringLiteral("Message compression failed"));
    return out;
}

// The interface and operation a request body names in its first bytes; both empty when it names none there.
std::pair<QByteArray, QByteArray> callNames(const char* data, qsizetype size)
{
    // One kind byte and three names of at most 1 + 255 bytes make 769 bytes, so the first inflated
    // piece, with room for 4096 bytes or for the whole smaller body, can hold them. A Reader
    // failure here only means that no names were found.
    try {
        Reader reader(data, size);
        if (reader.readU8() != static_cast<quint8>(BodyKind::Request))
            return {};
        reader.readName();
        QByteArray interfaceName = reader.readName();
        return {std::move(interfaceName), reader.readName()};
    } catch (const Exception&) {
        return {};
    }
}

// The names come from head, which may be just the start of the body, while bodySize is the size of
// the whole. Names that cannot be read reach callLimit as empty, so it must return a limit for
// that case too.
void checkCallLimit(const CallBodyLimit& callLimit, const char* head, qsizetype headSize, qsizetype bodySize)
{
    if (!callLimit)
        return;
    const auto [interfaceName, operation] = callNames(head, headSize);
    const qsizetype limit = callLimit(interfaceName, operation);
    if (bodySize > limit)
        throw Exception(QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(bodySize).arg(limit));
}

// Checks the announced size against maxBodySize first, then the ratio, then the call's own limit
// after the first piece, and the exact size at the end. With maxRatio 100, a payload of 1000
// bytes, size prefix included, may announce 100000 bytes; 100001 is refused if that is above
// MinRatioCapped.
QByteArray inflateBody(const QByteArray& payload, qsizetype maxBodySize, int bufferSize, int maxRatio,
                       const CallBodyLimit& callLimit)
{
    if (payload.size() < 4)
        throw Exception(QStringLiteral("Compressed message is truncated"));
    const quint32 declared = qFromLittleEndian<quint32>(payload.constData());
    if (declared > static_cast<quint64>(maxBodySize))
        throw Exception(
            QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(declared).arg(maxBodySize));
    // A compression bomb announces far more than deflate can reach from honest data of that size.
    if (maxRatio > 0 && declared > static_cast<quint64>(MinRatioCapped)
        && declared > static_cast<quint64>(payload.size()) * static_cast<quint64>(maxRatio))
        throw Exception(QStringLiteral("Compressed message of %1 bytes announces %2 bytes, more than %3 times its size")
                            .arg(payload.size())
                            .arg(declared)
                            .arg(maxRatio));
    z_stream zs {};
    if (inflateInit(&zs) != Z_OK)
        throw Exception(QStringLiteral("Message decompression failed"));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(payload.constData() + 4));
    zs.avail_in = static_cast<uInt>(payload.size() - 4);
    QByteArray out;
    // The buffer grows with the data actually produced, never up front from the declared size.
    const qsizetype chunk = qMax<qsizetype>(4096, bufferSize);
    int rc = Z_OK;
    while (true) {
        const qsizetype used = out.size();
        // The extra byte exposes a stream longer than announced. For declared 10000 and a chunk of
        // 4096 the rooms are 4096, 4096 and 1809; one byte too many lands in the spare place and
        // fails the size check below. The room stays at least 1, since the loop goes on only while
        // out.size() is at most declared.
        const qsizetype room = qMin<qsizetype>(chunk, static_cast<qsizetype>(declared) - used + 1);
        out.resize(used + room);
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        zs.avail_out = static_cast<uInt>(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(used + room - static_cast<qsizetype>(zs.avail_out));
        // The first piece names the call: a call that may not be this large stops here.
        if (used == 0) {
            try {
                checkCallLimit(callLimit, out.constData(), out.size(), static_cast<qsizetype>(declared));
            } catch (...) {
                inflateEnd(&zs);
                throw;
            }
        }
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK || out.size() > static_cast<qsizetype>(declared)) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("Message decompression failed"));
        }
        // All input is used and there is still room for output, so the stream breaks off before
        // its end. With avail_out at 0, zlib may still hold output, and the loop goes round again.
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            inflateEnd(&zs);
            throw Exception(QStringLiteral("Compressed message is truncated"));
        }
    }
    // inflate stops at the end of the zlib stream; bytes left in avail_in lie after it and make
    // the payload invalid, as does a size other than the one announced.
    const bool trailing = zs.avail_in != 0;
    inflateEnd(&zs);
    if (trailing || out.size() != static_cast<qsizetype>(declared))
        throw Exception(QStringLiteral("Message decompression failed"));
    return out;
}

} // namespace

QByteArray pack(const QByteArray& body, const PackOptions& options, int encryptionMethod, const QString& key)
{
    if (body.size() > MaxBodySize)
        throw Exception(
            QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(body.size()).arg(MaxBodySize));
    if (encryptionMethod != Encryption::None && encryptionMethod != Encryption::TripleDes)
        throw Exception(QStringLiteral("Unknown encryption method %1").arg(encryptionMethod));
    quint8 flags = 0;
    QByteArray payload;
    if (options.useCompression && body.size() >= options.minSizeForCompression) {
        QByteArray packed = deflateBody(body, options.compressionBufferSize);
        // The packed size includes the four-byte prefix. A body that does not shrink goes out as
        // it is, without the flag: 1000 bytes must become 999 or fewer.
        if (packed.size() < body.size()) {
            payload = std::move(packed);
            flags |= FlagCompressed;
        }
    }
    if (!(flags & FlagCompressed))
        payload = body;
    // Enciphering comes after compression, since ciphertext hardly shrinks. Flags and method stay
    // in clear in the header, so unpack knows what to undo.
    if (encryptionMethod == Encryption::TripleDes)
        payload = encrypt3Des(payload, key);
    // Header layout: magic in bytes 0 to 3, version in 4, flags in 5, method in 6, a zero in 7,
    // payload length in 8 to 11, little-endian. unpack reads the same offsets, so both must change
    // together.
    QByteArray wire;
    wire.reserve(HeaderSize + payload.size());
    wire.append(Magic, 4);
    wire.append(static_cast<char>(ProtocolVersion));
    wire.append(static_cast<char>(flags));
    wire.append(static_cast<char>(encryptionMethod));
    wire.append('\0');
    putU32(wire, static_cast<quint32>(payload.size()));
    wire += payload;
    return wire;
}

QByteArray unpack(const QByteArray& wire, int encryptionMethod, const QString& key, qsizetype maxBodySize,
                  int bufferSize, int maxInflateRatio, const CallBodyLimit& callLimit)
{
    if (wire.size() < HeaderSize)
        throw Exception(QStringLiteral("Message is truncated"));
    if (std::memcmp(wire.constData(), Magic, 4) != 0)
        throw Exception(QStringLiteral("Not a remoting message"));
    const auto version = static_cast<quint8>(wire.at(4));
    if (version != ProtocolVersion)
        throw Exception(QStringLiteral("Unsupported message version %1").arg(version));
    const auto flags = static_cast<quint8>(wire.at(5));
    if (flags & ~FlagCompressed)
        throw Exception(QStringLiteral("Unknown message flags 0x%1").arg(flags, 2, 16, QLatin1Char('0')));
    // The method is not negotiated: the header has to name the one this side was given, so a clear
    // message is refused where triple DES is set.
    const auto method = static_cast<quint8>(wire.at(6));
    if (method != encryptionMethod)
        throw Exception(
            QStringLiteral("Message encryption method %1 where %2 is expected").arg(method).arg(encryptionMethod));
    if (wire.at(7) != '\0')
        throw Exception(QStringLiteral("Bad message header"));
    const quint32 length = qFromLittleEndian<quint32>(wire.constData() + 8);
    // Allows for what pack can add to a body: 4 bytes of size prefix, and 16 for an 8-byte IV plus
    // up to 8 bytes of padding. A body of 1000 bytes enciphers to 8 + 1008 = 1016 bytes, within
    // the 1020 allowed for a limit of 1000.
    const qsizetype maxPayload = maxBodySize + 4 + 16;
    if (length > static_cast<quint64>(maxPayload))
        throw Exception(
            QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(length).arg(maxPayload));
    if (static_cast<qsizetype>(length) != wire.size() - HeaderSize)
        throw Exception(QStringLiteral("Message length %1 does not match the %2 bytes received")
                            .arg(length)
                            .arg(wire.size() - HeaderSize));
    // A clear compressed payload is inflated where it lies, not copied first.
    QByteArray payload = method == Encryption::TripleDes || !(flags & FlagCompressed)
        ? wire.mid(HeaderSize)
        : QByteArray::fromRawData(wire.constData() + HeaderSize, wire.size() - HeaderSize);
    if (method == Encryption::TripleDes)
        payload = decrypt3Des(payload, key);
    // A payload that merely views wire goes no further than this, as inflateBody returns a buffer
    // of its own. The payload returned below is a copy, so the result does not depend on wire
    // staying alive.
    if (flags & FlagCompressed)
        return inflateBody(payload, maxBodySize, bufferSize, maxInflateRatio, callLimit);
    if (payload.size() > maxBodySize)
        throw Exception(
            QStringLiteral("Message of %1 bytes exceeds the limit of %2 bytes").arg(payload.size()).arg(maxBodySize));
    checkCallLimit(callLimit, payload.constData(), payload.size(), payload.size());
    return payload;
}

// ---- writer

void Writer::writeU8(quint8 v)
{
    m_out.append(static_cast<char>(v));
}

void Writer::writeU16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_out.append(b, 2);
}

void Writer::writeU32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_out.append(b, 4);
}

void Writer::writeU64(quint64 v)
{
    char b[8];
    qToLittleEndian(v, b);
    m_out.append(b, 8);
}

void Writer::writeName(const QByteArray& name)
{
    // The length goes out as one byte, which sets the limit of 255; an empty name is refused here
    // as readName refuses it.
    if (name.isEmpty() || name.size() > 255)
        throw Exception(QStringLiteral("Bad name \"%1\"").arg(QString::fromLatin1(name)));
    writeU8(static_cast<quint8>(name.size()));
    m_out.append(name);
}

void Writer::writeInteger(qint32 v)
{
    writeTag(Tag::Integer);
    writeU32(static_cast<quint32>(v));
}

void Writer::writeInt64(qint64 v)
{
    writeTag(Tag::Int64);
    writeU64(static_cast<quint64>(v));
}

void Writer::writeDouble(double v)
{
    writeTag(Tag::Double);
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    writeU64(bits);
}

void Writer::writeBoolean(bool v)
{
    writeTag(Tag::Boolean);
    writeU8(v ? 1 : 0);
}

void Writer::writeDateTime(DayCount v)
{
    writeTag(Tag::DateTime);
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    writeU64(bits);
}

void Writer::writeString(const QString& v)
{
    const QByteArray bytes = kivo::toGbk(v);
    writeTag(Tag::String);
    writeU32(static_cast<quint32>(bytes.size()));
    m_out.append(bytes);
}

void Writer::writeBinary(const QByteArray& v)
{
    writeTag(Tag::Binary);
    writeU32(static_cast<quint32>(v.size()));
    m_out.append(v);
}

void Writer::writeObject(const Object* object)
{
    if (!object) {
        writeTag(Tag::Null);
        return;
    }
    writeTag(object->isArray() ? Tag::Array : Tag::Record);
    writeName(object->className());
    object->writeComplex(*this);
}

// ---- reader

void Reader::fail(const QString& what) const
{
    throw Exception(QStringLiteral("Bad message at offset %1: %2").arg(m_pos).arg(what));
}

void Reader::countItem()
{
    // The count lasts as long as the Reader, so it bounds the total number of items rather than
    // their nesting, which m_depth covers.
    if (++m_items > rpc::MaxItems)
        fail(QStringLiteral("more than %1 records and elements").arg(rpc::MaxItems));
}

// The reads below all go through this bounds check. Subtracting on the right avoids an overflow of
// m_pos + n: at position 8 of 10 bytes, n = 4 fails because only 2 remain. The returned pointer
// goes into the caller's buffer and is good only while that buffer lives.
const char* Reader::take(qsizetype n)
{
    if (n < 0 || n > m_size - m_pos)
        fail(QStringLiteral("truncated"));
    const char* p = m_data + m_pos;
    m_pos += n;
    return p;
}

quint8 Reader::readU8()
{
    return static_cast<quint8>(*take(1));
}

quint16 Reader::readU16()
{
    return qFromLittleEndian<quint16>(take(2));
}

quint32 Reader::readU32()
{
    return qFromLittleEndian<quint32>(take(4));
}

quint64 Reader::readU64()
{
    return qFromLittleEndian<quint64>(take(8));
}

QByteArray Reader::readName()
{
    const quint8 len = readU8();
    if (len == 0)
        fail(QStringLiteral("empty name"));
    const char* p = take(len);
    for (quint8 i = 0; i < len; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        if (c < 0x21 || c > 0x7E)
            fail(QStringLiteral("name with a byte 0x%1").arg(c, 2, 16, QLatin1Char('0')));
    }
    return QByteArray(p, len);
}

Tag Reader::readTag()
{
    const quint8 t = readU8();
    // Array has to stay the highest tag: one added after it would be refused here.
    if (t > static_cast<quint8>(Tag::Array))
        fail(QStringLiteral("unknown tag 0x%1").arg(t, 2, 16, QLatin1Char('0')));
    return static_cast<Tag>(t);
}

void Reader::expectTag(Tag expected, Tag actual) const
{
    if (expected != actual)
        fail(QStringLiteral("tag %1 where %2 is expected").arg(int(actual)).arg(int(expected)));
}

qint32 Reader::integerBody()
{
    return static_cast<qint32>(readU32());
}

qint64 Reader::int64Body()
{
    return static_cast<qint64>(readU64());
}

double Reader::doubleBody()
{
    const quint64 bits = readU64();
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

bool Reader::booleanBody()
{
    const quint8 v = readU8();
    if (v > 1)
        fail(QStringLiteral("Boolean value %1").arg(v));
    return v == 1;
}

QString Reader::stringBody()
{
    const quint32 len = readU32();
    // Compared as unsigned before the cast, so a length such as 0xFFFFFFFF cannot turn negative
    // where qsizetype has 32 bits. No string is allocated for a length the message cannot hold.
    if (len > static_cast<quint64>(remaining()))
        fail(QStringLiteral("string length %1 beyond the message").arg(len));
    const char* p = take(static_cast<qsizetype>(len));
    return kivo::fromGbk(QByteArray(p, static_cast<qsizetype>(len)));
}

QByteArray Reader::binaryBody()
{
    const quint32 len = readU32();
    if (len > static_cast<quint64>(remaining()))
        fail(QStringLiteral("binary length %1 beyond the message").arg(len));
    const char* p = take(static_cast<qsizetype>(len));
    return QByteArray(p, static_cast<qsizetype>(len));
}

qint32 Reader::readInteger()
{
    expectTag(Tag::Integer, readTag());
    return integerBody();
}

qint64 Reader::readInt64()
{
    expectTag(Tag::Int64, readTag());
    return int64Body();
}

double Reader::readDouble()
{
    expectTag(Tag::Double, readTag());
    return doubleBody();
}

bool Reader::readBoolean()
{
    expectTag(Tag::Boolean, readTag());
    return booleanBody();
}

DayCount Reader::readDateTime()
{
    expectTag(Tag::DateTime, readTag());
    return doubleBody();
}

QString Reader::readString()
{
    expectTag(Tag::String, readTag());
    return stringBody();
}

QByteArray Reader::readBinary()
{
    expectTag(Tag::Binary, readTag());
    return binaryBody();
}

QByteArray Reader::readBinaryView()
{
    expectTag(Tag::Binary, readTag());
    const quint32 len = readU32();
    if (len > static_cast<quint64>(remaining()))
        fail(QStringLiteral("binary length %1 beyond the message").arg(len));
    const char* p = take(static_cast<qsizetype>(len));
    // No copy is made: the result points into the Reader's data and must not outlive it.
    return QByteArray::fromRawData(p, static_cast<qsizetype>(len));
}

std::unique_ptr<Object> Reader::objectBody(Tag tag, const QByteArray& expectedClass)
{
    if (tag != Tag::Record && tag != Tag::Array)
        fail(QStringLiteral("tag %1 where a record or array is expected").arg(int(tag)));
    const QByteArray name = readName();
    if (!expectedClass.isEmpty() && name != expectedClass)
        fail(QStringLiteral("class %1 where %2 is expected")
                 .arg(QString::fromLatin1(name), QString::fromLatin1(expectedClass)));
    auto object = rpc::createObject(name);
    if (!object)
        fail(QStringLiteral("unknown class %1").arg(QString::fromLatin1(name)));
    if (object->isArray() != (tag == Tag::Array))
        fail(QStringLiteral("class %1 under the wrong tag").arg(QString::fromLatin1(name)));
    // Nested objects come back here through readComplex, so this limit also bounds the recursion
    // on the stack. A record holding two records one after another reaches depth 2, not 3, because
    // the count goes back after each, also when one throws.
    if (m_depth >= rpc::MaxDepth)
        fail(QStringLiteral("values nested too deeply"));
    countItem();
    ++m_depth;
    try {
        object->readComplex(*this);
    } catch (...) {
        --m_depth;
        throw;
    }
    --m_depth;
    return object;
}

std::unique_ptr<Object> Reader::readObjectAny(const QByteArray& expectedClass)
{
    const Tag tag = readTag();
    if (tag == Tag::Null)
        return nullptr;
    return objectBody(tag, expectedClass);
}

// Moves past a value whose tag has been read. Scalars have a known size and strings and binaries
// carry a length, but an object states no size, so objectBody has to parse it and the result is
// dropped.
void Reader::skipBody(Tag tag)
{
    switch (tag) {
    case Tag::Null:
        return;
    case Tag::Integer:
        take(4);
        return;
    case Tag::Int64:
    case Tag::Double:
    case Tag::DateTime:
        take(8);
        return;
    case Tag::Boolean:
        booleanBody();
        return;
    case Tag::String:
    case Tag::Binary:
        binaryBody();
        return;
    case Tag::Record:
    case Tag::Array:
        // Unknown fields may hold records of known classes only; the class check keeps this bounded.
        objectBody(tag);
        return;
    }
}

// ---- message

Message::Message() = default;
Message::~Message() = default;

void Message::setCompressionBufferSize(int size)
{
    m_options.compressionBufferSize = qMax(4096, size);
}

void Message::startBody(rpc::BodyKind kind)
{
    m_out.clear();
    Writer w(m_out);
    w.writeU8(static_cast<quint8>(kind));
}

void Message::initializeRequest(const QByteArray& library, const QByteArray& interfaceName, const QByteArray& operation)
{
    // Drops the buffers and reader of the previous call, so one Message can serve several calls in
    // turn. The parameters follow the three names, appended by the write methods.
    clear();
    m_library = library;
    m_interface = interfaceName;
    m_operation = operation;
    startBody(rpc::BodyKind::Request);
    Writer w(m_out);
    w.writeName(library);
    w.writeName(interfaceName);
    w.writeName(operation);
}

QByteArray Message::requestData(const Encryption& encryption) const
{
    return rpc::pack(m_out, m_options, encryption.EncryptionMethod, encryption.EncryptionSendKey);
}

void Message::readReply(const QByteArray& wire, const Encryption& encryption)
{
    // Dropped before m_in is replaced, as it points into that buffer. If unpack throws, reader()
    // then reports that no message has been read instead of going on with the previous reply.
    m_reader.reset();
    m_in = rpc::unpack(wire, encryption.EncryptionMethod, encryption.EncryptionRecvKey, rpc::MaxBodySize,
                       m_options.compressionBufferSize);
    parseReplyBody();
}

void Message::parseReplyBody()
{
    m_reader = std::make_unique<Reader>(m_in.constData(), m_in.size());
    const quint8 kind = m_reader->readU8();
    // A server exception is raised here as ServerException; its class and text are already copied
    // out, so the reader can go first. For a normal reply the reader is left at the first result.
    if (kind == static_cast<quint8>(rpc::BodyKind::Exception)) {
        const QByteArray className = m_reader->readName();
        const QString message = m_reader->readString();
        if (!m_reader->atEnd())
            m_reader->fail(QStringLiteral("unexpected data after the exception"));
        m_reader.reset();
        throw ServerException(message, QString::fromLatin1(className));
    }
    if (kind != static_cast<quint8>(rpc::BodyKind::Reply))
        m_reader->fail(QStringLiteral("body kind %1 where a reply is expected").arg(kind));
}

void Message::readRequest(const QByteArray& wire, const Encryption& encryption, qsizetype maxBodySize,
                          int maxInflateRatio, const rpc::CallBodyLimit& callLimit)
{
    // Requests travel under the client's send key on both sides. A maxBodySize above the
    // protocol's MaxBodySize has no effect.
    readRequestBody(rpc::unpack(wire, encryption.EncryptionMethod, encryption.EncryptionSendKey,
                                std::min(maxBodySize, rpc::MaxBodySize), m_options.compressionBufferSize,
                                maxInflateRatio, callLimit));
}

void Message::readRequestBody(const QByteArray& body)
{
    m_reader.reset();
    m_in = body;
    m_reader = std::make_unique<Reader>(m_in.constData(), m_in.size());
    const quint8 kind = m_reader->readU8();
    if (kind != static_cast<quint8>(rpc::BodyKind::Request))
        m_reader->fail(QStringLiteral("body kind %1 where a request is expected").arg(kind));
    m_library = m_reader->readName();
    m_interface = m_reader->readName();
    m_operation = m_reader->readName();
}

void Message::initializeReply()
{
    // Only m_out is emptied, so request parameters in m_in can still be read while the reply is
    // written.
    startBody(rpc::BodyKind::Reply);
}

QByteArray Message::replyData(const Encryption& encryption) const
{
    return rpc::pack(m_out, m_options, encryption.EncryptionMethod, encryption.EncryptionRecvKey);
}

QByteArray Message::exceptionData(const QString& className, const QString& message, const Encryption& encryption,
                                  const rpc::PackOptions& options)
{
    // A separate body keeps out whatever a failed call had already written to its reply.
    // parseReplyBody expects this order: kind, class name, message.
    QByteArray body;
    Writer w(body);
    w.writeU8(static_cast<quint8>(rpc::BodyKind::Exception));
    QByteArray name = className.toLatin1();
    // writeName would throw for such a name and the message text would be lost with it, so a
    // general class name is sent instead.
    if (name.isEmpty() || name.size() > 255)
        name = QByteArrayLiteral("Exception");
    w.writeName(name);
    w.writeString(message);
    return rpc::pack(body, options, encryption.EncryptionMethod, encryption.EncryptionRecvKey);
}

// A parameter is its name, a tag and the value. An Integer 5 named "Id" takes 8 bytes: 1 for the
// name's length, 2 for the name, 1 for the tag and 4 for the value. The write methods below follow
// the same pattern.
void Message::writeInteger(const QByteArray& name, qint32 v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeInteger(v);
}

void Message::writeInt64(const QByteArray& name, qint64 v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeInt64(v);
}

void Message::writeDouble(const QByteArray& name, double v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeDouble(v);
}

void Message::writeBoolean(const QByteArray& name, bool v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeBoolean(v);
}

void Message::writeDateTime(const QByteArray& name, DayCount v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeDateTime(v);
}

void Message::writeString(const QByteArray& name, const QString& v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeString(v);
}

void Message::writeBinary(const QByteArray& name, const QByteArray& v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeBinary(v);
}

void Message::writeObject(const QByteArray& name, const Object* v)
{
    Writer w(m_out);
    w.writeName(name);
    w.writeObject(v);
}

Reader& Message::reader()
{
    if (!m_reader)
        throw Exception(QStringLiteral("No message has been read"));
    return *m_reader;
}

// Parameters are matched by position and the name only confirms it: there is no search. Reading
// them in another order than they were written fails here, before the value is touched.
void Message::expectName(const QByteArray& name)
{
    Reader& r = reader();
    if (r.atEnd())
        r.fail(QStringLiteral("parameter %1 is missing").arg(QString::fromLatin1(name)));
    const QByteArray actual = r.readName();
    if (actual != name)
        r.fail(QStringLiteral("parameter %1 where %2 is expected")
                   .arg(QString::fromLatin1(actual), QString::fromLatin1(name)));
}

qint32 Message::readInteger(const QByteArray& name)
{
    expectName(name);
    return reader().readInteger();
}

qint64 Message::readInt64(const QByteArray& name)
{
    expectName(name);
    return reader().readInt64();
}

double Message::readDouble(const QByteArray& name)
{
    expectName(name);
    return reader().readDouble();
}

bool Message::readBoolean(const QByteArray& name)
{
    expectName(name);
    return reader().readBoolean();
}

DayCount Message::readDateTime(const QByteArray& name)
{
    expectName(name);
    return reader().readDateTime();
}

QString Message::readString(const QByteArray& name)
{
    expectName(name);
    return reader().readString();
}

QByteArray Message::readBinary(const QByteArray& name)
{
    expectName(name);
    return reader().readBinary();
}

// Hands over the message buffer itself rather than a copy of a large value. With 1000 bytes in
// m_in and the value at 50 to 950, rest takes the last 50 bytes, and value is cut to 950 and then
// loses its first 50, leaving 900.
QByteArray Message::takeBinary(const QByteArray& name)
{
    expectName(name);
    const QByteArray view = reader().readBinaryView();
    if (view.isEmpty())
        return {};
    const qsizetype from = view.constData() - m_in.constData();
    const qsizetype to = from + view.size();
    // What follows the value is small (the remaining parameters): that is what gets copied.
    QByteArray rest = m_in.sliced(to);
    QByteArray value = std::move(m_in);
    m_in = std::move(rest);
    // The old reader points into the buffer that was given away. The new one starts at the next
    // parameter, so offsets in error texts and the item count begin afresh.
    m_reader = std::make_unique<Reader>(m_in.constData(), m_in.size());
    // Shrinking in place: neither step allocates when the buffer is not shared.
    value.truncate(to);
    value.remove(0, from);
    return value;
}

void Message::expectEnd()
{
    if (!reader().atEnd())
        reader().fail(QStringLiteral("unexpected data after the last parameter"));
}

void Message::clear()
{
    // The reader goes before the buffer it points into. The pack options and the three call names
    // are kept.
    m_reader.reset();
    m_in = QByteArray();
    m_out = QByteArray();
}

} // namespace rpc
