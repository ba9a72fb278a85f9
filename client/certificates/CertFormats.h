#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

#include <openssl/evp.h>
#include <openssl/x509.h>

// The file and signature formats of the certificate environment (docs/certificates.md), on OpenSSL.
namespace kivo::cert {

struct X509Free
{
    void operator()(X509* x) const { X509_free(x); }
};
struct PKeyFree
{
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, PKeyFree>;

X509Ptr certFromDer(const QByteArray& der);
QByteArray certToDer(X509* cert);
// The subject's or issuer's common name; empty when there is none.
QString subjectCommonName(X509* cert);
QString issuerCommonName(X509* cert);
// The serial number in upper-case hexadecimal: the certificate's identifier towards the service.
QString serialText(X509* cert);
QDateTime notBefore(X509* cert);
QDateTime notAfter(X509* cert);
bool validAt(X509* cert, const QDateTime& when);

struct Pkcs12Content
{
    PKeyPtr key;
    X509Ptr cert;
    QString friendlyName;
};
// Opens a PKCS#12 file with its password (UTF-8); none when the password is wrong or the data damaged. Any
// iteration count opens, so files written with fewer iterations than writePkcs12 uses stay readable.
std::optional<Pkcs12Content> readPkcs12(const QByteArray& der, const QString& password);
// The iterations of the key's PBKDF2-HMAC-SHA256 and of the MAC's key derivation in the PKCS#12 files
// written here: OWASP's figure for PBKDF2-HMAC-SHA256; opening such a file takes about 0.2 s
// (bench_pkcs12open).
inline constexpr int Pkcs12Iterations = 600000;
// PKCS#12 with the key under AES-256-CBC and PBKDF2-HMAC-SHA256 and a SHA-256 MAC, Pkcs12Iterations each;
// the certificate bag stays unencrypted, as the certificate is public (the backup header carries it too) and
// a second key derivation would double the time every opening takes. Empty on failure.
QByteArray writePkcs12(EVP_PKEY* key, X509* cert, const QString& friendlyName, const QString& password);
// The same content under a new password; empty when the old password is wrong.
QByteArray repackPkcs12(const QByteArray& der, const QString& oldPassword, const QString& newPassword);
// Whether the bytes parse as PKCS#12 at all (no password needed).
bool looksLikePkcs12(const QByteArray& der);
// The subject common name of the certificate readable without the password (certificate bag stored in clear).
QString pkcs12PublicName(const QByteArray& der);

// Writes a file whole (or leaves the old one) and readable and writable by its owner only, from its first
// byte on: backup and store files hold keys.
bool writePrivateFile(const QString& fileName, const QByteArray& data);

// The backup and store file: a text header readable without the password, then the PKCS#12 data.
struct CbiFile
{
    QString userName;
    QString containerId;
    QString provider;
    QString usage = QStringLiteral("1");
    QByteArray certDer;
    QByteArray pkcs12;
};
QByteArray writeCbi(const CbiFile& file);
// None when the magic line, a required field or the PKCS#12 digest is wrong, or when the user name cannot
// stand in the certificate lists (isCertListName).
std::optional<CbiFile> readCbi(const QByteArray& data);

// Random container identifier of 32 to 50 letters and digits.
QString randomContainerId();

// CMS (PKCS#7) detached signature over the bytes, SHA-256, carrying the signer certificate; base64.
QString signDetached(EVP_PKEY* key, X509* cert, const QByteArray& data);
// Verifies a base64 detached signature over the bytes; the signer must chain to the CA and be valid now.
// Gives the signer certificate, or none.
X509Ptr verifyDetached(const QString& signature, const QByteArray& data, X509* ca);

// The text signed at a certificate login: user name, certificate identifier and time (UTC, ISO 8601),
// separated by line feeds.
QByteArray loginProofText(const QString& userName, const QString& certId, const QString& utcTime);

} // namespace kivo::cert
