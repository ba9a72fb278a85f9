#pragma once

#include <QString>

// Provider names the environment reports as container item 8; the manager decides by them.
namespace kivo::cert {
// A certificate of the software store on this computer.
inline const QString ProviderSoftware = QStringLiteral("BJSOFT");
// The CSP family the manager knows; this environment never reports it.
inline const QString ProviderCsp = QStringLiteral("BJCSP0001");
// A certificate on a PKCS#11 token (USB key).
inline const QString ProviderKey = QStringLiteral("KIVOPKCS11");
// The failure text of the operations that answer "error".
inline const QString ErrorText = QStringLiteral("error");
// readPinRetries: the key is not there / the key could not be asked.
inline constexpr int PinCardNotInserted = -1010;
inline constexpr int PinCardOperationFailed = -1011;
// Issuer common name that marks a virtual certificate.
inline const QString VirtualIssuer = QStringLiteral("Virtual Trust Network CA");

// Whether a certificate name can stand in the certificate lists: "&" and "||" separate their entries, and a
// line break would change the texts that show the name, so a name holding any of them is refused.
inline bool isCertListName(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('&')) || name.contains(QStringLiteral("||")))
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}
} // namespace kivo::cert

// The certificate environment: a software store of PKCS#12 files and PKCS#11 tokens. The manager calls only
// these operations; what the item numbers, modes and texts mean is told in docs/certificates.md.
// Operations marked (e) answer "error" on failure and an empty text on success.
class ICertEnvironment
{
public:
    virtual ~ICertEnvironment();

    // Keys (PKCS#11 tokens).
    virtual int scanKeys() = 0;
    virtual QString queryKeyItem(const QString& containerId, int item) = 0;
    virtual QString readKeyCertList() = 0;

    // Store management.
    virtual QString testCertPassword(const QString& containerId, const QString& password) = 0; // (e)
    virtual QString removeCert(const QString& containerId) = 0; // (e)
    virtual QString saveCertToFile(const QString& containerId, const QString& fileName) = 0; // (e)
    virtual QString readFileUserName(const QString& fileName) = 0;
    virtual QString readFileContainer(const QString& fileName) = 0;
    virtual QString testFilePassword(const QString& fileName, const QString& password) = 0; // (e)
    virtual QString loadCertFromFile(const QString& fileName) = 0; // (e)

    // The selected certificate.
    virtual int selectCert(const QString& name, int mode, const QString& text) = 0;
    virtual QString readCertBody(int format, const QString& text) = 0;
    virtual QString readCertAttribute(int number) = 0;
    virtual int testValidity(const QString& dateTime) = 0;
    virtual int alterContainerPassword(const QString& name, const QString& oldPassword, const QString& newPassword) = 0;

    // Signing.
    virtual int bindCrypto(int mode, const QString& a, const QString& b, const QString& c) = 0;
    virtual QString signText(const QString& data, const QString& containerId) = 0;

    // Key PIN.
    virtual int testKeyPin(const QString& key, const QString& pin) = 0;
    virtual int alterKeyPin(const QString& provider, const QString& library, const QString& oldPin,
                            const QString& newPin)
        = 0;
    virtual int readPinRetries(const QString& key) = 0;

    // The store's list and items.
    virtual QString readStoreCertList() = 0;
    virtual QString queryContainerItem(const QString& name, int item) = 0;
};
