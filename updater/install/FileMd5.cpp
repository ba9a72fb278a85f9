/*
 * Wraps OpenSSL's digest context as a running MD5 and builds whole-file hashing on it. Bytes go in
 * through add, and hex closes the digest and starts a fresh one, so one object can serve several
 * inputs in turn.
 */
#include "FileMd5.h"

#include <QFile>

#include <openssl/evp.h>

struct kivoupdate::Md5Stream::Impl
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

kivoupdate::Md5Stream::Md5Stream()
    : m_impl(std::make_unique<Impl>())
{
    reset();
}

kivoupdate::Md5Stream::~Md5Stream() = default;

void kivoupdate::Md5Stream::reset()
{
    EVP_DigestInit_ex(m_impl->ctx, EVP_md5(), nullptr);
}

void kivoupdate::Md5Stream::add(const char* data, qint64 size)
{
    // A negative size cast to size_t would become a huge length, so it is ignored like zero.
    if (size > 0)
        EVP_DigestUpdate(m_impl->ctx, data, static_cast<size_t>(size));
}

QString kivoupdate::Md5Stream::hex()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_impl->ctx, digest, &length);
    // A finalized context takes no more data until it is initialized again; a second hex call
    // right away therefore gives the digest of empty input.
    reset();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<int>(length)).toHex());
}

QString kivoupdate::fileMd5Hex(const QString& path)
{
    Md5Stream md5;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Blocks, not a mapping of the whole file: memory stays small whatever the size.
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = file.read(block.data(), block.size());
            if (n <= 0) {
                // A read error part-way must not pass for the digest of what came before it.
                if (n < 0)
                    md5.reset();
                break;
            }
            md5.add(block.constData(), n);
        }
    }
    return md5.hex();
}

bool kivoupdate::sameHash(const QString& digest, const QString& manifestHash)
{
    // Only the manifest side is trimmed, and an empty digest matches nothing, not even an empty
    // manifest hash.
    return !digest.isEmpty() && digest.compare(manifestHash.trimmed(), Qt::CaseInsensitive) == 0;
}
