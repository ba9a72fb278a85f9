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

PasswordChangeDialog::PasswordChangeDialog(ScreenServices& services, QWidget* owner, SoftKeyboard softKeyboard)
    : ProductDialog(owner)
    , m_services(services)
    , m_softKeyboard(softKeyboard ? std::move(softKeyboard)
                                  : SoftKeyboard([](const QPoint& position) { return showSoftKeyboard(position); }))
{
    setObjectName(QStringLiteral("frmModifyPwd"));
    setWindowTitle(QStringLiteral("修改登录密码"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    lblTitle->setText(QStringLiteral("建议您定期更改登录密码,保证您的帐户安全!"));

    auto* grid = new QGridLayout(clientArea());
    grid->setContentsMargins(30, 24, 30, 12);
    grid->setVerticalSpacing(14);
    const auto addRow = [&](int row, const QString& label, const QString& name, const QString& buttonName,
                            QLineEdit*& edit, QPushButton*& button) {
        edit = new QLineEdit(clientArea());
        edit->setObjectName(name);
        edit->setEchoMode(QLineEdit::Password);
        button = new QPushButton(QStringLiteral("软键盘"), clientArea());
        button->setObjectName(buttonName);
        button->setAutoDefault(false);
        grid->addWidget(new QLabel(label, clientArea()), row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(button, row, 2);
        connect(button, &QPushButton::clicked, this, [this, button, edit] { keyboardFor(button, edit); });
    };
    addRow(0, QStringLiteral("输入旧密码:"), QStringLiteral("edtOldPwd"), QStringLiteral("btnKeyOld"), edtOldPwd,
           btnKeyOld);
    addRow(1, QStringLiteral("输入新密码:"), QStringLiteral("edtNewPwd"), QStringLiteral("btnKeyNew"), edtNewPwd,
           btnKeyNew);
    addRow(2, QStringLiteral("重复输入新密码:"), QStringLiteral("edt2ndNewPwd"), QStringLiteral("btnKey2nd"),
           edt2ndNewPwd, btnKey2nd);
    grid->setRowStretch(3, 1);

    setModalResult(BtnOk, mrNone);
    connect(BtnOk, &QPushButton::clicked, this, &PasswordChangeDialog::onOkClicked);
    edtOldPwd->setFocus();
}

PasswordChangeDialog::~PasswordChangeDialog() = default;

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

bool PasswordChangeDialog::checkPasswords()
{
    const QString oldPwd = edtOldPwd->text();
    const QString newPwd = edtNewPwd->text();
    const QString repeated = edt2ndNewPwd->text();
    const QString both = QStringLiteral("必须输入两次完全一致的新密码,都不能为空");
    if (oldPwd.isEmpty())
        return fail(QStringLiteral("旧密码必须输入!"), edtOldPwd);
    if (newPwd.isEmpty())
        return fail(both, edtNewPwd);
    if (repeated.isEmpty())
        return fail(both, edt2ndNewPwd);
    if (!m_services.service.userInfo().checkPassword(oldPwd))
        return fail(QStringLiteral("您输入的旧密码与登录时输入的密码不一致!"), edtOldPwd);
    if (newPwd.size() < 4)
        return fail(QStringLiteral("新密码应不少于4个字符!"), edtNewPwd);
    if (newPwd.size() > 12)
        return fail(QStringLiteral("新密码应不多于12个字符!"), edtNewPwd);
    if (newPwd != repeated)
        return fail(QStringLiteral("两次输入的密码不一致,重新输入!"), edtNewPwd);
    if (newPwd == oldPwd)
        return fail(QStringLiteral("新旧密码不能相同!"), edtNewPwd);
    return true;
}

void PasswordChangeDialog::onOkClicked()
{
    if (!checkPasswords())
        return;
    BtnOk->setEnabled(false);
    BtnCancel->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool changed = m_services.service.modifyPassword(edtOldPwd->text(), edtNewPwd->text());
    QApplication::restoreOverrideCursor();
    BtnOk->setEnabled(true);
    BtnCancel->setEnabled(true);
    if (!changed)
        return;
    showInfo(m_services.ui, QStringLiteral("修改成功,请牢记您的新密码!"));
    done(mrOk);
}
