/*
 * Connects the certificate manager to the rest of the program. makeCertManager() wraps a new
 * manager in a signer, and certManagerOf() gets it back out; the dialog commands and the login
 * dialog's adapter then work on that manager. They hold references to it, so it must outlive them.
 */
#include "CertificateWiring.h"

#include "AppConfig.h"
#include "BaseDialog.h"
#include "CertificateDialogs.h"
#include "CertificateManager.h"
#include "OpenSslCertEnvironment.h"

std::unique_ptr<ICertSigner> kivo::makeCertManager(const CertificatePlaces& places, IAppConfig& config,
                                                   IPrompter& prompter, IClock& clock, IWaitIndicator& wait)
{
    OpenSslCertEnvironment::Options options;
    options.storeFolder = places.storeFolder;
    options.pkcs11Module = places.pkcs11Module;
    // A module path given in places wins; the setting is read only when that path is empty, with
    // the default module as its fallback.
    if (options.pkcs11Module.isEmpty())
        options.pkcs11Module
            = configString(config, QStringLiteral("Certificates"), OpenSslCertEnvironment::moduleSettingKey(),
                           OpenSslCertEnvironment::defaultPkcs11Module());
    // The callback refers to the local options, so it must not be called after this function has
    // returned.
    auto manager = CertificateManager::create([&options] { return std::make_unique<OpenSslCertEnvironment>(options); },
                                              prompter, clock, &wait);
    return std::make_unique<CertificateManagerSigner>(std::move(manager));
}

CertificateManager* kivo::certManagerOf(ICertSigner& signer)
{
    // The pointer form of the cast gives null for another kind of signer instead of throwing. The
    // manager belongs to the signer, so the result must not be used after the signer is gone.
    auto* owner = dynamic_cast<CertificateManagerSigner*>(&signer);
    return owner ? &owner->manager() : nullptr;
}

std::map<int, std::function<void(QWidget* owner)>> kivo::certDialogCommands(CertificateManager& manager,
                                                                            IUserInteraction& ui)
{
    std::map<int, std::function<void(QWidget*)>> commands;
    // Each command keeps its own copy of the tag, but only references to the manager and the ui.
    // The dialog is created anew on each call.
    for (int tag = 1; tag <= 4; ++tag)
        commands[tag] = [tag, &manager, &ui](QWidget* owner) {
            showCreatedDialog<CertificateDialogBase>(createCertDialog(tag, manager, ui, owner));
        };
    return commands;
}

std::function<int(QWidget* owner)> kivo::importCertCommand(CertificateManager& manager, IUserInteraction& ui)
{
    return [&manager, &ui](QWidget* owner) {
        return showCreatedDialog<ImportCertificateDialog>(
            std::make_unique<ImportCertificateDialog>(manager, ui, owner));
    };
}

bool ManagerLoginCertificates::installed() const
{
    return m_manager.installed();
}

QStringList ManagerLoginCertificates::getCertNames() const
{
    return kivo::cert::splitCertNames(m_manager.getCertNames());
}

QColor ManagerLoginCertificates::certColor(const QString& name) const
{
    // The name leads to a kind and the kind to a colour; without an alpha value the colour is
    // opaque.
    const KindColor kind = m_manager.getKindColor(m_manager.getCertKind(name));
    return QColor(kind.red, kind.green, kind.blue);
}

bool ManagerLoginCertificates::certLogin(const QString& name, const QString& password)
{
    return m_manager.certLogin(name, password);
}

QString ManagerLoginCertificates::certIdent(const QString& name) const
{
    // An unknown name gives an empty text, which looks the same as a certificate with an empty
    // identifier.
    const CertificateInfo* info = m_manager.findCert(name);
    return info ? info->certIdent : QString();
}

void ManagerLoginCertificates::refreshFromKey()
{
    m_manager.refreshFromKey();
}

QString ManagerLoginCertificates::loginCertData(const QString& name)
{
    return m_manager.loginCertData(name);
}
