#pragma once

#include <QString>

// One certificate the manager knows.
struct CertificateInfo
{
    // Display name, also the user name of a certificate login.
    QString name;
    // The key container, at most 50 characters; every environment call about the certificate passes it.
    QString containerId;
    // Never filled: what a signed request sends as CertData.
    QString certData;
    // Kind code minus 1 at load time: 0 virtual, 1 real-name, 2 USB key, -2 none recognised.
    qint8 kind = -2;
    // The certificate's identifier sent at login.
    QString certIdent;
};

// A combo-box background colour.
struct KindColor
{
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const KindColor&) const = default;
};

// What the login dialog, the facade and the certificate dialogs ask of the certificate manager.
class ICertSupport
{
public:
    virtual ~ICertSupport();
    virtual bool getInstalled() const = 0;
    // The entry of that name (case ignored); null when absent.
    virtual const CertificateInfo* findCert(const QString& name) const = 0;
    // 0 virtual, 1 real-name, 2 USB key, -2 none recognised; asks the environment anew.
    virtual int getCertKind(const QString& name) = 0;
    // All names in list order as comma text (a name with a space, comma or quote in double quotes).
    virtual QString getCertNames() const = 0;
    virtual bool certLogin(const QString& name, const QString& password) = 0;
    virtual KindColor getKindColor(int kind) const = 0;
    // The signature of Data with the certificate of the last successful certificate login; empty without one.
    virtual QString signData(const QString& data) = 0;
    virtual void refreshFromKey() = 0;
};

namespace kivo::cert {
// The comma text of getCertNames split back into names.
QStringList splitCertNames(const QString& commaText);
} // namespace kivo::cert
