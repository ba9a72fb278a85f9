#pragma once

#include "LoginCertificates.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

class IAppConfig;
class ICertSigner;
class IClock;
class IPrompter;
class IUserInteraction;
class IWaitIndicator;
class QWidget;
class CertificateManager;

namespace kivo {

// Where the certificate environment keeps its store and finds its PKCS#11 module; empty: the ini setting
// (section "Certificates", key "Pkcs11Module") and the user's data folder.
struct CertificatePlaces
{
    QString storeFolder;
    QString pkcs11Module;
};

// The certificate manager for the application context, on the OpenSSL environment; not installed when the
// environment cannot be made. Its messages hide the wait dialog first.
std::unique_ptr<ICertSigner> makeCertManager(const CertificatePlaces& places, IAppConfig& config, IPrompter& prompter,
                                             IClock& clock, IWaitIndicator& wait);
// The manager inside what makeCertManager made; none for another signer.
CertificateManager* certManagerOf(ICertSigner& signer);

// The main window's certificate commands 1-4, each running its dialog modally.
std::map<int, std::function<void(QWidget* owner)>> certDialogCommands(CertificateManager& manager,
                                                                      IUserInteraction& ui);
// The login dialog's "导入证书": the import dialog's modal result.
std::function<int(QWidget* owner)> importCertCommand(CertificateManager& manager, IUserInteraction& ui);

} // namespace kivo

// The login dialog's view of the certificate manager.
class ManagerLoginCertificates final : public ILoginCertificates
{
public:
    explicit ManagerLoginCertificates(CertificateManager& manager)
        : m_manager(manager)
    { }
    bool installed() const override;
    QStringList getCertNames() const override;
    QColor certColor(const QString& name) const override;
    bool certLogin(const QString& name, const QString& password) override;
    QString certIdent(const QString& name) const override;
    void refreshFromKey() override;
    QString loginCertData(const QString& name) override;

private:
    CertificateManager& m_manager;
};
