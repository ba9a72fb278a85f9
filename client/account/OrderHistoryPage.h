#pragma once

#include "GridPage.h"

#include <QStringList>

struct ScreenServices;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;

// The order history's columns: TogetherId (hidden), 订单号, 购买彩种, 期号, 投注资金, 中奖金额, 订单状态, 所得积分,
// 购买时间, lottoID (hidden).
class OrderHistoryGridFactory final : public GridFactory
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderHistoryGridFactory)

public:
    Q_INVOKABLE explicit OrderHistoryGridFactory(QObject* parent = nullptr);
    ~OrderHistoryGridFactory() override;
    void build() override;
};

// The order history (投注记录): the session user's orders for a date range, a lottery and a state; a double
// click opens the order's detail page.
class OrderHistoryPage final : public GridPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderHistoryPage)

public:
    // Queries the last 7 days at once.
    explicit OrderHistoryPage(ScreenServices& services, QWidget* parent = nullptr);
    ~OrderHistoryPage() override;

    // The lottery table in its order: code=name.
    static QStringList lotteryTable();
    // The text of an order state; "未知" for a code not in the table.
    static QString stateText(int state);
    // The state codes of the state box's entries after "全部", in order.
    static QList<int> stateCodes();
    // The detail address: the template's "%s" placeholders filled in order with the arguments, by plain
    // substitution (a template is never used as a format string).
    static QString fillTemplate(const QString& urlTemplate, const QStringList& arguments);

    QLabel* m_hint = nullptr;
    QGroupBox* m_optionsBox = nullptr;
    QDateEdit* m_startDate = nullptr;
    QDateEdit* m_endDate = nullptr;
    QComboBox* m_lottery = nullptr;
    QComboBox* m_state = nullptr;
    QComboBox* m_queryType = nullptr;
    QPushButton* m_queryButton = nullptr;

    void onQueryClicked();
    void query();
    void onCellDoubleClicked(int col, int row);

    // What query() sends for the current choices.
    qint64 lotteryCode() const;
    qint32 stateCode() const;
    qint32 typeCode() const;

private:
    ScreenServices& m_services;
    QStringList m_lotteries; // code=name
};
