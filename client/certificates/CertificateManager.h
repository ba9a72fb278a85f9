#pragma once

#include "CertEnvironment.h"
#include "CertSigner.h"
#include "CertificateSupport.h"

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
class CertificateManager final : public ICertSupport
{
public:
    // Not installed: no environment; every management operation says so.
    CertificateManager(std::unique_ptr<ICertEnvironment> environment, IPrompter& prompter, IClock& clock,
                       IWaitIndicator* wait = nullptr);
    ~CertificateManager() override;
    CertificateManager(const CertificateManager&) = delete;
    CertificateManager& operator=(const CertificateManager&) = delete;

    // Makes the environment and loads the store; a failure in either leaves a manager that is not installed.
    static std::unique_ptr<CertificateManager> create(const std::function<std::unique_ptr<ICertEnvironment>()>& make,
                                                      IPrompter& prompter, IClock& clock,
                                                      IWaitIndicator* wait = nullptr);

    bool getInstalled() const override { return m_installed; }
    bool installed() const { return m_installed; }
    const CertificateInfo* findCert(const QString& name) const override;
    int getCertKind(const QString& name) override;
    QString getCertNames() const override;
    bool certLogin(const QString& name, const QString& password) override;
    KindColor getKindColor(int kind) const override;
    QString signData(const QString& data) override;
    void refreshFromKey() override;

    void loadCerts(bool fromKey);
    bool deleteCert(const QString& name, const QString& password);
    bool backupCert(const QString& name, const QString& password, const QString& fileName);
    bool importCert(const QString& password, const QString& fileName);
    bool changeCertPassword(const QString& name, const QString& oldPassword, const QString& newPassword);
    int indexOfContainer(const QString& containerId) const;

    // The proof of a certificate login, sent as the login's certificate data: the time and a signature with
    // the logged-in certificate over the user name, its identifier and that time. Empty unless that name's
    // certificate is the logged-in one.
    QString loginCertData(const QString& name);

    int count() const { return static_cast<int>(m_certs.size()); }
    const CertificateInfo& at(int index) const { return *m_certs.at(index); }
    QString currentContainer() const { return m_currentContainer; }
    ICertEnvironment* environment() const { return m_env.get(); }

private:
    CertificateInfo* findEntry(const QString& name) const;
    int kindOfContainer(const QString& containerId);
    QString readCertItem(const QString& containerId);
    void selectStoreCert(const QString& containerId);
    int checkValidityAt(const QDateTime& when);
    bool verifyContainerPassword(const QString& containerId, const QString& password);
    int changeContainerPassword(const QString& containerId, const QString& oldPassword, const QString& newPassword);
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
    QList<std::shared_ptr<CertificateInfo>> m_certs;
};

// The facade's view of the manager; owns it so the application context can hold it.
class CertificateManagerSigner final : public ICertSigner
{
public:
    explicit CertificateManagerSigner(std::unique_ptr<CertificateManager> manager)
        : m_manager(std::move(manager))
    { }
    std::optional<CertificateSignEntry> findCert(const QString& name) const override;
    QString signData(const QString& data) override { return m_manager->signData(data); }
    CertificateManager& manager() const { return *m_manager; }

private:
    std::unique_ptr<CertificateManager> m_manager;
};
