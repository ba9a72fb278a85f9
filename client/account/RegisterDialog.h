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

    QLineEdit* edtname = nullptr;
    QLineEdit* edtNickName = nullptr;
    QLineEdit* edtpwd = nullptr;
    QLineEdit* edtpwd2 = nullptr;
    QLineEdit* edtemail = nullptr;
    QLineEdit* edttruename = nullptr;
    QComboBox* cmbPaperType = nullptr;
    QLineEdit* edtid = nullptr;
    QComboBox* cmbSex = nullptr;
    QLineEdit* edtMobile = nullptr;
    QLineEdit* edtphone = nullptr;
    QCheckBox* chkLic = nullptr;
    QLabel* lblClick = nullptr;

    qint32 merchantId() const { return m_merchantId; }
    // The first failing check's message (shown, with the focus on its field), or true when all pass.
    bool checkInput();
    void onOkClicked();
    void lblClickClick();
    // The record the entries make.
    void fillRegisterVO(MainContract::RegisterVO& vo) const;
    // Where the agreement is looked for: next to the program, else in the current folder.
    static QString agreementPath();

private:
    bool fail(const QString& message, QWidget* field);

    ScreenServices& m_services;
    qint32 m_merchantId = 0;
};
