#pragma once

#include "ProductDialog.h"

#include <QAction>

#include <memory>

struct HidDeviceInfo;
struct ScreenServices;
class QComboBox;

namespace Ui {
class LoginDialog;
}

// The login dialog shown at start-up and by the main window's login command: user name and password, or a
// certificate; guest; registration. Ends with mrYes when the main window may open.
class LoginDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoginDialog)

public:
    static constexpr int MaxFailCount = 3;
    // The vendor and product of the certificate USB key.
    static QString usbKeyId() { return QStringLiteral("096E/0801"); }

    explicit LoginDialog(ScreenServices& services, QWidget* owner = nullptr);
    ~LoginDialog() override;

    Ui::LoginDialog& ui() const { return *m_ui; }
    int failCount() const { return m_failCount; }
    // Set when three failures were followed by a fourth try: the program is to end.
    bool exitRequested() const { return m_exitRequested; }

    QAction* m_registerAction = nullptr;
    QAction* m_guestAction = nullptr;
    QPushButton* m_registerButton = nullptr;
    QPushButton* m_guestButton = nullptr;

    // The USB key handler: called for every device present after a change.
    void deviceEnumerated(const HidDeviceInfo& device);

private:
    void login();
    bool loginWithPassword();
    bool loginWithCertificate();
    void loginAsGuest();
    void openRegister();
    void importCert();
    void fillCertList();
    void applyCertColor();
    void onPageChanged(int index);
    void onDevicesChanged();
    void saveUser();
    void endApplication();

    ScreenServices& m_services;
    std::unique_ptr<Ui::LoginDialog> m_ui;
    int m_failCount = 0;
    int m_lastPage = 0;
    bool m_exitRequested = false;
};
