#pragma once

#include "CertCupportBaseForm.h"

// Imports a certificate backup file.
class TfrmImportCert final : public TfrmBaseCertSupport
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmImportCert)

public:
    TfrmImportCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~TfrmImportCert() override;
    void BtnOkClick();
    void spdbtnOpenClick() { runOpenDialog(); }
};

// Backs a certificate up to a file.
class TfrmExportCert final : public TfrmBaseCertSupport
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmExportCert)

public:
    TfrmExportCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~TfrmExportCert() override;
    void BtnOkClick();
    void spdbtnOpenClick() { runSaveDialog(); }
};

// Deletes a certificate of this computer.
class TfrmDeleteCert final : public TfrmBaseCertSupport
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmDeleteCert)

public:
    TfrmDeleteCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~TfrmDeleteCert() override;
    void BtnOkClick();
};

// Changes a certificate's password; edtPwd holds the old one.
class TfrmChangeCertPwd final : public TfrmBaseCertSupport
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmChangeCertPwd)

public:
    TfrmChangeCertPwd(TCertManager& manager, IUserInteraction& ui, QWidget* owner = nullptr);
    ~TfrmChangeCertPwd() override;
    bool ValidatePasswords();
    void BtnOkClick();

    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* edtPwd1 = nullptr;
    QLineEdit* edtpwd2 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
};

// The dialog of a main-window certificate command: 1 import, 2 change password, 3 delete, 4 back up; none
// for other tags.
std::unique_ptr<TfrmBaseCertSupport> createCertDialog(int tag, TCertManager& manager, IUserInteraction& ui,
                                                      QWidget* owner);
