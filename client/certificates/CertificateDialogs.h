#pragma once

#include "CertificateDialogBase.h"

// Imports a certificate backup file.
class ImportCertificateDialog final : public CertificateDialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ImportCertificateDialog)

public:
    ImportCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~ImportCertificateDialog() override;
    void onOkClicked();
    void onBrowseClicked() { runOpenDialog(); }
};

// Backs a certificate up to a file.
class ExportCertificateDialog final : public CertificateDialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExportCertificateDialog)

public:
    ExportCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~ExportCertificateDialog() override;
    void onOkClicked();
    void onBrowseClicked() { runSaveDialog(); }
};

// Deletes a certificate of this computer.
class DeleteCertificateDialog final : public CertificateDialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeleteCertificateDialog)

public:
    DeleteCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~DeleteCertificateDialog() override;
    void onOkClicked();
};

// Changes a certificate's password; m_password holds the old one.
class CertificatePasswordDialog final : public CertificateDialogBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CertificatePasswordDialog)

public:
    CertificatePasswordDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~CertificatePasswordDialog() override;
    bool validatePasswords();
    void onOkClicked();

    QLabel* m_newPasswordLabel = nullptr;
    QLabel* m_repeatLabel = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_repeatPassword = nullptr;
    QToolButton* m_newPasswordKeyboardButton = nullptr;
    QToolButton* m_repeatKeyboardButton = nullptr;
};

// The dialog of a main-window certificate command: 1 import, 2 change password, 3 delete, 4 back up; none
// for other tags.
std::unique_ptr<CertificateDialogBase> createCertDialog(int tag, CertificateManager& manager, IUserInteraction& ui,
                                                        QWidget* owner);
