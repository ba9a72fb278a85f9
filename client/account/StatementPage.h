#pragma once

#include "GridPage.h"

#include <QStringList>

struct ScreenServices;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPushButton;

// The statement's columns: 流水帐号, 交易类型, 款项说明, 金额, 余额, 时间.
class StatementGridFactory final : public GridFactory
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementGridFactory)

public:
    Q_INVOKABLE explicit StatementGridFactory(QObject* parent = nullptr);
    ~StatementGridFactory() override;
    void build() override;
};

// The account statement (账户流水): the movements of the session user's account for a date range and a kind.
class StatementPage final : public GridPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatementPage)

public:
    // Queries the last 7 days of every kind at once.
    explicit StatementPage(ScreenServices& services, QWidget* parent = nullptr);
    ~StatementPage() override;

    // The kind table in its order: code=name.
    static QStringList kindTable();
    static bool isDebitKind(qint64 code);
    // '+12.50' or '-12.50' by the kind.
    static QString amountText(qint64 kind, double amount);

    QGroupBox* m_optionsBox = nullptr;
    QDateEdit* m_startDate = nullptr;
    QDateEdit* m_endDate = nullptr;
    QComboBox* m_kind = nullptr;
    QPushButton* m_queryButton = nullptr;

    void onQueryClicked();
    bool checkDates();
    void query();

private:
    ScreenServices& m_services;
    QStringList m_kindNames; // code=name
    QStringList m_kindCodes; // name=code
};
