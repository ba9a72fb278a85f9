#include "CertificateWiring.h"

#include "AppConfig.h"
#include "BaseDialog.h"
#include "CaCertSupport.h"
#include "CertDialogs.h"
#include "OpenSslCertEnvironment.h"

std::unique_ptr<ICertSigner> kivo::makeCertManager(const CertificatePlaces& places, IAppConfig& config,
                                                   IPrompter& prompter, IClock& clock, IWaitIndicator& wait)
{
    OpenSslCertEnvironment::Options options;
    options.storeFolder = places.storeFolder;
    options.pkcs11Module = places.pkcs11Module;
    if (options.pkcs11Module.isEmpty())
        options.pkcs11Module
            = configString(config, QStringLiteral("Certificates"), OpenSslCertEnvironment::moduleSettingKey(),
                           OpenSslCertEnvironment::defaultPkcs11Module());
    auto manager = TCertManager::create([&options] { return std::make_unique<OpenSslCertEnvironment>(options); },
                                        prompter, clock, &wait);
    return std::make_unique<TCertManagerSigner>(std::move(manager));
}

TCertManager* kivo::certManagerOf(ICertSigner& signer)
{
    auto* owner = dynamic_cast<TCertManagerSigner*>(&signer);
    return owner ? &owner->manager() : nullptr;
}

std::map<int, std::function<void(QWidget* owner)>> kivo::certDialogCommands(TCertManager& manager, IUserInteraction& ui)
{
    std::map<int, std::function<void(QWidget*)>> commands;
    for (int tag = 1; tag <= 4; ++tag)
        commands[tag] = [tag, &manager, &ui](QWidget* owner) {
            showCreatedDialog<TfrmBaseCertSupport>(createCertDialog(tag, manager, ui, owner));
        };
    return commands;
}

std::function<int(QWidget* owner)> kivo::importCertCommand(TCertManager& manager, IUserInteraction& ui)
{
    return [&manager, &ui](QWidget* owner) {
        return showCreatedDialog<TfrmImportCert>(std::make_unique<TfrmImportCert>(manager, ui, owner));
    };
}

bool ManagerLoginCertificates::Installed() const
{
    return m_manager.Installed();
}

QStringList ManagerLoginCertificates::GetCertNames() const
{
    return kivo::cert::splitCertNames(m_manager.GetCertNames());
}

QColor ManagerLoginCertificates::certColor(const QString& name) const
{
    const TKindColor kind = m_manager.GetKindColor(m_manager.GetCertKind(name));
    return QColor(kind.red, kind.green, kind.blue);
}

bool ManagerLoginCertificates::CertLogin(const QString& name, const QString& password)
{
    return m_manager.CertLogin(name, password);
}

QString ManagerLoginCertificates::CertIdent(const QString& name) const
{
    const TCertificateInfo* info = m_manager.findCert(name);
    return info ? info->CertIdent : QString();
}

void ManagerLoginCertificates::RefreshFromKey()
{
    m_manager.RefreshFromKey();
}

QString ManagerLoginCertificates::LoginCertData(const QString& name)
{
    return m_manager.LoginCertData(name);
}
