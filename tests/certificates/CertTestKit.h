/*
 * Drives command-line tools to create keys, certificates, PKCS#12 files, backups and SoftHSM
 * tokens in a folder the caller supplies, and reads some of them back for checks. The files in
 * that folder are the shared state: makeCa leaves the CA pair that makeUserCert signs with, and
 * the resulting NAME.key and NAME.pem feed exportP12 and SoftToken::putKeyAndCert. Calls must
 * therefore follow that order with the same folder and name, and SoftToken::init must come before
 * objects are put on a token. Failures come back as false, an empty string, a null pointer or
 * default values, so a test has to check each result.
 */
#pragma once

// Certificates for the tests, made with the openssl and pkcs11-tool command lines as a distributor would.

#include "CertFormats.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QTest>

#include <openssl/pem.h>

namespace certkit {

// True only for a normal exit with code 0. The output is also handed over when the program exits
// with an error, but stays untouched when it times out or can't be started.
inline bool run(const QString& program, const QStringList& args, QByteArray* output = nullptr)
{
    QProcess p;
    // Error text on stderr joins stdout, so it appears in the warning below, and pkcs12Protection
    // can search the report whichever stream it was printed on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // The limit is 60 seconds. A program that never started also ends up here, since the wait
    // returns false for it too.
    if (!p.waitForFinished(60000)) {
        p.kill();
        // Waits for the killed process to end, so that p isn't destroyed while it is still
        // running.
        p.waitForFinished();
        return false;
    }
    const QByteArray out = p.readAll();
    if (output)
        *output = out;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))), out.constData());
        return false;
    }
    return true;
}

inline QString openssl()
{
    return QStringLiteral("openssl");
}

// A certificate authority: ca.key and ca.pem in the folder.
inline bool makeCa(const QString& dir, const QString& commonName)
{
    // With -x509 the request becomes a self-signed certificate in one step. The -nodes option
    // leaves the key unencrypted, so signing in makeUserCert never stops to ask for a passphrase.
    return run(openssl(),
               {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/ca.key"),
                QStringLiteral("-out"), dir + QStringLiteral("/ca.pem"), QStringLiteral("-subj"),
                QStringLiteral("/CN=") + commonName, QStringLiteral("-days"), QStringLiteral("30")});
}

// A user certificate NAME.key / NAME.pem issued by the folder's CA, valid from startDays to endDays from now
// (openssl x509 takes -not_before/-not_after only in newer versions, so validity comes from -days and an
// optional backdated CA-side setting).
inline bool makeUserCert(const QString& dir, const QString& name, const QString& serial, int days = 30)
{
    const QString key = dir + QLatin1Char('/') + name + QStringLiteral(".key");
    const QString csr = dir + QLatin1Char('/') + name + QStringLiteral(".csr");
    const QString pem = dir + QLatin1Char('/') + name + QStringLiteral(".pem");
    // One extension file serves every user in the folder; each call rewrites it with the same
    // content.
    const QString ext = dir + QStringLiteral("/user.ext");
    QFile f(ext);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("keyUsage=critical,digitalSignature,nonRepudiation\nbasicConstraints=CA:FALSE\n");
    // Closing flushes the text to disk before openssl opens the file by name.
    f.close();
    // The first command makes the key and the signing request, the second has the CA sign it; a
    // failed request skips the signing. The serial is passed on as text, so "10" means ten and
    // "0x10" sixteen.
    return run(openssl(),
               {QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), csr,
                QStringLiteral("-subj"), QStringLiteral("/CN=") + name})
        && run(openssl(),
               {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), csr, QStringLiteral("-CA"),
                dir + QStringLiteral("/ca.pem"), QStringLiteral("-CAkey"), dir + QStringLiteral("/ca.key"),
                QStringLiteral("-set_serial"), serial, QStringLiteral("-days"), QString::number(days),
                QStringLiteral("-extfile"), ext, QStringLiteral("-out"), pem});
}

// openssl pkcs12 -export of NAME.key and NAME.pem with the friendly name.
inline QString exportP12(const QString& dir, const QString& name, const QString& password,
                         const QStringList& extra = {})
{
    const QString out = dir + QLatin1Char('/') + name + QStringLiteral(".p12");
    QStringList args {QStringLiteral("pkcs12"),   QStringLiteral("-export"),
                      QStringLiteral("-inkey"),   dir + QLatin1Char('/') + name + QStringLiteral(".key"),
                      QStringLiteral("-in"),      dir + QLatin1Char('/') + name + QStringLiteral(".pem"),
                      QStringLiteral("-name"),    name,
                      QStringLiteral("-passout"), QStringLiteral("pass:") + password,
                      QStringLiteral("-out"),     out};
    // Lets a test choose other protection settings, for example {"-iter", "1000"} for a different
    // key iteration count.
    args << extra;
    return run(openssl(), args) ? out : QString();
}

// An unreadable file and an empty one both give an empty array, so callers can't tell them apart.
inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces an existing file, and a short write counts as failure. The file is closed on return, so
// a tool can open it right away.
inline bool writeAll(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A backup file (.cbi) of a PKCS#12 file, as the service writes one.
inline QString makeCbi(const QString& dir, const QString& p12, const QString& password, const QString& userName,
                       const QString& containerId, const QString& usage = QStringLiteral("1"))
{
    const QByteArray der = readAll(p12);
    // The password serves only to get at the certificate. The PKCS#12 bytes go into the backup
    // unchanged, still protected by that same password.
    auto content = kivo::cert::readPkcs12(der, password);
    if (!content)
        return {};
    kivo::cert::CbiFile file;
    file.userName = userName;
    file.containerId = containerId;
    file.provider = QStringLiteral("BJSOFT");
    file.usage = usage;
    file.certDer = kivo::cert::certToDer(content->cert.get());
    file.pkcs12 = der;
    // Named after the user, not the .p12, so a second backup for the same user in this folder
    // replaces the first.
    const QString out = dir + QLatin1Char('/') + userName + QStringLiteral(".cbi");
    return writeAll(out, kivo::cert::writeCbi(file)) ? out : QString();
}

// How a PKCS#12 file protects the key and the MAC, as `openssl pkcs12 -info` tells it.
struct Pkcs12Protection
{
    // Zero here, like an empty string in the text fields, means that the value wasn't found in the
    // report or that the command failed.
    int keyIterations = 0;
    QString keyPrf; // "hmacWithSHA256"
    int macIterations = 0;
    QString macDigest; // "sha256"
};

// Works on bytes rather than a path, so they are first saved as inspected.p12, which each call
// overwrites. The -noout option keeps keys and certificates out of the report.
inline Pkcs12Protection pkcs12Protection(const QString& dir, const QByteArray& der, const QString& password)
{
    const QString file = dir + QStringLiteral("/inspected.p12");
    QByteArray info;
    Pkcs12Protection p;
    if (!writeAll(file, der)
        || !run(openssl(),
                {QStringLiteral("pkcs12"), QStringLiteral("-info"), QStringLiteral("-noout"), QStringLiteral("-in"),
                 file, QStringLiteral("-passin"), QStringLiteral("pass:") + password},
                &info))
        return p;
    const QString text = QString::fromUtf8(info);
    // "MAC: sha256, Iteration 2048" gives macDigest "sha256" and macIterations 2048.
    const auto mac = QRegularExpression(QStringLiteral("MAC: (\\w+), Iteration (\\d+)")).match(text);
    if (mac.hasMatch()) {
        p.macDigest = mac.captured(1);
        p.macIterations = mac.captured(2).toInt();
    }
    // Skips the cipher name: "Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF
    // hmacWithSHA256" gives 2048 and "hmacWithSHA256". A key under an older scheme than PBES2
    // doesn't match and keeps the defaults. Only the first match counts.
    const auto key
        = QRegularExpression(QStringLiteral("Shrouded Keybag: PBES2, PBKDF2, [^,]+, Iteration (\\d+), PRF (\\w+)"))
              .match(text);
    if (key.hasMatch()) {
        p.keyIterations = key.captured(1).toInt();
        p.keyPrf = key.captured(2);
    }
    return p;
}

// Readable and writable by the owner, and by nobody else.
inline bool ownerOnly(const QString& path)
{
    const QFileDevice::Permissions p = QFile::permissions(path);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Mode 0600 passes, 0640 fails on the group bit and 0400 on the missing owner write. The
    // owner's execute bit isn't looked at, so 0700 passes as well. A missing file has no
    // permissions and fails.
    return (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner) && !(p & others);
}

// The returned pointer owns the certificate and is null when the file can't be read or holds no
// PEM certificate.
inline kivo::cert::X509Ptr loadPem(const QString& path)
{
    const QByteArray pem = readAll(path);
    // The BIO reads straight from pem's memory without copying it, so pem must outlive the BIO.
    // The parsed certificate is separate and stays valid after BIO_free.
    BIO* bio = BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size()));
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return kivo::cert::X509Ptr(x);
}

// A SoftHSM2 token in its own folder; SOFTHSM2_CONF is set for this process.
struct SoftToken
{
    static QString module() { return QStringLiteral("/usr/lib/softhsm/libsofthsm2.so"); }

    static bool init(const QString& dir, const QString& label, const QString& pin)
    {
        // Creates dir as well if needed, so the configuration file can be written next.
        QDir().mkpath(dir + QStringLiteral("/tokens"));
        const QString conf = dir + QStringLiteral("/softhsm2.conf");
        if (!writeAll(conf,
                      "directories.tokendir = " + (dir + QStringLiteral("/tokens")).toUtf8()
                          + "\nobjectstore.backend = file\nlog.level = ERROR\n"))
            return false;
        // Must be set before the tool starts, because child processes inherit it; this is how
        // softhsm2-util and later pkcs11-tool find the same token folder. Another init with a
        // different folder redirects all later calls.
        qputenv("SOFTHSM2_CONF", conf.toUtf8());
        // --free takes any unused slot, so the token is found afterwards by its label, not by a
        // slot number.
        return run(QStringLiteral("softhsm2-util"),
                   {QStringLiteral("--init-token"), QStringLiteral("--free"), QStringLiteral("--label"), label,
                    QStringLiteral("--so-pin"), QStringLiteral("12345678"), QStringLiteral("--pin"), pin});
    }

    // Puts NAME.key and NAME.pem on the token under the object id.
    static bool putKeyAndCert(const QString& dir, const QString& name, const QString& label, const QString& pin,
                              const QString& id)
    {
        const QString keyDer = dir + QLatin1Char('/') + name + QStringLiteral(".key.der");
        const QString certDer = dir + QLatin1Char('/') + name + QStringLiteral(".crt.der");
        // Label and PIN must be those given to init. The login is needed to store a private key.
        const QStringList common {
            QStringLiteral("--module"), module(), QStringLiteral("--token-label"), label, QStringLiteral("--login"),
            QStringLiteral("--pin"),    pin};
        // Both files are converted to DER before anything touches the token. The shared id is what
        // ties key and certificate together for PKCS#11 users; pkcs11-tool reads it as hex, so
        // "10" is the single byte 0x10. The chain stops at the first failure, so a failed
        // certificate write leaves the key on the token.
        return run(openssl(),
                   {QStringLiteral("pkey"), QStringLiteral("-in"),
                    dir + QLatin1Char('/') + name + QStringLiteral(".key"), QStringLiteral("-outform"),
                    QStringLiteral("DER"), QStringLiteral("-out"), keyDer})
            && run(openssl(),
                   {QStringLiteral("x509"), QStringLiteral("-in"),
                    dir + QLatin1Char('/') + name + QStringLiteral(".pem"), QStringLiteral("-outform"),
                    QStringLiteral("DER"), QStringLiteral("-out"), certDer})
            && run(QStringLiteral("pkcs11-tool"),
                   common
                       + QStringList {QStringLiteral("--write-object"), keyDer, QStringLiteral("--type"),
                                      QStringLiteral("privkey"), QStringLiteral("--id"), id, QStringLiteral("--label"),
                                      name})
            && run(QStringLiteral("pkcs11-tool"),
                   common
                       + QStringList {QStringLiteral("--write-object"), certDer, QStringLiteral("--type"),
                                      QStringLiteral("cert"), QStringLiteral("--id"), id, QStringLiteral("--label"),
                                      name});
    }
};

} // namespace certkit
