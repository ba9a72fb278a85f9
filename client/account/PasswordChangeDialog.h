#pragma once

#include "ProductDialog.h"

#include <functional>

struct ScreenServices;
class QLineEdit;
class QPushButton;

// Password change (修改登录密码): the old password as entered at login, the new one twice.
class PasswordChangeDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasswordChangeDialog)

public:
    // The soft keyboard opened at a screen point: the typed text, empty after Cancel.
    using SoftKeyboard = std::function<QString(const QPoint& position)>;

    // softKeyboard: by default the soft keyboard dialog.
    explicit PasswordChangeDialog(ScreenServices& services, QWidget* owner = nullptr, SoftKeyboard softKeyboard = {});
    ~PasswordChangeDialog() override;

    QLineEdit* m_oldPassword = nullptr;
    QLineEdit* m_newPassword = nullptr;
    QLineEdit* m_repeatedPassword = nullptr;
    QPushButton* m_oldKeyboardButton = nullptr;
    QPushButton* m_newKeyboardButton = nullptr;
    QPushButton* m_repeatedKeyboardButton = nullptr;

    bool checkPasswords();
    void onOkClicked();

private:
    bool fail(const QString& message, QLineEdit* field);
    void keyboardFor(QPushButton* button, QLineEdit* edit);

    ScreenServices& m_services;
    SoftKeyboard m_softKeyboard;
};
