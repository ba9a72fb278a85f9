#pragma once

#include "CertEnvironment.h"
#include "CertFormats.h"

#include <QHash>
#include <QString>

#include <memory>

class Pkcs11Keys;

// The certificate environment on OpenSSL 3 and libp11: a software store of .cbi files (a readable header and
// a password-protected PKCS#12) in one folder, and the certificates on PKCS#11 tokens of one module.
class OpenSslCertEnvironment final : public ICertEnvironment
{
public:
    struct Options
    {
        // The store folder; made when missing. Empty: "certificates" in the user's data directory.
        QString storeFolder;
        // The PKCS#11 module; empty: no keys.
        QString pkcs11Module;
    };

    explicit OpenSslCertEnvironment(Options options);
    ~OpenSslCertEnvironment() override;

    // The ini key (section "Certificates") of the PKCS#11 module path, and its default.
    static QString moduleSettingKey();
    static QString defaultPkcs11Module();

    int scanKeys() override;
    QString queryKeyItem(const QString& containerId, int item) override;
    QString readKeyCertList() override;

    QString testCertPassword(const QString& containerId, const QString& password) override;
    QString removeCert(const QString& containerId) override;
    QString saveCertToFile(const QString& containerId, const QString& fileName) override;
    QString readFileUserName(const QString& fileName) override;
    QString readFileContainer(const QString& fileName) override;
    QString testFilePassword(const QString& fileName, const QString& password) override;
    QString loadCertFromFile(const QString& fileName) override;

    int selectCert(const QString& name, int mode, const QString& text) override;
    QString readCertBody(int format, const QString& text) override;
    QString readCertAttribute(int number) override;
    int testValidity(const QString& dateTime) override;
    int alterContainerPassword(const QString& name, const QString& oldPassword, const QString& newPassword) override;

    int bindCrypto(int mode, const QString& a, const QString& b, const QString& c) override;
    QString signText(const QString& data, const QString& containerId) override;

    int testKeyPin(const QString& key, const QString& pin) override;
    int alterKeyPin(const QString& provider, const QString& library, const QString& oldPin,
                    const QString& newPin) override;
    int readPinRetries(const QString& key) override;

    QString readStoreCertList() override;
    QString queryContainerItem(const QString& name, int item) override;

    QString storeFolder() const { return m_folder; }

private:
    struct Selected
    {
        QString containerId;
        kivo::cert::X509Ptr cert;
    };
    struct Bound
    {
        kivo::cert::PKeyPtr key;
        kivo::cert::X509Ptr cert;
        // Keeps a token's slots in place while its key is bound.
        std::shared_ptr<void> lease;
    };

    QString storePath(const QString& containerId) const;
    std::optional<kivo::cert::CbiFile> readStored(const QString& containerId) const;
    bool writeStored(const kivo::cert::CbiFile& file);
    QStringList storeOrder() const;
    void writeStoreOrder(const QStringList& ids) const;
    // The store container a store name ("cert:", "sign:", "enc:" + container id) addresses.
    static QString containerOfName(const QString& name);
    // The .cbi form of a backup file or of a bare PKCS#12 file; none when damaged. After testFilePassword a
    // bare file's certificate is known, and a header that does not describe the certificate inside counts as
    // damaged.
    std::optional<kivo::cert::CbiFile> readBackup(const QString& fileName) const;
    // The certificate inside the PKCS#12 data, as testFilePassword found it for this file with these bytes;
    // empty otherwise.
    QByteArray testedCert(const QString& fileName, const QByteArray& pkcs12) const;

    QString m_folder;
    std::unique_ptr<Pkcs11Keys> m_keys;
    Selected m_selected;
    QHash<QString, std::shared_ptr<Bound>> m_bound;
    // The backup file whose password passed testFilePassword: its PKCS#12 bytes' SHA-256 and the certificate
    // they hold. The password itself is not kept.
    struct TestedFile
    {
        QString fileName;
        QByteArray pkcs12Digest;
        QByteArray certDer;
    };
    TestedFile m_tested;
};
