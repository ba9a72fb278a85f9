/*
 * Issues user certificates from two authorities kept in the store and checks what their owners
 * sign, at login and on each bet of a certificate session. ensure() makes the tables and
 * authorities that the other steps read, so it has to come first; issue() and certificateLogin()
 * call it themselves. A login passes through certificateLogin() to checkLogin() and on to
 * verifySignature(), and leaves a row that ties the session to a certificate serial.
 * checkBetSignature() later uses that row to decide whether a bet must be signed. The issue-cert
 * command runs the same issue() and hands the result to a file or a token.
 */
#include "DevCertAuthority.h"

#include "CertEnvironment.h"
#include "CertFormats.h"
#include "Clock.h"
#include "DelimitedText.h"
#include "DevBetRules.h"
#include "DevPassword.h"
#include "DevSettings.h"
#include "DevStore.h"
#include "Games.h"
#include "KivoException.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSaveFile>

#include <libp11.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <cstdio>

using namespace kivo::cert;
using namespace MainContract;

namespace dev {

namespace {

// These two names are the row keys of dev_cert_authorities. With a changed name ensure() would
// find no row and make a new authority, and certificates signed by the old one would stop
// verifying.
const QString RealCa = QStringLiteral("real");
const QString VirtualCa = QStringLiteral("virtual");
const QString RealCaName = QStringLiteral("Kivo Dev Certificate Authority");
// First of the three fields of a login proof, which are separated by semicolons; checkLogin()
// refuses a proof that starts with anything else.
const QString LoginProofPrefix = QStringLiteral("KIVO-CERT-LOGIN-1");
// How far the proof's time may be from the service's clock.
constexpr qint64 ProofWindowSeconds = 300;

// The null cipher and password leave the PEM unencrypted, which is why keyFromPem() can read it
// back without asking for a password.
QByteArray keyPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    // The bytes belong to the BIO, so they are copied here, before BIO_free() releases them.
    QByteArray pem(p, static_cast<qsizetype>(n));
    BIO_free(bio);
    return pem;
}

QByteArray certPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* p = nullptr;
    const long n = BIO_get_mem_data(bio, &p);
    QByteArray pem(p, static_cast<qsizetype>(n));
    BIO_free(bio);
    return pem;
}

// Gives a null pointer when the text is not a readable private key; loadAuthority() turns that
// into an exception. The BIO reads straight from the array's memory, so it is freed while pem is
// still alive.
PKeyPtr keyFromPem(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return PKeyPtr(key);
}

X509Ptr certFromPem(const QByteArray& pem)
{
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return X509Ptr(cert);
}

// Adds one extension given in OpenSSL's configuration syntax, where a leading "critical," sets the
// critical flag. The context holds the issuer and subject certificates but no configuration
// database, so a value cannot refer to a configuration section.
void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        throw KivoException(QStringLiteral("certificate extension refused"));
    // The certificate takes its own copy of the extension, so ours is freed below; -1 appends it
    // after those already there.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate of the subject's key, signed by the issuer's key (self-signed when the issuer is null).
X509Ptr makeCert(EVP_PKEY* key, const QString& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                 const QDateTime& from, const QDateTime& to)
{
    X509Ptr cert(X509_new());
    // The version field counts from zero, so 2 means X.509 v3, the version that allows the
    // extensions added below.
    X509_set_version(cert.get(), 2);
    // Nine random bytes whose first ends up between 0x10 and 0x7f. A first byte of 0x83, for
    // example, becomes 0x03 and then 0x13, and 0xE5 becomes 0x65 and then 0x75.
    unsigned char serial[9];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f; // positive
    serial[0] |= 0x10; // no leading zero: the text form keeps its length
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    ASN1_TIME_set(X509_getm_notBefore(cert.get()), from.toSecsSinceEpoch());
    ASN1_TIME_set(X509_getm_notAfter(cert.get()), to.toSecsSinceEpoch());
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1,
                               -1, 0);
    // The name is copied as it is now, so the subject must be complete before this line; a
    // self-signed certificate would otherwise get an issuer different from its subject.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    X509* signerCert = issuer ? issuer : cert.get();
    // An authority may sign certificates and revocation lists but not texts. A user's certificate
    // is the reverse: it may sign login proofs and bets, but cannot act as an issuer.
    if (ca) {
        addExtension(cert.get(), signerCert, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signerCert, NID_basic_constraints, "CA:FALSE");
        addExtension(cert.get(), signerCert, NID_key_usage, "critical,digitalSignature,nonRepudiation");
    }
    // Signing comes last because the signature covers all fields and extensions set above; a later
    // change would invalidate it. X509_sign() returns the signature's length, so zero or less
    // means failure.
    if (X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) <= 0)
        throw KivoException(QStringLiteral("certificate signing failed"));
    return cert;
}

// Users get RSA keys, which every token takes; the authorities EC P-256 keys, quick to make at first start.
PKeyPtr newKey(bool authority = false)
{
    PKeyPtr key(authority ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
    if (!key)
        throw KivoException(QStringLiteral("key generation failed"));
    return key;
}

// The two halves of one stored authority. loadAuthority() returns the pair only when both could be
// parsed, so its callers use the pointers without testing them.
struct Authority
{
    PKeyPtr key;
    X509Ptr cert;
};

// Whether a base64 text is written the one canonical way: the alphabet, padding to a multiple of four, no
// spare bits set, nothing else. The lenient decoder skips what is not base64, so one proof could otherwise be
// sent in many spellings.
bool isCanonicalBase64(const QString& text)
{
    // Characters outside Latin-1 are lost in this conversion, so the text must survive the way
    // back unchanged. An empty text is refused as well.
    const QByteArray latin = text.toLatin1();
    if (latin.isEmpty() || QString::fromLatin1(latin) != text)
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
    // Encoding the decoded bytes again must give the same text. "QQ==" stands for the single byte
    // 0x41 and passes; "QR==" carries the same byte with a spare bit set, and would be written
    // back as "QQ==", so it is refused.
    return decoded && !decoded.decoded.isEmpty() && decoded.decoded.toBase64() == latin;
}

// Reads and parses the authority anew on each call. It makes nothing itself: a missing row or an
// unreadable key or certificate raises KivoException, so ensure() must have run on this store
// before.
Authority loadAuthority(DevStore& store, const QString& which)
{
    QSqlDatabase db = store.connection();
    QSqlQuery q
        = exec(db, QStringLiteral("SELECT key_pem, cert_pem FROM dev_cert_authorities WHERE name = ?"), {which});
    if (!q.next())
        throw KivoException(QStringLiteral("the certificate authority is missing"));
    Authority a {keyFromPem(q.value(0).toByteArray()), certFromPem(q.value(1).toByteArray())};
    if (!a.key || !a.cert)
        throw KivoException(QStringLiteral("the certificate authority is damaged"));
    return a;
}

} // namespace

// Keeps references only, so the store and the clock must outlive this object. Nothing is created
// until ensure() is called.
DevCertAuthority::DevCertAuthority(DevStore& store, IClock& clock)
    : m_store(store)
    , m_clock(clock)
{ }

// May be called again and again: tables and authorities that exist are left as they are. The count
// of rows and the insert that depends on it share one exclusive transaction, so that another
// process starting at the same time does not come between them.
void DevCertAuthority::ensure()
{
    m_store.exclusiveTransaction([&](QSqlDatabase& db) {
        execSchema(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS dev_cert_authorities (name TEXT PRIMARY KEY, key_pem "
                                  "TEXT NOT NULL, cert_pem TEXT NOT NULL)"));
        execSchema(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS dev_issued_certs (serial TEXT PRIMARY KEY, user_id "
                                  "INTEGER NOT NULL, user_name TEXT NOT NULL COLLATE NOCASE, is_virtual INTEGER NOT "
                                  "NULL, cert_der BLOB NOT NULL, created REAL NOT NULL, revoked INTEGER NOT NULL "
                                  "DEFAULT 0)"));
        execSchema(db,
                   QStringLiteral("CREATE TABLE IF NOT EXISTS dev_cert_logins (login_id INTEGER PRIMARY KEY, serial "
                                  "TEXT NOT NULL)"));
        const QDateTime now = m_clock.now().toUTC();
        for (const QString& which : {RealCa, VirtualCa}) {
            // An existing authority is kept, since a new key would no longer match the
            // certificates already signed with the old one.
            if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM dev_cert_authorities WHERE name = ?"), {which}).toInt()
                > 0)
                continue;
            PKeyPtr key = newKey(true);
            // Null issuer arguments make the certificate self-signed. Its validity starts a day
            // back, so a machine whose clock is some hours behind accepts it too.
            X509Ptr cert = makeCert(key.get(), which == VirtualCa ? VirtualIssuer : RealCaName, nullptr, nullptr, true,
                                    now.addDays(-1), now.addYears(20));
            exec(db, QStringLiteral("INSERT INTO dev_cert_authorities (name, key_pem, cert_pem) VALUES (?, ?, ?)"),
                 {which, QString::fromLatin1(keyPem(key.get())), QString::fromLatin1(certPem(cert.get()))});
        }
    });
}

// Gives out the certificate alone, not the key stored beside it. Any name without a row raises
// KivoException.
QByteArray DevCertAuthority::caPem(const QString& which)
{
    return certPem(loadAuthority(m_store, which).cert.get());
}

// Looks up the user, signs a new key with the chosen authority, packs the results and records the
// certificate as the last step, so a failure on the way leaves no row. The store gets the
// certificate but not the user's key: the returned pkcs12 and cbi hold the key, and it cannot be
// fetched from the store later.
DevCertAuthority::Issued DevCertAuthority::issue(const QString& userName, bool isVirtual, const QString& password,
                                                 int days)
{
    ensure();
    if (password.isEmpty())
        throw KivoException(QStringLiteral("the certificate needs a password"));
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = exec(db, QStringLiteral("SELECT id, user_name FROM users WHERE user_name = ?"), {userName});
    if (!q.next())
        throw KivoException(QStringLiteral("no user '%1'").arg(userName));
    const qint64 userId = q.value(0).toLongLong();
    // The name as stored goes into the certificate, the backup and the table, rather than the
    // spelling the caller passed.
    const QString name = q.value(1).toString();
    // Ends the read here, so that the statement is not still open when the transaction below
    // writes.
    q.finish();

    const Authority ca = loadAuthority(m_store, isVirtual ? VirtualCa : RealCa);
    const QDateTime now = m_clock.now().toUTC();
    PKeyPtr key = newKey();
    // Valid from ten minutes ago, so a slightly slow clock elsewhere does not reject it: issued at
    // 12:00 with 365 days, it runs from 11:50 today until 12:00 on the 365th day from now.
    X509Ptr cert = makeCert(key.get(), name, ca.cert.get(), ca.key.get(), false, now.addSecs(-600), now.addDays(days));
    Issued issued;
    issued.serial = serialText(cert.get());
    // The exact DER bytes matter: verifySignature() compares a signer's certificate with the
    // stored copy byte for byte.
    issued.certDer = certToDer(cert.get());
    issued.pkcs12 = writePkcs12(key.get(), cert.get(), name, password);
    issued.containerId = randomContainerId();
    CbiFile file;
    file.userName = name;
    file.containerId = issued.containerId;
    file.provider = ProviderSoftware;
    file.certDer = issued.certDer;
    file.pkcs12 = issued.pkcs12;
    issued.cbi = writeCbi(file);
    // An empty result counts as a failed write. The test stands before the transaction, so an
    // unusable certificate is not recorded as issued.
    if (issued.pkcs12.isEmpty() || issued.serial.isEmpty())
        throw KivoException(QStringLiteral("the certificate could not be written"));
    m_store.transaction([&](QSqlDatabase& tx) {
        // The revoked column is left to its default of 0. As the serial is the primary key, a
        // repeated serial makes the insert fail instead of replacing another user's certificate.
        exec(tx,
             QStringLiteral("INSERT INTO dev_issued_certs (serial, user_id, user_name, is_virtual, cert_der, created) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {issued.serial, userId, name, isVirtual ? 1 : 0, issued.certDer, kivo::toDayCount(m_clock.now())});
    });
    return issued;
}

// Failures are collected in a text and raised only at the end, because the slots, the module and
// the context must first be released by hand, in the reverse order of their creation.
void DevCertAuthority::putOnToken(const Issued& issued, const QString& password, const QString& module,
                                  const QString& tokenLabel, const QString& pin)
{
    // Takes the key and certificate back out of the PKCS#12, so the password must be the one given
    // to issue().
    auto content = readPkcs12(issued.pkcs12, password);
    if (!content)
        throw KivoException(QStringLiteral("the issued certificate cannot be read"));
    PKCS11_CTX* ctx = PKCS11_CTX_new();
    QString failure;
    if (PKCS11_CTX_load(ctx, module.toLocal8Bit().constData()) != 0) {
        failure = QStringLiteral("the PKCS#11 module cannot be loaded");
    } else {
        PKCS11_SLOT* slotList = nullptr;
        unsigned int n = 0;
        if (PKCS11_enumerate_slots(ctx, &slotList, &n) != 0) {
            failure = QStringLiteral("the PKCS#11 slotList cannot be listed");
        } else {
            PKCS11_SLOT* slot = nullptr;
            // Takes the first slot whose token has the label; slots without a token are skipped
            // before their label is touched. PKCS#11 pads labels with blanks, hence the trimming,
            // while the wanted label is compared as given.
            for (unsigned int i = 0; i < n && !slot; ++i)
                if (slotList[i].token && QString::fromUtf8(slotList[i].token->label).trimmed() == tokenLabel)
                    slot = &slotList[i];
            // The serial's bytes become the ID of both the key and the certificate on the token.
            // The shared ID is how PKCS#11 software finds the key that belongs to a certificate.
            QByteArray id = QByteArray::fromHex(issued.serial.toLatin1());
            QByteArray label = subjectCommonName(content->cert.get()).toUtf8();
            // Each condition runs only if those before it succeeded. The session is opened for
            // writing (1), the login is that of the user rather than the security officer (0), and
            // storing objects needs both.
            if (!slot) {
                failure = QStringLiteral("no token '%1'").arg(tokenLabel);
            } else if (PKCS11_open_session(slot, 1) != 0 || PKCS11_login(slot, 0, pin.toUtf8().constData()) != 0) {
                failure = QStringLiteral("the token refused the PIN");
            } else if (PKCS11_store_private_key(slot->token, content->key.get(), label.data(),
                                                reinterpret_cast<unsigned char*>(id.data()),
                                                static_cast<size_t>(id.size()))
                           != 0
                       || PKCS11_store_certificate(slot->token, content->cert.get(), label.data(),
                                                   reinterpret_cast<unsigned char*>(id.data()),
                                                   static_cast<size_t>(id.size()), nullptr)
                           != 0) {
                failure = QStringLiteral("the token did not take the key or certificate");
            }
            // The slots came from the loaded module, so they are released before it is unloaded.
            PKCS11_release_all_slots(ctx, slotList, n);
        }
        PKCS11_CTX_unload(ctx);
    }
    PKCS11_CTX_free(ctx);
    // Empties OpenSSL's error queue for this thread, so that later calls do not take entries left
    // from here for their own.
    ERR_clear_error();
    if (!failure.isEmpty())
        throw KivoException(failure);
}

// Answers false for an unknown or revoked serial, a bad signature and a certificate out of its
// validity time. A missing or damaged authority is not an answer about the signature, so it raises
// KivoException instead.
bool DevCertAuthority::verifySignature(const QString& serial, const QString& text, const QString& signature)
{
    QSqlDatabase db = m_store.connection();
    QSqlQuery q = exec(
        db, QStringLiteral("SELECT cert_der, is_virtual, revoked FROM dev_issued_certs WHERE serial = ?"), {serial});
    if (!q.next() || q.value(2).toInt() != 0)
        return false;
    const QByteArray der = q.value(0).toByteArray();
    const bool isVirtual = q.value(1).toInt() != 0;
    q.finish();
    const Authority ca = loadAuthority(m_store, isVirtual ? VirtualCa : RealCa);
    X509Ptr signer = verifyDetached(signature, text.toUtf8(), ca.cert.get());
    // A signature by some certificate of the authority is not enough: it must be the very one
    // stored under this serial. Otherwise another user's certificate from the same authority would
    // pass.
    return signer && certToDer(signer.get()) == der && validAt(signer.get(), m_clock.now().toUTC());
}

// Expects certData as prefix, time and signature separated by semicolons. The order of the tests
// decides the code: no proof gives User0007, an unknown serial or another user's certificate
// User0016, a revoked one User0022, an expired one User0021, and a proof that is malformed,
// mistimed, wrongly signed or reused User0012. A proof is recorded as used only after its
// signature has verified.
QString DevCertAuthority::checkLogin(const QString& userName, const QString& certId, const QString& certData)
{
    if (certData.isEmpty())
        return QStringLiteral("User0007");
    {
        QSqlDatabase db = m_store.connection();
        QSqlQuery q
            = exec(db, QStringLiteral("SELECT user_name, revoked FROM dev_issued_certs WHERE serial = ?"), {certId});
        // An unknown serial and a certificate of somebody else share one code, so the answer does
        // not tell which it was. Case is ignored, as in the column itself.
        if (!q.next() || q.value(0).toString().compare(userName, Qt::CaseInsensitive) != 0)
            return QStringLiteral("User0016");
        if (q.value(1).toInt() != 0)
            return QStringLiteral("User0022");
    }
    const QStringList parts = certData.split(QLatin1Char(';'));
    if (parts.size() != 3 || parts.at(0) != LoginProofPrefix)
        return QStringLiteral("User0012");
    const QDateTime when = QDateTime::fromString(parts.at(1), Qt::ISODate);
    const QDateTime now = m_clock.now().toUTC();
    // The window reaches both ways: a proof stamped 12:00:00 is taken from 11:55:00 until
    // 12:05:00.
    if (!when.isValid() || qAbs(when.secsTo(now)) > ProofWindowSeconds)
        return QStringLiteral("User0012");
    {
        QSqlDatabase db = m_store.connection();
        QSqlQuery q = exec(db, QStringLiteral("SELECT cert_der FROM dev_issued_certs WHERE serial = ?"), {certId});
        // verifySignature() tests the validity too but can only say false; testing it here first
        // gives an expired certificate its own code.
        if (q.next() && !validAt(certFromDer(q.value(0).toByteArray()).get(), now))
            return QStringLiteral("User0021");
    }
    if (!isCanonicalBase64(parts.at(2)))
        return QStringLiteral("User0012");
    // The signed text is rebuilt from the arguments and the time exactly as it was sent. Writing
    // the parsed time out again could differ from what the client signed.
    const QString text = QString::fromUtf8(loginProofText(userName, certId, parts.at(1)));
    if (!verifySignature(certId, text, parts.at(2)))
        return QStringLiteral("User0012");
    // Each proof is taken once: the store keeps what was signed and with which certificate, however the
    // signature is spelt, until the proof's time is out of the window and the proof would be refused anyway.
    const QByteArray digest
        = QCryptographicHash::hash(certId.toUtf8() + '\n' + text.toUtf8(), QCryptographicHash::Sha256);
    bool replayed = false;
    m_store.transaction([&](QSqlDatabase& tx) {
        const double today = kivo::toDayCount(now);
        exec(tx, QStringLiteral("DELETE FROM cert_login_proofs WHERE expires < ?"), {today});
        // The insert is itself the test for reuse: a digest already present leaves zero rows
        // changed. A lookup followed by an insert would leave a gap for a second login with the
        // same proof. The expiry follows the proof's own time, not its arrival, so a stamp of
        // 12:00:00 expires at 12:05:00.
        replayed = exec(tx,
                        QStringLiteral(
                            "INSERT INTO cert_login_proofs (digest, expires) VALUES (?, ?) ON CONFLICT DO NOTHING"),
                        {digest, kivo::toDayCount(when.addSecs(ProofWindowSeconds))})
                       .numRowsAffected()
            != 1;
    });
    return replayed ? QStringLiteral("User0012") : QString();
}

// Tests the user, the lock of the address and then the proof, and opens the session only when all
// three pass. On a refusal loginId stays zero.
QString certificateLogin(DevStore& store, IClock& clock, const LoginInfo& info, const QString& address, qint64& loginId)
{
    loginId = 0;
    DevCertAuthority authority(store, clock);
    // checkLogin() reads the table of issued certificates, which may not exist yet on a new store.
    authority.ensure();
    qint64 userId = 0;
    const double now = kivo::toDayCount(clock.now());
    {
        QSqlDatabase db = store.connection();
        const QVariant id = scalar(db, QStringLiteral("SELECT id FROM users WHERE user_name = ?"), {info.aUserName});
        if (!id.isValid())
            return QStringLiteral("User0010");
        userId = id.toLongLong();
    }
    // The address that guessed the account's password is kept out whichever way it comes.
    if (isLoginLocked(store, userId, address, now))
        return QStringLiteral("User0014");
    // Comes after the lock test, so a login refused for its address does not use up its proof.
    const QString code = authority.checkLogin(info.aUserName, info.aCertId, info.aCertData);
    if (!code.isEmpty())
        return code;
    // The session and its certificate serial are written together. Without the dev_cert_logins
    // row, checkBetSignature() would treat this as a password session and let its bets through
    // unsigned.
    store.transaction([&](QSqlDatabase& tx) {
        const qint64 id = randomId();
        exec(tx, QStringLiteral("INSERT INTO logins (id, user_id, created) VALUES (?, ?, ?)"), {id, userId, now});
        exec(tx, QStringLiteral("INSERT INTO dev_cert_logins (login_id, serial) VALUES (?, ?)"), {id, info.aCertId});
        exec(tx, QStringLiteral("UPDATE users SET latest_login_time = ?, login_number = login_number + 1 WHERE id = ?"),
             {now, userId});
        clearWrongPasswords(tx, userId, address);
        loginId = id;
    });
    return {};
}

// The session decides what is expected, not the request: a certificate session must sign its bet,
// and a password session must send no signature data at all. Either mismatch gives Bet501.
QString checkBetSignature(DevStore& store, IClock& clock, qint64 loginId, int lottoId, const BetSchemeInfo* scheme,
                          const CASignInfo* sign)
{
    // Signature data counts as absent only when all four fields are empty, so one filled field is
    // enough to refuse a bet from a password session.
    const bool empty = sign == nullptr
        || (sign->SignedData.isEmpty() && sign->OriginalData.isEmpty() && sign->CertData.isEmpty()
            && sign->CertId.isEmpty());
    QString serial;
    {
        QSqlDatabase db = store.connection();
        // The table exists once the authority has been set up; before that no session is a certificate one.
        if (store.hasTable(QStringLiteral("dev_cert_logins")))
            serial = scalar(db, QStringLiteral("SELECT serial FROM dev_cert_logins WHERE login_id = ?"), {loginId})
                         .toString();
    }
    if (serial.isEmpty())
        return empty ? QString() : QStringLiteral("Bet501"); // a password session signs nothing
    if (empty || scheme == nullptr || sign->SignedData.isEmpty())
        return QStringLiteral("Bet501");
    // The text is worked out again from the bet itself and compared with what the client says it
    // signed. Without this, a valid signature over one bet could accompany another.
    const QString expected = signedBetText(lottoId, *scheme);
    // A bet whose game or contents do not read has no text to sign; it is refused for that further on.
    if (!expected.isNull() && sign->OriginalData != expected)
        return QStringLiteral("Bet501");
    DevCertAuthority authority(store, clock);
    // The serial comes from the session, not from the request. Revocation and validity are tested
    // again for each bet, so a certificate revoked after the login stops the session's betting.
    return authority.verifySignature(serial, sign->OriginalData, sign->SignedData) ? QString()
                                                                                   : QStringLiteral("Bet501");
}

// The client must build exactly the same text, or checkBetSignature() refuses the bet. An upload
// with the match numbers "1,2" and the file a.txt gives "1,2a.txt".
QString signedBetText(int lottoId, const BetSchemeInfo& scheme)
{
    // An upload: the match numbers followed directly by the file name.
    if (scheme.BetSchemeForm == 5)
        return scheme.GameNoList + scheme.UploadFilename;
    const Game* lotto = nullptr;
    try {
        lotto = gameById(lottoId);
    } catch (const KivoException&) {
        // A null string, which checkBetSignature() recognises with isNull(), means that there is
        // no text to compare.
        return {};
    }
    // The bet text of the bet slip: the contents, the ticket count and the minutes, as comma text.
    const auto* contents = const_cast<BetSchemeInfo&>(scheme).betContents();
    QStringList items;
    for (int i = 0; i < contents->count(); ++i)
        items << contents->items(i);
    const std::optional<BetCount> tickets = countTickets(*lotto, items);
    if (!tickets)
        return {};
    // Appended only after countTickets() has seen the list, as these two entries are not bet
    // contents. Their order, count before minutes, is part of the signed text.
    items << kivo::toString(*tickets) << QString::number(scheme.PreEndMinutesByTicket);
    return kivo::commaText(items);
}

// Returns 0 when the certificate was issued and delivered, 2 for wrong arguments or a refused
// setting, and 1 for other failures raised as KivoException.
int runIssueCert(const QStringList& args)
{
    QString db, user, password, out, module, token, pin;
    bool isVirtual = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // Moves the index on to the option's value, so the loop does not read that value as an
        // option. An option at the very end gives an empty string, which the test below treats as
        // not given.
        const auto value = [&]() { return i + 1 < args.size() ? args.at(++i) : QString(); };
        if (a == QStringLiteral("--db"))
            db = value();
        else if (a == QStringLiteral("--user"))
            user = value();
        else if (a == QStringLiteral("--virtual"))
            isVirtual = true;
        else if (a == QStringLiteral("--password"))
            password = value();
        else if (a == QStringLiteral("--out"))
            out = value();
        else if (a == QStringLiteral("--pkcs11-module"))
            module = value();
        else if (a == QStringLiteral("--token"))
            token = value();
        else if (a == QStringLiteral("--pin"))
            pin = value();
        else {
            std::fprintf(stderr, "devservice issue-cert: unknown argument '%s'\n", qPrintable(a));
            return 2;
        }
    }
    // The module decides where the certificate goes: with one, a token label and a PIN are
    // required and --out is not used; without one, --out is required.
    const bool toToken = !module.isEmpty();
    if (db.isEmpty() || user.isEmpty() || password.isEmpty()
        || (toToken ? token.isEmpty() || pin.isEmpty() : out.isEmpty())) {
        std::fprintf(stderr,
                     "usage: devservice issue-cert --db FILE --user NAME [--virtual] --password P "
                     "(--out FILE.cbi | --pkcs11-module M --token T --pin PIN)\n");
        return 2;
    }
    try {
        DevStore store(db);
        store.open();
        // The same check as at the service's start: a setting it would refuse is refused here too.
        checkSettings(store);
        DevCertAuthority authority(store, SystemClock::instance());
        // Uses the default term of 365 days. When this returns the certificate is already recorded
        // in the store, before the file or token is written.
        const DevCertAuthority::Issued issued = authority.issue(user, isVirtual, password);
        if (toToken) {
            DevCertAuthority::putOnToken(issued, password, module, token, pin);
        } else {
            // The backup holds the key: readable by its owner only.
            if (!writePrivateFile(out, issued.cbi))
                throw KivoException(QStringLiteral("cannot write '%1'").arg(out));
        }
        // The serial printed here is the value a certificate login sends as its certificate ID.
        std::printf("serial=%s\ncontainer=%s\n", qPrintable(issued.serial), qPrintable(issued.containerId));
        store.close();
    } catch (const SettingError& e) {
        std::fprintf(stderr, "devservice issue-cert: %s\n", qPrintable(e.message()));
        return 2;
    } catch (const KivoException& e) {
        std::fprintf(stderr, "devservice issue-cert: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

} // namespace dev
