#pragma once

#include "Encryption.h"
#include "RecordCodec.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace rpc {

// Value tags of the message body (docs/protocol.md).
enum class Tag : quint8
{
    Null = 0x00,
    Integer = 0x01,
    Int64 = 0x02,
    Double = 0x03,
    Boolean = 0x04,
    DateTime = 0x05,
    String = 0x06,
    Binary = 0x07,
    Record = 0x08,
    Array = 0x09,
};

inline constexpr quint8 ProtocolVersion = 1;
inline constexpr int HeaderSize = 12;
// Largest message body (before compression and encryption) either side builds or accepts: the largest ticket upload
// (96 MiB) with its envelope.
inline constexpr qsizetype MaxBodySize = 96 * 1024 * 1024 + 64 * 1024;
// Largest envelope payload: a body that did not compress, plus the cipher's IV and padding.
inline constexpr qsizetype MaxPayloadSize = MaxBodySize + 4 + 16;
inline constexpr qsizetype MaxWireSize = HeaderSize + MaxPayloadSize;
// Records and arrays nested deeper than this are refused.
inline constexpr int MaxDepth = 16;
// Records, arrays and array elements one message may hold; bounds the memory a small message can claim.
inline constexpr int MaxItems = 1 << 18;

inline constexpr int DefaultCompressionBufferSize = 256 * 1024;
inline constexpr int DefaultMinSizeForCompression = 4096;

enum class BodyKind : quint8
{
    Request = 1,
    Reply = 2,
    Exception = 3,
};

struct PackOptions
{
    bool useCompression = true;
    int minSizeForCompression = DefaultMinSizeForCompression;
    int compressionBufferSize = DefaultCompressionBufferSize;
};

// The envelope: header, optional zlib compression, optional encryption. Key is the 32-digit hex key of the
// direction (ignored for method 0).
QByteArray pack(const QByteArray& body, const PackOptions& options, int encryptionMethod, const QString& key);
// The largest body one call may have, by the interface and operation its request names (both empty when the
// body names none): a server lets only the calls that need it inflate large.
using CallBodyLimit = std::function<qsizetype(const QByteArray& interfaceName, const QByteArray& operation)>;

// Refuses, with an Exception, anything but a well-formed envelope whose method matches; never allocates
// more than maxBodySize for the body whatever the length fields say. With maxInflateRatio, a compressed body
// announcing more than that many times its compressed size (and more than MinRatioCapped) is refused before
// it is inflated. With callLimit, a body larger than its call's limit is refused after the first piece that
// names the call is inflated.
QByteArray unpack(const QByteArray& wire, int encryptionMethod, const QString& key, qsizetype maxBodySize = MaxBodySize,
                  int bufferSize = DefaultCompressionBufferSize, int maxInflateRatio = 0,
                  const CallBodyLimit& callLimit = {});
// Bodies up to this size may inflate from any compressed size.
inline constexpr qsizetype MinRatioCapped = 1024 * 1024;

// Writes tagged values into a message body.
class Writer
{
public:
    explicit Writer(QByteArray& out)
        : m_out(out)
    { }

    // The binary message never asks records for declaration order.
    bool strictOrder() const { return false; }

    void writeName(const QByteArray& name);
    void writeInteger(qint32 v);
    void writeInt64(qint64 v);
    void writeDouble(double v);
    void writeBoolean(bool v);
    void writeDateTime(DayCount v);
    void writeString(const QString& v);
    void writeBinary(const QByteArray& v);
    // A null pointer travels as Null.
    void writeObject(const Object* object);

    void writeU8(quint8 v);
    void writeU16(quint16 v);
    void writeU32(quint32 v);
    void writeU64(quint64 v);
    void writeTag(Tag tag) { writeU8(static_cast<quint8>(tag)); }

private:
    QByteArray& m_out;
};

// Reads tagged values from a message body; every read checks the bytes left before it trusts a length.
class Reader
{
public:
    Reader(const char* data, qsizetype size)
        : m_data(data)
        , m_size(size)
    { }

    bool strictOrder() const { return false; }
    bool atEnd() const { return m_pos >= m_size; }
    qsizetype remaining() const { return m_size - m_pos; }

    QByteArray readName();
    Tag readTag();
    void expectTag(Tag expected, Tag actual) const;

    qint32 readInteger();
    qint64 readInt64();
    double readDouble();
    bool readBoolean();
    DayCount readDateTime();
    QString readString();
    QByteArray readBinary();
    // The next binary value as a view of the bytes being read (no copy): valid while they are.
    QByteArray readBinaryView();

    // Bodies of values whose tag has already been read.
    qint32 integerBody();
    qint64 int64Body();
    double doubleBody();
    bool booleanBody();
    QString stringBody();
    QByteArray binaryBody();
    // A record or array after its tag: class name, registry lookup, then its own read operation.
    std::unique_ptr<Object> objectBody(Tag tag, const QByteArray& expectedClass = {});
    // Skips a value of any kind after its tag.
    void skipBody(Tag tag);

    std::unique_ptr<Object> readObjectAny(const QByteArray& expectedClass = {});
    template<class T>
    std::unique_ptr<T> readObject()
    {
        auto object = readObjectAny(T::staticClassName());
        return std::unique_ptr<T>(static_cast<T*>(object.release()));
    }

    quint8 readU8();
    quint16 readU16();
    quint32 readU32();
    quint64 readU64();

    [[noreturn]] void fail(const QString& what) const;
    // Counts one record, array or array element against MaxItems.
    void countItem();

private:
    const char* take(qsizetype n);

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    int m_depth = 0;
    int m_items = 0;
};

// The message object of a call: builds the request, then reads the reply (client), or reads the request
// and builds the reply (server). Named values of the body are read back in the order they were written.
class Message
{
public:
    Message();
    virtual ~Message();
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // Compression settings: messages of at least minSizeForCompression bytes travel compressed.
    bool useCompression() const { return m_options.useCompression; }
    void setUseCompression(bool on) { m_options.useCompression = on; }
    int minSizeForCompression() const { return m_options.minSizeForCompression; }
    void setMinSizeForCompression(int size) { m_options.minSizeForCompression = size; }
    int compressionBufferSize() const { return m_options.compressionBufferSize; }
    void setCompressionBufferSize(int size);
    const rpc::PackOptions& packOptions() const { return m_options; }
    void setPackOptions(const rpc::PackOptions& options) { m_options = options; }

    // Client side.
    void initializeRequest(const QByteArray& library, const QByteArray& interfaceName, const QByteArray& operation);
    QByteArray requestData(const Encryption& encryption) const;
    // Unpacks and checks the reply; a server exception in it is raised here.
    void readReply(const QByteArray& wire, const Encryption& encryption);

    // Server side.
    // A body (after decryption and inflation) above maxBodySize is refused before it is built.
    void readRequest(const QByteArray& wire, const Encryption& encryption, qsizetype maxBodySize = rpc::MaxBodySize,
                     int maxInflateRatio = 0, const rpc::CallBodyLimit& callLimit = {});
    void readRequestBody(const QByteArray& body);
    void initializeReply();
    QByteArray replyData(const Encryption& encryption) const;
    static QByteArray exceptionData(const QString& className, const QString& message, const Encryption& encryption,
                                    const rpc::PackOptions& options = {});
    const QByteArray& library() const { return m_library; }
    const QByteArray& interfaceName() const { return m_interface; }
    const QByteArray& operation() const { return m_operation; }

    // Named values, in message order.
    void writeInteger(const QByteArray& name, qint32 v);
    void writeInt64(const QByteArray& name, qint64 v);
    void writeDouble(const QByteArray& name, double v);
    void writeBoolean(const QByteArray& name, bool v);
    void writeDateTime(const QByteArray& name, DayCount v);
    void writeString(const QByteArray& name, const QString& v);
    void writeBinary(const QByteArray& name, const QByteArray& v);
    void writeObject(const QByteArray& name, const Object* v);

    qint32 readInteger(const QByteArray& name);
    qint64 readInt64(const QByteArray& name);
    double readDouble(const QByteArray& name);
    bool readBoolean(const QByteArray& name);
    DayCount readDateTime(const QByteArray& name);
    QString readString(const QByteArray& name);
    QByteArray readBinary(const QByteArray& name);
    // The binary value without a copy: the body's buffer is handed over, cut down to the value, and the values
    // after it stay readable.
    QByteArray takeBinary(const QByteArray& name);
    template<class T>
    std::unique_ptr<T> readObject(const QByteArray& name)
    {
        expectName(name);
        return reader().readObject<T>();
    }
    // Every value has been read: anything left is an error.
    void expectEnd();

    // Releases both bodies.
    void clear();

private:
    void expectName(const QByteArray& name);
    Reader& reader();
    void startBody(rpc::BodyKind kind);
    void parseReplyBody();

    rpc::PackOptions m_options;
    QByteArray m_out;
    QByteArray m_in;
    std::unique_ptr<Reader> m_reader;
    QByteArray m_library;
    QByteArray m_interface;
    QByteArray m_operation;
};

// Releases the message's bodies whatever way the call ends.
class MessageScope
{
public:
    explicit MessageScope(Message& message)
        : m_message(message)
    { }
    ~MessageScope() { m_message.clear(); }
    MessageScope(const MessageScope&) = delete;
    MessageScope& operator=(const MessageScope&) = delete;

private:
    Message& m_message;
};

// An exception raised by the server and carried in the reply; raised again on the client.
class ServerException : public KivoException
{
public:
    ServerException(const QString& message, const QString& className)
        : KivoException(message, className)
    { }
};

} // namespace rpc
