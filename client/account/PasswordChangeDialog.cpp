/*
 * Lets the logged-in user replace the login password. Each of the three masked fields can be typed
 * into or filled from a soft keyboard. OK runs the local checks first and calls the service only
 * when they all pass; the dialog closes itself only after the service reports success. Any other
 * outcome leaves it open with the entries in place.
 */
#include "PasswordChangeDialog.h"

#include "AccountQuery.h"
#include "ClientFacade.h"
#include "ScreenServices.h"
#include "SoftKeyboard.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// An empty softKeyboard, which is the default argument, is replaced by the standard dialog, so
// keyboardFor() can call the member without testing it.
PasswordChangeDialog::PasswordChangeDialog(ScreenServices& services, QWidget* owner, SoftKeyboard softKeyboard)
    : ProductDialog(owner)
    , m_services(services)
    , m_softKeyboard(softKeyboard ? std::move(softKeyboard)
                                  : SoftKeyboard([](const QPoint& position) { return showSoftKeyboard(position); }))
{
    setObjectName(QStringLiteral("frmModifyPwd"));
    setWindowTitle(QStringLiteral("修改登录密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_titleLabel->setText(QStringLiteral("建议您定期更改登录密码,保证您的帐户安全!"));

    auto* grid = new QGridLayout(clientArea());
    grid->setContentsMargins(30, 24, 30, 12);
    grid->setVerticalSpacing(14);
    // Creates one row and stores the widgets through the reference parameters. The click handler
    // copies both pointers, so it does not depend on the lambda's locals after the constructor
    // ends.
    const auto addRow = [&](int row, const QString& label, const QString& name, const QString& buttonName,
                            QLineEdit*& edit, QPushButton*& button) {
        edit = new QLineEdit(clientArea());
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        button = new QPushButton(QStringLiteral("软键盘"), clientArea());
        button->setObjectName(buttonName);
        // Otherwise Enter in a field could press this button instead of OK.
        button->setAutoDefault(false);
        grid->addWidget(new QLabel(label, clientArea()), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
        connect(button, &QPushButton::clicked, this, [this, button, edit] { keyboardFor(button, edit); });
    };
    addRow(0, QStringLiteral("输入旧密码:"), QStringLiteral("edtOldPwd"), QStringLiteral("btnKeyOld"), m_oldPassword,
           m_oldKeyboardButton);
    addRow(1, QStringLiteral("输入新密码:"), QStringLiteral("edtNewPwd"), QStringLiteral("btnKeyNew"), m_newPassword,
           m_newKeyboardButton);
    addRow(2, QStringLiteral("重复输入新密码:"), QStringLiteral("edt2ndNewPwd"), QStringLiteral("btnKey2nd"),
           m_repeatedPassword, m_repeatedKeyboardButton);
    grid->setRowStretch(3, 1);

    // Without a modal result the button does not close the dialog by itself; onOkClicked() decides
    // that.
    setModalResult(m_okButton, mrNone);
    connect(m_okButton, &QPushButton::clicked, this, &PasswordChangeDialog::onOkClicked);
    m_oldPassword->setFocus();
}

PasswordChangeDialog::~PasswordChangeDialog() = default;

// Opens the keyboard at the button's lower left corner. An empty result leaves the field as it
// was, so cancelling does not erase typed text.
void PasswordChangeDialog::keyboardFor(QPushButton* button, QLineEdit* edit)
{
    const QString text = m_softKeyboard(button->mapToGlobal(QPoint(0, button->height())));
    if (!text.isEmpty())
        edit->setText(text);
}

bool PasswordChangeDialog::fail(const QString& message, QLineEdit* field)
{
    return kivo::account::refuseInput(m_services.ui, message, field);
}

// Stops at the first rule broken and reports it at the field concerned. Empty fields come first,
// then the old password, and only then the rules for the new one.
bool PasswordChangeDialog::checkPasswords()
{
    const QString oldPwd = m_oldPassword->text();
    const QString newPwd = m_newPassword->text();
    const QString repeated = m_repeatedPassword->text();
    const QString both = QStringLiteral("必须输入两次完全一致的新密码,都不能为空");
    if (oldPwd.isEmpty())
        return fail(QStringLiteral("旧密码必须输入!"), m_oldPassword);
    if (newPwd.isEmpty())
        return fail(both, m_newPassword);
    if (repeated.isEmpty())
        return fail(both, m_repeatedPassword);
    if (!m_services.service.userInfo().checkPassword(oldPwd))
        return fail(QStringLiteral("您输入的旧密码与登录时输入的密码不一致!"), m_oldPassword);
    // The service refuses a blank at either end, which the login could never match.
    if (const QString blank = kivo::account::passwordBlankEdgeMessage(newPwd); !blank.isEmpty())
        return fail(blank, m_newPassword);
    // Both limits are inclusive: 4 and 12 characters pass, 3 and 13 are refused.
    if (newPwd.size() < 4)
        return fail(QStringLiteral("新密码应不少于4个字符!"), m_newPassword);
    if (newPwd.size() > 12)
        return fail(QStringLiteral("新密码应不多于12个字符!"), m_newPassword);
    if (newPwd != repeated)
        return fail(QStringLiteral("两次输入的密码不一致,重新输入!"), m_newPassword);
    if (newPwd == oldPwd)
        return fail(QStringLiteral("新旧密码不能相同!"), m_newPassword);
    return true;
}

// The buttons are disabled during the service call so that it cannot be started twice or cancelled
// halfway. They are enabled again before the result is looked at, because after a failure the user
// needs them for another try.
void PasswordChangeDialog::onOkClicked()
{
    if (!checkPasswords())
        return;
    m_okButton->setEnabled(false);
    m_cancelButton->setEnabled(false);
    // Override cursors are stacked, so this call needs exactly one matching restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool changed = m_services.service.modifyPassword(m_oldPassword->text(), m_newPassword->text());
    QApplication::restoreOverrideCursor();
    m_okButton->setEnabled(true);
    m_cancelButton->setEnabled(true);
    if (!changed)
        return;
    showInfo(m_services.ui, QStringLiteral("修改成功,请牢记您的新密码!"));
    done(mrOk);
}
