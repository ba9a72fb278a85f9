/*
 * Turns the shared certificate form into the import, export, delete and password-change dialogs.
 * Each constructor sets the captions, adapts the rows and connects OK to a handler. The handler
 * runs one operation of the base class and closes the dialog with mrOk only when it returned true,
 * so after a failure the dialog stays open with its entries. A factory picks the dialog for a
 * command tag.
 */
#include "CertificateDialogs.h"

#include "IUserInteraction.h"
#include "SoftKeyboard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

ImportCertificateDialog::ImportCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner)
    : CertificateDialogBase(manager, ui, owner)
{
    setCaptions(QStringLiteral("导入数字证书"), QStringLiteral("导入证书操作"));
    // The buttons exist by now because the base constructor has created them; connecting here adds
    // the one action that differs between the dialogs.
    connect(m_okButton, &QPushButton::clicked, this, &ImportCertificateDialog::onOkClicked);
    connect(m_browseButton, &QToolButton::clicked, this, &ImportCertificateDialog::onBrowseClicked);
}

ImportCertificateDialog::~ImportCertificateDialog() = default;

void ImportCertificateDialog::onOkClicked()
{
    // OK was given mrNone in the base class, so this call to done() is what closes the dialog
    // after an import.
    if (doImport())
        done(mrOk);
}

ExportCertificateDialog::ExportCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner)
    : CertificateDialogBase(manager, ui, owner)
{
    setCaptions(QStringLiteral("导出数字证书"), QStringLiteral("请妥善保存好备份的证书"));
    connect(m_okButton, &QPushButton::clicked, this, &ExportCertificateDialog::onOkClicked);
    // Export asks for a file to save to, whereas import asks for one to open; both write the
    // answer into the same path field.
    connect(m_browseButton, &QToolButton::clicked, this, &ExportCertificateDialog::onBrowseClicked);
}

ExportCertificateDialog::~ExportCertificateDialog() = default;

void ExportCertificateDialog::onOkClicked()
{
    if (doBackup())
        done(mrOk);
}

DeleteCertificateDialog::DeleteCertificateDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner)
    : CertificateDialogBase(manager, ui, owner)
{
    setCaptions(QStringLiteral("删除数字证书"),
                QStringLiteral("删除本机安装的数字证书,删除前请先确认您已经妥善备份好了您的数字证书."));
    // This title is too long for one line of the 228-pixel label, so it has to wrap.
    m_titleLabel->setWordWrap(true);
    // Without the file row less height is needed: 207 - 63 - 41 leaves 103 pixels, and the
    // password button, the lowest control, ends at 109 - 63 + 21 = 67.
    setFormHeight(207);
    hideFileRow();
    connect(m_okButton, &QPushButton::clicked, this, &DeleteCertificateDialog::onOkClicked);
}

DeleteCertificateDialog::~DeleteCertificateDialog() = default;

void DeleteCertificateDialog::onOkClicked()
{
    if (doDelete())
        done(mrOk);
}

CertificatePasswordDialog::CertificatePasswordDialog(CertificateManager& manager, IUserInteraction& ui, QWidget* owner)
    : CertificateDialogBase(manager, ui, owner)
{
    setCaptions(QStringLiteral("修改数字证书密码"), QStringLiteral("修改证书密码,请您牢记修改后的密码"));
    setFormHeight(239);
    // The row is only hidden, since the base class still owns its controls. The new password row
    // takes its place, at 135 where the file row had 136.
    hideFileRow();
    m_newPasswordLabel = addLabel(QStringLiteral("Label4"), QStringLiteral("请输入新密码:"), 28, 138);
    m_newPassword = addEdit(QStringLiteral("edtPwd1"), 110, 135, true);
    m_newPasswordKeyboardButton = keyboardButton(QStringLiteral("SpeedButton1"), m_newPassword, 319, 135);
    m_repeatLabel = addLabel(QStringLiteral("Label5"), QStringLiteral("请再次输入新密码:"), 4, 164);
    m_repeatPassword = addEdit(QStringLiteral("edtpwd2"), 110, 161, true);
    // The lowest control ends at 161 - 63 + 21 = 119 in the client area, within the 239 - 63 - 41
    // = 135 pixels set above. A further row needs a larger form height.
    m_repeatKeyboardButton = keyboardButton(QStringLiteral("SpeedButton2"), m_repeatPassword, 319, 161);
    connect(m_okButton, &QPushButton::clicked, this, &CertificatePasswordDialog::onOkClicked);
}

CertificatePasswordDialog::~CertificatePasswordDialog() = default;

// Only the first problem found is shown. A new password "12345" with a different repetition
// reports the length, and the mismatch comes up once six characters are reached. Whether the old
// password is right is left to the manager.
bool CertificatePasswordDialog::validatePasswords()
{
    QString problem;
    if (m_password->text().isEmpty())
        problem = QStringLiteral("原密码不能为空");
    else if (m_newPassword->text().size() < 6)
        problem = QStringLiteral("密码设置不能少于6位!");
    else if (m_newPassword->text() != m_repeatPassword->text())
        problem = QStringLiteral("2次输入密码不一致!");
    if (problem.isEmpty())
        return true;
    m_ui.showMessage(problem);
    return false;
}

void CertificatePasswordDialog::onOkClicked()
{
    // The manager is not called until the entries have passed the local checks, because the second
    // operand is skipped when the first is false.
    if (validatePasswords() && doChangePassword(m_newPassword->text()))
        done(mrOk);
}

std::unique_ptr<CertificateDialogBase> createCertDialog(int tag, CertificateManager& manager, IUserInteraction& ui,
                                                        QWidget* owner)
{
    switch (tag) {
    case 1:
        return std::make_unique<ImportCertificateDialog>(manager, ui, owner);
    case 2:
        return std::make_unique<CertificatePasswordDialog>(manager, ui, owner);
    case 3:
        return std::make_unique<DeleteCertificateDialog>(manager, ui, owner);
    case 4:
        return std::make_unique<ExportCertificateDialog>(manager, ui, owner);
    default:
        // Callers must test for null before using the dialog, as an unknown tag is not reported in
        // any other way.
        return nullptr;
    }
}
