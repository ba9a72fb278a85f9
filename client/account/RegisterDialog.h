#pragma once

#include "ProductDialog.h"

#include <functional>

struct ScreenServices;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace MainContract {
class RegisterVO;
}

namespace kivo {
// Every character an ASCII letter or digit.
bool isPlainText(const QString& s);
// Not empty, a "." and an "@" each from the second character on, and no "@.".
bool isEmail(const QString& s);
// The merchant identifier as the registration sends it: absolute value, low 32 bits (so -1 gives 1).
qint32 creatorIdOf(qint64 merchantId);
// The user agreement shipped with the program.
inline constexpr char16_t AgreementFileName[] = u"用户协议.txt";
} // namespace kivo

// Registration of a new user (注册新用户): checks the entries, sends them with the merchant identifier of this
// installation and closes on success; the user then logs in.
class RegisterDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RegisterDialog)

public:
    // merchantId: reads the merchant identity file; by default the one next to the program.
    explicit RegisterDialog(ScreenServices& services, QWidget* owner = nullptr,
                            const std::function<qint64()>& merchantId = {});
    ~RegisterDialog() override;

    QLineEdit* m_userName = nullptr;
    QLineEdit* m_nickName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_confirmPassword = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_realName = nullptr;
    QComboBox* m_idType = nullptr;
    QLineEdit* m_idNumber = nullptr;
    QComboBox* m_sex = nullptr;
    QLineEdit* m_mobile = nullptr;
    QLineEdit* m_phone = nullptr;
    QCheckBox* m_agreementCheck = nullptr;
    QLabel* m_agreementLink = nullptr;

    qint32 merchantId() const { return m_merchantId; }
    // The first failing check's message (shown, with the focus on its field), or true when all pass.
    bool checkInput();
    void onOkClicked();
    void onAgreementLinkClicked();
    // The record the entries make.
    void fillRegisterVO(MainContract::RegisterVO& vo) const;
    // Where the agreement is looked for: next to the program, else in the current folder.
    static QString agreementPath();

private:
    bool fail(const QString& message, QWidget* field);

    ScreenServices& m_services;
    qint32 m_merchantId = 0;
};
