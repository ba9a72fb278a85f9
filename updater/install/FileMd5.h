#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

namespace kivoupdate {

// MD5 (RFC 1321) fed piece by piece, so a download is hashed while its bytes arrive.
class Md5Stream
{
public:
    Md5Stream();
    ~Md5Stream();
    Md5Stream(const Md5Stream&) = delete;
    Md5Stream& operator=(const Md5Stream&) = delete;

    void reset();
    void add(const char* data, qint64 size);
    void add(const QByteArray& data) { add(data.constData(), data.size()); }
    // 32 lower-case hexadecimal digits of what was added since the last reset.
    QString hex();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The MD5 of a file's bytes, read in blocks, as 32 lower-case hexadecimal digits; a file that cannot be read
// gives the digest of empty input.
QString fileMd5Hex(const QString& path);

// True when the digest matches the manifest's hash without regard to letter case.
bool sameHash(const QString& digest, const QString& manifestHash);

} // namespace kivoupdate
