#pragma once

#include "ProductDialog.h"

#include <QLineEdit>

#include <functional>
#include <memory>

class IUserInteraction;
class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class GroupBuySettings;
class UserInfo;
class AppUrlManager;

// The group-buy rules: least shares of the initiator and of the bail by the commission, money per share.
class GroupBuyRules final
{
public:
    int Money = 0; // yuan
    int Shares = 1;
    int CommisionPercent = 4;
    int MinInitiatorShares = 0;
    int MinBailShares = 0;
    // Fired at the end of Recalculate.
    std::function<void(GroupBuyRules& sender)> onChanged;

    // Least part of the scheme, in percent, the initiator buys: 0-2 → 2, 3 → 5, 4 → 10, 5 → 30, 6 → 40, else 0.
    int minInitiatorPercent() const;
    // Yuan per share, rounded up to the next fen; 0 while there are no shares.
    float shareMoney() const;
    void recalculate();
};

// An integer edit box with bounds: reading gives MinValue when the text is not an integer; setting the value
// and leaving the box clamp it into the bounds, except when both bounds are equal (no bounds).
class NumberEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NumberEdit)

public:
    explicit NumberEdit(QWidget* parent = nullptr);
    ~NumberEdit() override;

    int MinValue = 0;
    int MaxValue = 0;

    int value() const;
    void setValue(int value);
    int clamp(int value) const;

Q_SIGNALS:
    // The text changed, by the user or by code (like the text box's change event).
    void valueChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// "发起合买": collects the settings of a group buy for a scheme whose money the opener sets.
class GroupBuyDialog final : public ProductDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GroupBuyDialog)

public:
    explicit GroupBuyDialog(QWidget* owner = nullptr);
    ~GroupBuyDialog() override;

    // Set by the opener before Prepare (not owned): the session user, messages, the agreement page.
    void setSession(const UserInfo* user) { m_user = user; }
    void setUserInteraction(IUserInteraction* ui) { m_ui = ui; }
    void setUrlManager(AppUrlManager* urls) { m_urls = urls; }

    int m_schemeMoney = 0; // yuan

    void prepare();
    // Fills and returns the dialog's settings record (money in fen).
    GroupBuySettings& getSetting();
    // The checks of the OK button; the first failing one shows its message and focuses its field.
    bool checkSettings();

    GroupBuyRules& logic() { return *m_logic; }

    QLineEdit* edtCreator = nullptr;
    QPlainTextEdit* mmoDescription = nullptr;
    QListWidget* lstSampleCon = nullptr;
    QLineEdit* edtPrjMoney = nullptr;
    NumberEdit* SpnedtShares = nullptr;
    QLineEdit* edtShareMoney = nullptr;
    NumberEdit* spnEdtCommisionPercent = nullptr;
    QRadioButton* rdobtnNoBail = nullptr;
    QRadioButton* rdobtnBail = nullptr;
    NumberEdit* spnedtBailShares = nullptr;
    QLabel* lblBailMoney = nullptr;
    QRadioButton* rdobtnall = nullptr;
    QRadioButton* rdoBtnFix = nullptr;
    QRadioButton* rdobtnPwd = nullptr;
    QPlainTextEdit* mmoJoinUserName = nullptr;
    QLineEdit* edtpwd1 = nullptr;
    QLineEdit* edtpwd2 = nullptr;
    QLineEdit* edtCanUseMoney = nullptr;
    NumberEdit* speInitiatorShares = nullptr;
    QLabel* lblInitiatorMoney = nullptr;
    QCheckBox* chkLic = nullptr;
    QPushButton* spbLic = nullptr;

    static QStringList sampleDescriptions();

private:
    void buildForm();
    void recalcLogic();
    void logicChanged();
    void updateMoneyLabels();
    void partnerClicked();
    void okClicked();
    void failCheck(QWidget* field, const QString& message);

    std::unique_ptr<GroupBuyRules> m_logic;
    std::unique_ptr<GroupBuySettings> m_setting;
    const UserInfo* m_user = nullptr;
    IUserInteraction* m_ui = nullptr;
    AppUrlManager* m_urls = nullptr;
};

namespace kivo {
// The "%n" form: thousands separators and two decimals ("1,234.50").
QString formatThousands(double value);
} // namespace kivo
