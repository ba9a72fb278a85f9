/*
 * Converts certificates, keys and signatures between OpenSSL objects and plain bytes or text.
 * PKCS#12 data is opened and written under a password, and the backup file puts a readable header
 * in front of it, with a digest that ties the header to the data. For a login, loginProofText
 * gives the bytes to sign, signDetached signs and verifyDetached checks against a CA. Failures
 * come back as empty values, false or none, and several functions clear OpenSSL's error queue so
 * that a later call does not meet a stale error.
 */
#include "CertFormats.h"

#include "CertEnvironment.h"

#include <QCryptographicHash>
#include <QList>
#include <QSaveFile>
#include <QStringList>

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace kivo::cert {

namespace {

// writeCbi starts the file with this text and readCbi demands it, followed by CR LF, so changing
// it makes existing files unreadable.
const QByteArray CbiMagic = QByteArrayLiteral("KIVO-CBI 1");

struct BioFree
{
    void operator()(BIO* b) const { BIO_free(b); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The BIO reads straight from the array's memory without copying it, so the array must outlive the
// BIO and stay unchanged.
BioPtr memBio(const QByteArray& data)
{
    return BioPtr(BIO_new_mem_buf(data.constData(), static_cast<int>(data.size())));
}

QByteArray bioBytes(BIO* bio)
{
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    return QByteArray(p, static_cast<qsizetype>(n));
}

QString nameEntry(X509_NAME* name, int nid)
{
    if (!name)
        return {};
    // Starting at -1 searches from the first entry, so a name with several entries of this kind
    // yields the first.
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
    unsigned char* utf8 = nullptr;
    const int len = ASN1_STRING_to_UTF8(&utf8, data);
    if (len < 0)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(utf8), len);
    OPENSSL_free(utf8);
    return text;
}

QDateTime asn1Time(const ASN1_TIME* t)
{
    struct tm tm
    { };
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return {};
    // tm counts years from 1900 and months from 0: 125 and 5 become June 2025. ASN1_TIME_to_tm
    // gives GMT, hence Qt::UTC.
    return QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                     Qt::UTC);
}

QByteArray sha256Hex(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

} // namespace

X509Ptr certFromDer(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

QByteArray certToDer(X509* cert)
{
    if (!cert)
        return {};
    unsigned char* out = nullptr;
    const int len = i2d_X509(cert, &out);
    if (len <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return der;
}

QString subjectCommonName(X509* cert)
{
    return cert ? nameEntry(X509_get_subject_name(cert), NID_commonName) : QString();
}

QString issuerCommonName(X509* cert)
{
    return cert ? nameEntry(X509_get_issuer_name(cert), NID_commonName) : QString();
}

QString serialText(X509* cert)
{
    if (!cert)
        return {};
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    if (!bn)
        return {};
    // BN_bn2hex writes whole bytes, so serial 2748 becomes "0ABC", not "ABC"; anything compared
    // with this text needs the same leading zero.
    char* hex = BN_bn2hex(bn);
    const QString text = QString::fromLatin1(hex);
    OPENSSL_free(hex);
    BN_free(bn);
    return text;
}

QDateTime notBefore(X509* cert)
{
    return cert ? asn1Time(X509_get0_notBefore(cert)) : QDateTime();
}

QDateTime notAfter(X509* cert)
{
    return cert ? asn1Time(X509_get0_notAfter(cert)) : QDateTime();
}

bool validAt(X509* cert, const QDateTime& when)
{
    const QDateTime from = notBefore(cert);
    const QDateTime to = notAfter(cert);
    // Both ends count as valid. A null certificate gives invalid dates and therefore false.
    return when.isValid() && from.isValid() && to.isValid() && from <= when && when <= to;
}

std::optional<Pkcs12Content> readPkcs12(const QByteArray& der, const QString& password)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    if (!p12)
        return std::nullopt;
    const QByteArray pass = password.toUtf8();
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* ca = nullptr;
    const int ok = PKCS12_parse(p12, pass.constData(), &key, &cert, &ca);
    PKCS12_free(p12);
    // Further certificates in the file are not used, but PKCS12_parse hands them over and they
    // must be freed here.
    sk_X509_pop_free(ca, X509_free);
    ERR_clear_error();
    // The right password alone is not enough: a file lacking the key or the certificate also gives
    // none, and whichever part did come out is freed.
    if (ok != 1 || !key || !cert) {
        EVP_PKEY_free(key);
        X509_free(cert);
        return std::nullopt;
    }
    Pkcs12Content content;
    content.key.reset(key);
    content.cert.reset(cert);
    int len = 0;
    // PKCS12_parse leaves the friendly name as the certificate's alias. The pointer belongs to the
    // certificate, so the text is copied.
    if (const unsigned char* alias = X509_alias_get0(cert, &len))
        content.friendlyName = QString::fromUtf8(reinterpret_cast<const char*>(alias), len);
    return content;
}

QByteArray writePkcs12(EVP_PKEY* key, X509* cert, const QString& friendlyName, const QString& password)
{
    const QByteArray pass = password.toUtf8();
    const QByteArray name = friendlyName.toUtf8();
    // AES-256-CBC makes OpenSSL use PBES2 with PBKDF2-HMAC-SHA256; -1 leaves the certificate bag unencrypted;
    // the MAC's digest defaults to SHA-256.
    PKCS12* p12 = PKCS12_create(pass.constData(), name.isEmpty() ? nullptr : name.constData(), key, cert, nullptr,
                                NID_aes_256_cbc, -1, Pkcs12Iterations, Pkcs12Iterations, 0);
    if (!p12)
        return {};
    unsigned char* out = nullptr;
    const int len = i2d_PKCS12(p12, &out);
    PKCS12_free(p12);
    if (len <= 0)
        return {};
    QByteArray der(reinterpret_cast<const char*>(out), len);
    OPENSSL_free(out);
    return der;
}

QByteArray repackPkcs12(const QByteArray& der, const QString& oldPassword, const QString& newPassword)
{
    auto content = readPkcs12(der, oldPassword);
    if (!content)
        return {};
    // The friendly name is carried over, and the key derivation is redone with Pkcs12Iterations,
    // so a file written with fewer iterations comes out with the current count.
    return writePkcs12(content->key.get(), content->cert.get(), content->friendlyName, newPassword);
}

bool looksLikePkcs12(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    PKCS12_free(p12);
    ERR_clear_error();
    return p12 != nullptr;
}

QString pkcs12PublicName(const QByteArray& der)
{
    const auto* p = reinterpret_cast<const unsigned char*>(der.constData());
    PKCS12* p12 = d2i_PKCS12(nullptr, &p, static_cast<long>(der.size()));
    if (!p12)
        return {};
    QString name;
    STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(p12);
    // Ends at the first certificate that has a common name; one without a name leaves the text
    // empty and the search goes on.
    for (int i = 0; safes && i < sk_PKCS7_num(safes) && name.isEmpty(); ++i) {
        PKCS7* safe = sk_PKCS7_value(safes, i);
        if (OBJ_obj2nid(safe->type) != NID_pkcs7_data)
            continue; // encrypted: needs the password
        STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
        for (int j = 0; bags && j < sk_PKCS12_SAFEBAG_num(bags) && name.isEmpty(); ++j) {
            const PKCS12_SAFEBAG* bag = sk_PKCS12_SAFEBAG_value(bags, j);
            if (PKCS12_SAFEBAG_get_nid(bag) != NID_certBag)
                continue;
            if (X509* cert = PKCS12_SAFEBAG_get1_cert(bag)) {
                name = subjectCommonName(cert);
                X509_free(cert);
            }
        }
        sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
    }
    sk_PKCS7_pop_free(safes, PKCS7_free);
    PKCS12_free(p12);
    ERR_clear_error();
    return name;
}

bool writePrivateFile(const QString& fileName, const QByteArray& data)
{
    QSaveFile file(fileName);
    if (fileName.trimmed().isEmpty() || !file.open(QIODevice::WriteOnly))
        return false;
    // Set on the open temporary file, so the data is never readable by others, not even before the rename.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(data) != data.size())
        return false;
    // Only commit replaces the target. On the earlier returns QSaveFile discards its temporary
    // file and the old file stays.
    return file.commit();
}

QByteArray writeCbi(const CbiFile& file)
{
    QByteArray out = CbiMagic + "\r\n";
    // Base64 keeps a name with line breaks or non-ASCII characters from disturbing the header's
    // lines.
    out += "UserName: " + file.userName.toUtf8().toBase64() + "\r\n";
    out += "ContainerId: " + file.containerId.toUtf8() + "\r\n";
    out += "Provider: " + file.provider.toUtf8() + "\r\n";
    out += "Usage: " + file.usage.toUtf8() + "\r\n";
    out += "Certificate: " + file.certDer.toBase64() + "\r\n";
    out += "Pkcs12-SHA256: " + sha256Hex(file.pkcs12) + "\r\n";
    out += "\r\n";
    out += file.pkcs12;
    return out;
}

std::optional<CbiFile> readCbi(const QByteArray& data)
{
    // The first blank line ends the header. The binary PKCS#12 data may hold the same four bytes,
    // but only after it, so the first match is the right one.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0 || !data.startsWith(CbiMagic + "\r\n"))
        return std::nullopt;
    const QList<QByteArray> lines = data.left(end).split('\n');
    CbiFile file;
    QByteArray digest;
    // Index 0 is the magic line. Splitting at LF leaves a CR on the lines, which trimmed removes;
    // a line without a key before a colon rejects the whole file.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return std::nullopt;
        const QByteArray key = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (key == "UserName")
            file.userName = QString::fromUtf8(QByteArray::fromBase64(value));
        else if (key == "ContainerId")
            file.containerId = QString::fromUtf8(value);
        else if (key == "Provider")
            file.provider = QString::fromUtf8(value);
        else if (key == "Usage")
            file.usage = QString::fromUtf8(value);
        else if (key == "Certificate")
            file.certDer = QByteArray::fromBase64(value);
        else if (key == "Pkcs12-SHA256")
            digest = value.toLower();
        // Unknown fields are left for later versions.
    }
    file.pkcs12 = data.mid(end + 4);
    // Provider and Usage may be missing, Usage then keeping its default "1". The digest covers
    // everything after the blank line, so a truncated file or appended bytes give none.
    if (!isCertListName(file.userName) || file.containerId.isEmpty() || file.certDer.isEmpty()
        || digest != sha256Hex(file.pkcs12) || !certFromDer(file.certDer))
        return std::nullopt;
    return file;
}

QString randomContainerId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[51];
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return {};
    // The remainder is 0 to 18, so the length is 32 to 50 and the loop reaches bytes[50] at most,
    // hence the 51 bytes. A first byte of 200 gives 200 % 19 = 10 and so 42 characters.
    const int length = 32 + bytes[0] % 19;
    QString id;
    for (int i = 1; i <= length; ++i)
        id += QLatin1Char(alphabet[bytes[i] % 62]);
    return id;
}

// CMS_DETACHED leaves the data out of the result, so the verifier must supply the same bytes.
// CMS_BINARY stops line-end conversion, and verifyDetached has to pass it as well.
QString signDetached(EVP_PKEY* key, X509* cert, const QByteArray& data)
{
    if (!key || !cert)
        return {};
    BioPtr in = memBio(data);
    // SHA-256 is OpenSSL 3's default digest for CMS signing.
    CMS_ContentInfo* cms = CMS_sign(cert, key, nullptr, in.get(), CMS_DETACHED | CMS_BINARY);
    if (!cms) {
        ERR_clear_error();
        return {};
    }
    BioPtr out(BIO_new(BIO_s_mem()));
    const bool ok = i2d_CMS_bio(out.get(), cms) == 1;
    CMS_ContentInfo_free(cms);
    return ok ? QString::fromLatin1(bioBytes(out.get()).toBase64()) : QString();
}

X509Ptr verifyDetached(const QString& signature, const QByteArray& data, X509* ca)
{
    const QByteArray der = QByteArray::fromBase64(signature.toLatin1());
    if (der.isEmpty() || !ca)
        return nullptr;
    BioPtr derBio = memBio(der);
    CMS_ContentInfo* cms = d2i_CMS_bio(derBio.get(), nullptr);
    if (!cms) {
        ERR_clear_error();
        return nullptr;
    }
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference, so freeing it below leaves the caller's CA usable.
    X509_STORE_add_cert(store, ca);
    BioPtr content = memBio(data);
    X509Ptr signer;
    if (CMS_verify(cms, nullptr, store, content.get(), nullptr, CMS_BINARY) == 1) {
        STACK_OF(X509)* signers = CMS_get0_signers(cms);
        // A signature with several signers gives none, as the result can name only one.
        if (signers && sk_X509_num(signers) == 1) {
            X509* s = sk_X509_value(signers, 0);
            // The signers belong to cms, which is freed below; the extra reference keeps the
            // returned certificate alive. For the same reason sk_X509_free releases just the list.
            X509_up_ref(s);
            signer.reset(s);
        }
        sk_X509_free(signers);
    }
    ERR_clear_error();
    X509_STORE_free(store);
    CMS_ContentInfo_free(cms);
    return signer;
}

// Signer and verifier must build identical bytes, so a change to the first line, the order or the
// separators invalidates existing proofs. No line feed follows the time.
QByteArray loginProofText(const QString& userName, const QString& certId, const QString& utcTime)
{
    return QByteArrayLiteral("KIVO-CERT-LOGIN\n") + userName.toUtf8() + '\n' + certId.toUtf8() + '\n'
        + utcTime.toUtf8();
}

} // namespace kivo::cert
