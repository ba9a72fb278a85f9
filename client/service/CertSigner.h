#pragma once

#include <QString>
#include <optional>

// What the facade needs of the certificate manager: the certificate of a certificate login and a signature
// with it. The certificate manager implements it; until it exists the null signer stands in.
struct CertificateSignEntry
{
    QString ContainerId;
    QString CertData;
};

class ICertSigner
{
public:
    virtual ~ICertSigner();
    // The certificate of that name (case ignored); none when absent.
    virtual std::optional<CertificateSignEntry> findCert(const QString& name) const = 0;
    // The signature of Data with the certificate of the current certificate login; empty without one.
    virtual QString signData(const QString& data) = 0;
};

// No certificate environment: finds nothing and signs nothing.
class NullCertSigner final : public ICertSigner
{
public:
    std::optional<CertificateSignEntry> findCert(const QString&) const override { return std::nullopt; }
    QString signData(const QString&) override { return {}; }
};
