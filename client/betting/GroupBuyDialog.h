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
    int money = 0; // yuan
    int shares = 1;
    int commissionPercent = 4;
    int minInitiatorShares = 0;
    int minBailShares = 0;
    // Fired at the end of recalculate.
    std::function<void(GroupBuyRules& sender)> onChanged;

    // Least part of the scheme, in percent, the initiator buys: 0-2 → 2, 3 → 5, 4 → 10, 5 → 30, 6 → 40, else 0.
    int minInitiatorPercent() const;
    // Money per share in fen: the scheme money divided by the shares, rounded up to the next fen; 0 while there
    // are no shares.
    qint64 shareMoneyFen() const;
    void recalculate();
};

// An integer edit box with bounds: reading gives minValue when the text is not an integer; setting the value
// and leaving the box clamp it into the bounds, except when both bounds are equal (no bounds).
class NumberEdit final : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NumberEdit)

public:
    explicit NumberEdit(QWidget* parent = nullptr);
    ~NumberEdit() override;

    int minValue = 0;
    int maxValue = 0;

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

    QLineEdit* m_creator = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QListWidget* m_sampleList = nullptr;
    QLineEdit* m_schemeMoneyEdit = nullptr;
    NumberEdit* m_shares = nullptr;
    QLineEdit* m_shareMoneyEdit = nullptr;
    NumberEdit* m_commission = nullptr;
    QRadioButton* m_noBailButton = nullptr;
    QRadioButton* m_bailButton = nullptr;
    NumberEdit* m_bailShares = nullptr;
    QLabel* m_bailMoneyLabel = nullptr;
    QRadioButton* m_everyoneButton = nullptr;
    QRadioButton* m_fixedPartnersButton = nullptr;
    QRadioButton* m_passwordButton = nullptr;
    QPlainTextEdit* m_partnerNames = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passwordAgain = nullptr;
    QLineEdit* m_availableMoney = nullptr;
    NumberEdit* m_initiatorShares = nullptr;
    QLabel* m_initiatorMoneyLabel = nullptr;
    QCheckBox* m_agreementCheck = nullptr;
    QPushButton* m_agreementButton = nullptr;

    static QStringList sampleDescriptions();

private:
    void buildForm();
    void recalcLogic();
    void logicChanged();
    void updateMoneyLabels();
    void onPartnerClicked();
    void onOkClicked();
    void failCheck(QWidget* field, const QString& message);

    std::unique_ptr<GroupBuyRules> m_logic;
    std::unique_ptr<GroupBuySettings> m_setting;
    const UserInfo* m_user = nullptr;
    IUserInteraction* m_ui = nullptr;
    AppUrlManager* m_urls = nullptr;
};
