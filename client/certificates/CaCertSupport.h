#pragma once

#include "CertEnvironment.h"
#include "CertSigner.h"
#include "CertSupportIntf.h"

#include <QDateTime>
#include <QList>

#include <functional>
#include <memory>

class IClock;
class IPrompter;
class IWaitIndicator;

// The certificate manager: the certificates usable on this computer (store and USB key), certificate
// logins, signing, and the management operations of the certificate dialogs. Messages go to the prompter,
// after the wait dialog, when one is given, has been hidden: the login runs inside a wait.
class TCertManager final : public ICertSupport
{
public:
    // Not installed: no environment; every management operation says so.
    TCertManager(std::unique_ptr<ICertEnvironment> environment, IPrompter& prompter, IClock& clock,
                 IWaitIndicator* wait = nullptr);
    ~TCertManager() override;
    TCertManager(const TCertManager&) = delete;
    TCertManager& operator=(const TCertManager&) = delete;

    // Makes the environment and loads the store; a failure in either leaves a manager that is not installed.
    static std::unique_ptr<TCertManager> create(const std::function<std::unique_ptr<ICertEnvironment>()>& make,
                                                IPrompter& prompter, IClock& clock, IWaitIndicator* wait = nullptr);

    bool GetInstalled() const override { return m_installed; }
    bool Installed() const { return m_installed; }
    const TCertificateInfo* findCert(const QString& name) const override;
    int GetCertKind(const QString& name) override;
    QString GetCertNames() const override;
    bool CertLogin(const QString& name, const QString& password) override;
    TKindColor GetKindColor(int kind) const override;
    QString signData(const QString& data) override;
    void RefreshFromKey() override;

    void LoadCerts(bool fromKey);
    bool DeleteCert(const QString& name, const QString& password);
    bool BackupCert(const QString& name, const QString& password, const QString& fileName);
    bool ImportCert(const QString& password, const QString& fileName);
    bool ChangeCertPassword(const QString& name, const QString& oldPassword, const QString& newPassword);
    int IndexOfContainer(const QString& containerId) const;

    // The proof of a certificate login, sent as the login's certificate data: the time and a signature with
    // the logged-in certificate over the user name, its identifier and that time. Empty unless that name's
    // certificate is the logged-in one.
    QString LoginCertData(const QString& name);

    int count() const { return static_cast<int>(m_certs.size()); }
    const TCertificateInfo& at(int index) const { return *m_certs.at(index); }
    QString currentContainer() const { return m_currentContainer; }
    ICertEnvironment* environment() const { return m_env.get(); }

private:
    TCertificateInfo* findEntry(const QString& name) const;
    int KindOfContainer(const QString& containerId);
    QString ReadCertItem(const QString& containerId);
    void SelectStoreCert(const QString& containerId);
    int CheckValidityAt(const QDateTime& when);
    bool VerifyContainerPassword(const QString& containerId, const QString& password);
    int ChangeContainerPassword(const QString& containerId, const QString& oldPassword, const QString& newPassword);
    bool checkInstalled();
    QString item(const QString& containerId, int n);
    // Every message and question of the manager goes through these two.
    void inform(const QString& text);
    bool ask(const QString& text);
    // The import's checks once the file's password is known: the file still names the container it named
    // before, under the name of the certificate inside, and that name is not another certificate's.
    bool checkImportedName(const QString& fileName, const QString& headerName, const QString& fileContainer,
                           QString* userName);

    std::unique_ptr<ICertEnvironment> m_env;
    IPrompter& m_prompter;
    IClock& m_clock;
    IWaitIndicator* m_wait = nullptr;
    bool m_installed = false;
    QString m_currentContainer;
    QList<std::shared_ptr<TCertificateInfo>> m_certs;
};

// The facade's view of the manager; owns it so the application context can hold it.
class TCertManagerSigner final : public ICertSigner
{
public:
    explicit TCertManagerSigner(std::unique_ptr<TCertManager> manager)
        : m_manager(std::move(manager))
    { }
    std::optional<CertificateSignEntry> findCert(const QString& name) const override;
    QString signData(const QString& data) override { return m_manager->signData(data); }
    TCertManager& manager() const { return *m_manager; }

private:
    std::unique_ptr<TCertManager> m_manager;
};
