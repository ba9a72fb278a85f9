#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

// What the login dialog asks of the certificate manager. The certificate manager implements it once it
// exists; until then NoCertificateEnvironment stands for a machine without the certificate components.
class ILoginCertificates
{
public:
    virtual ~ILoginCertificates();
    // Whether the certificate components are installed on this machine.
    virtual bool installed() const = 0;
    // The names of the certificates present, in display order.
    virtual QStringList getCertNames() const = 0;
    // The colour of the name box for a certificate, by its kind.
    virtual QColor certColor(const QString& name) const = 0;
    // Opens the certificate with its password; shows its own messages when that fails.
    virtual bool certLogin(const QString& name, const QString& password) = 0;
    // The certificate's identifier sent with the login; empty when there is no such certificate.
    virtual QString certIdent(const QString& name) const = 0;
    // Reads the certificates on a USB key that was just plugged in.
    virtual void refreshFromKey() = 0;
    // The proof sent as the login's certificate data after certLogin succeeded; empty when there is none.
    virtual QString loginCertData(const QString& name);
};

// No certificate components: no certificates, and a certificate login never succeeds.
class NoCertificateEnvironment final : public ILoginCertificates
{
public:
    bool installed() const override { return false; }
    QStringList getCertNames() const override { return {}; }
    QColor certColor(const QString&) const override { return {}; }
    bool certLogin(const QString&, const QString&) override { return false; }
    QString certIdent(const QString&) const override { return {}; }
    void refreshFromKey() override { }
};
