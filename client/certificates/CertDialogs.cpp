/*
 * Sets up the four certificate dialogs on a shared base form and lets a command number choose one.
 * Each constructor sets the captions, hides or adds rows and connects the buttons. The OK handler
 * then runs the base form's operation and closes the dialog with mrOk only when that returned
 * true; otherwise the dialog stays open.
 */
#include "CertDialogs.h"

#include "IUserInteraction.h"
#include "SoftKeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TfrmImportCert::TfrmImportCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner)
    : TfrmBaseCertSupport(manager, ui, owner)
{
    setCaptions(QStringLiteral("导入数字证书"), QStringLiteral("导入证书操作"));
    // BtnOkClick is declared by each dialog class for itself, so this connect is what ties the OK
    // button to the import.
    connect(BtnOk, &QPushButton::clicked, this, &TfrmImportCert::BtnOkClick);
    connect(spdbtnOpen, &QToolButton::clicked, this, &TfrmImportCert::spdbtnOpenClick);
}

TfrmImportCert::~TfrmImportCert() = default;

void TfrmImportCert::BtnOkClick()
{
    if (DoImport())
        done(mrOk);
}

TfrmExportCert::TfrmExportCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner)
    : TfrmBaseCertSupport(manager, ui, owner)
{
    setCaptions(QStringLiteral("导出数字证书"), QStringLiteral("请妥善保存好备份的证书"));
    connect(BtnOk, &QPushButton::clicked, this, &TfrmExportCert::BtnOkClick);
    connect(spdbtnOpen, &QToolButton::clicked, this, &TfrmExportCert::spdbtnOpenClick);
}

TfrmExportCert::~TfrmExportCert() = default;

void TfrmExportCert::BtnOkClick()
{
    if (DoBackup())
        done(mrOk);
}

TfrmDeleteCert::TfrmDeleteCert(TCertManager& manager, IUserInteraction& ui, QWidget* owner)
    : TfrmBaseCertSupport(manager, ui, owner)
{
    setCaptions(QStringLiteral("删除数字证书"),
                QStringLiteral("删除本机安装的数字证书,删除前请先确认您已经妥善备份好了您的数字证书."));
    lblTitle->setWordWrap(true);
    setFormHeight(207);
    // Deletion works on an installed certificate and needs no file, so the file row goes and
    // spdbtnOpen gets no handler here.
    hideFileRow();
    connect(BtnOk, &QPushButton::clicked, this, &TfrmDeleteCert::BtnOkClick);
}

TfrmDeleteCert::~TfrmDeleteCert() = default;

void TfrmDeleteCert::BtnOkClick()
{
    if (DoDelete())
        done(mrOk);
}

TfrmChangeCertPwd::TfrmChangeCertPwd(TCertManager& manager, IUserInteraction& ui, QWidget* owner)
    : TfrmBaseCertSupport(manager, ui, owner)
{
    setCaptions(QStringLiteral("修改数字证书密码"), QStringLiteral("修改证书密码,请您牢记修改后的密码"));
    setFormHeight(239);
    hideFileRow();
    Label4 = addLabel(QStringLiteral("Label4"), QStringLiteral("请输入新密码:"), 28, 138);
    edtPwd1 = addEdit(QStringLiteral("edtPwd1"), 110, 135, true);
    // The button is given its edit, so edtPwd1 must be created before this call; the second row
    // keeps that order, 26 units lower (135 to 161).
    SpeedButton1 = keyboardButton(QStringLiteral("SpeedButton1"), edtPwd1, 319, 135);
    Label5 = addLabel(QStringLiteral("Label5"), QStringLiteral("请再次输入新密码:"), 4, 164);
    edtpwd2 = addEdit(QStringLiteral("edtpwd2"), 110, 161, true);
    SpeedButton2 = keyboardButton(QStringLiteral("SpeedButton2"), edtpwd2, 319, 161);
    connect(BtnOk, &QPushButton::clicked, this, &TfrmChangeCertPwd::BtnOkClick);
}

TfrmChangeCertPwd::~TfrmChangeCertPwd() = default;

// Reports only the first problem, in the order old password, length, repetition. With the old
// password filled in, "abc12" typed twice has size 5 and stops at the length check; "abc123"
// against "abc124" passes it and fails the comparison.
bool TfrmChangeCertPwd::ValidatePasswords()
{
    QString problem;
    if (edtPwd->text().isEmpty())
        problem = QStringLiteral("原密码不能为空");
    else if (edtPwd1->text().size() < 6)
        problem = QStringLiteral("密码设置不能少于6位!");
    else if (edtPwd1->text() != edtpwd2->text())
        problem = QStringLiteral("2次输入密码不一致!");
    if (problem.isEmpty())
        return true;
    m_ui.showInfo(problem);
    return false;
}

void TfrmChangeCertPwd::BtnOkClick()
{
    // The && keeps DoChangePassword from running on input that failed validation.
    if (ValidatePasswords() && DoChangePassword(edtPwd1->text()))
        done(mrOk);
}

std::unique_ptr<TfrmBaseCertSupport> createCertDialog(int tag, TCertManager& manager, IUserInteraction& ui,
                                                      QWidget* owner)
{
    // An unknown tag such as 0 or 5 gives a null pointer, so callers must test the result before
    // using it.
    switch (tag) {
    case 1:
        return std::make_unique<TfrmImportCert>(manager, ui, owner);
    case 2:
        return std::make_unique<TfrmChangeCertPwd>(manager, ui, owner);
    case 3:
        return std::make_unique<TfrmDeleteCert>(manager, ui, owner);
    case 4:
        return std::make_unique<TfrmExportCert>(manager, ui, owner);
    default:
        return nullptr;
    }
}
