/*
 * Lists the session user's orders in a grid and opens the service's detail page for a
 * double-clicked row. The query options are turned into service codes, one query is sent, and the
 * returned array is copied into the cells, codes replaced by readable text. Column positions are
 * shared knowledge: build() sets them, and the width list, the hidden columns, query() and
 * onCellDoubleClicked() all address them by number. The state texts and state codes are likewise
 * two lists matched by position. The constructor has to finish the grid and the option boxes
 * before its first query, which reads both.
 */
#include "OrderHistoryPage.h"

#include "AccountQuery.h"
#include "ClientFacade.h"
#include "DesktopUtils.h"
#include "IUserInteraction.h"
#include "MainWindow.h"
#include "ScreenServices.h"
#include "SoftKeyboard.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A namespace-scope object, so it is constructed during static initialisation, before a page asks
// the registry for this factory class.
const GridFactoryRegistration<OrderHistoryGridFactory> g_registration;

// Runs parallel to stateCodes(): entry i here is the text of code i there, so both lists must be
// extended or reordered together. The state box is filled from the same list, which lets
// stateCode() find its way back from the text.
const QStringList& stateTexts()
{
    static const QStringList texts {QStringLiteral("合买未满员"), QStringLiteral("单买/合买已满员"),
                                    QStringLiteral("待撤单"),     QStringLiteral("已出票"),
                                    QStringLiteral("已返奖"),     QStringLiteral("合买未满员撤单"),
                                    QStringLiteral("未出票撤单"), QStringLiteral("未上传撤单")};
    return texts;
}

} // namespace

OrderHistoryGridFactory::OrderHistoryGridFactory(QObject* parent)
    : GridFactory(parent)
{ }

OrderHistoryGridFactory::~OrderHistoryGridFactory() = default;

void OrderHistoryGridFactory::build()
{
    // Starts from an empty list, so that building again does not add the ten columns a second
    // time.
    m_columns->clear();
    const QString text = QStringLiteral("TNxTextColumn");
    // The order of these calls gives the column numbers 0 to 9 used throughout the page. Moving
    // one means changing the setCell() calls, the widths, the hidden columns and the cells read
    // for the detail address.
    addItem(QStringLiteral("TogetherId"), QStringLiteral("TogetherId"), text, false, 256);
    addItem(QStringLiteral("OrderID"), QStringLiteral("订单号"), text, false, 256);
    addItem(QStringLiteral("LotteryId"), QStringLiteral("购买彩种"), text, false, 256);
    addItem(QStringLiteral("WareIssue"), QStringLiteral("期号"), text, false, 256);
    addItem(QStringLiteral("Money"), QStringLiteral("投注资金"), text, false, 4);
    addItem(QStringLiteral("TotalBonus"), QStringLiteral("中奖金额"), text, false, 256);
    addItem(QStringLiteral("State"), QStringLiteral("订单状态"), text, false, 256);
    addItem(QStringLiteral("ConsumePoint"), QStringLiteral("所得积分"), QStringLiteral("TNxNumberColumn"), false, 256);
    addItem(QStringLiteral("Buytime"), QStringLiteral("购买时间"), text, false, 256);
    addItem(QStringLiteral("LottoID"), QStringLiteral("LottoID"), text, false, 256);
    GridFactory::build();
}

// Everything before the "=" is the code sent to the service, the rest is the name shown.
// lotteryCode() takes the first entry containing the chosen name, so a new name must not be part
// of an earlier entry.
QStringList OrderHistoryPage::lotteryTable()
{
    return {QStringLiteral("44=胜平负过关"), QStringLiteral("45=总进球数过关"),  QStringLiteral("46=上下单双过关"),
            QStringLiteral("47=正确比分"),   QStringLiteral("48=半全场胜平负"),  QStringLiteral("49=足彩任选9场"),
            QStringLiteral("10=足彩胜负彩"), QStringLiteral("51=足彩6场半全场"), QStringLiteral("53=足彩4场进球彩"),
            QStringLiteral("13=七星彩"),     QStringLiteral("14=双色球"),        QStringLiteral("15=排列3"),
            QStringLiteral("16=排列5"),      QStringLiteral("24=北京体彩36选7"), QStringLiteral("58=超级大乐透")};
}

QList<int> OrderHistoryPage::stateCodes()
{
    return {0, 1, 2, 3, 4, -1, -2, -3};
}

// Looks up the position of the code and takes the text at the same position: -1 is at index 5,
// which gives "合买未满员撤单".
QString OrderHistoryPage::stateText(int state)
{
    const qsizetype i = stateCodes().indexOf(state);
    return i < 0 ? QStringLiteral("未知") : stateTexts().at(i);
}

// Copies the template in one pass, so a "%" inside an argument is never read as a placeholder.
// With the single argument "7", "id=%s&r=5%%&x=%d" becomes "id=7&r=5%&x=%d": other sequences stay
// as they are, and surplus arguments are ignored.
QString OrderHistoryPage::fillTemplate(const QString& urlTemplate, const QStringList& arguments)
{
    QString result;
    qsizetype next = 0;
    for (qsizetype i = 0; i < urlTemplate.size(); ++i) {
        // A "%" as the very last character has nothing after it to inspect; the size check lets it
        // fall through and be copied.
        if (urlTemplate.at(i) == u'%' && i + 1 < urlTemplate.size()) {
            const QChar c = urlTemplate.at(i + 1);
            if (c == u's') {
                // value() yields an empty string past the end of the list, so a template with more
                // placeholders than arguments does not read out of range.
                result += arguments.value(next++);
                ++i;
                continue;
            }
            if (c == u'%') {
                result += u'%';
                ++i;
                continue;
            }
        }
        result += urlTemplate.at(i);
    }
    return result;
}

OrderHistoryPage::OrderHistoryPage(ScreenServices& services, QWidget* parent)
    : GridPage(parent, &services.config)
    , m_services(services)
{
    setObjectName(QStringLiteral("fmeHistoryOrder"));
    gridFactoryRegistry().applyFactory(m_grid, gridFactoryClass<OrderHistoryGridFactory>());
    // One entry per column in the order of build(); the two zeros belong to the columns hidden
    // further down.
    seedColumnWidths(*m_grid, &services.config, {0.0, 0.09, 0.13, 0.09, 0.12, 0.12, 0.14, 0.09, 0.155, 0.0});
    connect(m_grid, &GridView::cellDoubleClicked, this, &OrderHistoryPage::onCellDoubleClicked);

    m_hint = new QLabel(QStringLiteral("双击一条记录可以查看明细"), this);
    m_hint->setObjectName(QStringLiteral("lblHint"));
    m_hint->setStyleSheet(QStringLiteral("color: red;"));

    m_optionsBox = new QGroupBox(QStringLiteral("查询选项"), this);
    m_optionsBox->setObjectName(QStringLiteral("GroupBox1"));
    const QDate today = QDate::currentDate();
    const QDate earliest(2005, 1, 1);
    m_endDate = kivo::account::makeDatePicker(m_optionsBox, QStringLiteral("dtEnd"), today, earliest);
    m_startDate = kivo::account::makeDatePicker(m_optionsBox, QStringLiteral("dtStart"), today.addDays(-7), earliest);
    m_lotteries = lotteryTable();
    m_lottery = new QComboBox(m_optionsBox);
    m_lottery->setObjectName(QStringLiteral("cmbLotto"));
    m_lottery->addItem(QStringLiteral("全部"));
    for (const QString& item : m_lotteries)
        m_lottery->addItem(item.mid(item.indexOf(u'=') + 1));
    m_state = new QComboBox(m_optionsBox);
    m_state->setObjectName(QStringLiteral("cmbState"));
    m_state->addItem(QStringLiteral("全部"));
    m_state->addItems(stateTexts());
    m_queryType = new QComboBox(m_optionsBox);
    m_queryType->setObjectName(QStringLiteral("cmbType"));
    m_queryType->addItems({QStringLiteral("全部"), QStringLiteral("中奖"), QStringLiteral("个人购买"),
                           QStringLiteral("我发起"), QStringLiteral("我参与")});
    auto* typeLabel = new QLabel(QStringLiteral("查询类别:"), m_optionsBox);
    // With label and box hidden the user cannot change the query type, so it stays at index 0 and
    // typeCode() sends 0.
    typeLabel->setVisible(false);
    m_queryType->setVisible(false);
    m_queryButton = kivo::account::makeQueryButton(m_optionsBox, QStringLiteral("btnQuery"));
    for (QComboBox* box : {m_lottery, m_state, m_queryType}) {
        box->setEditable(false);
        box->setCurrentIndex(0);
        box->setMinimumWidth(130);
    }

    auto* options = new QHBoxLayout(m_optionsBox);
    kivo::account::addDateRange(*options, m_startDate, m_endDate);
    options->addWidget(new QLabel(QStringLiteral("查询彩种:"), m_optionsBox));
    options->addWidget(m_lottery);
    options->addSpacing(12);
    options->addWidget(new QLabel(QStringLiteral("查询内容:"), m_optionsBox));
    options->addWidget(m_state);
    options->addWidget(typeLabel);
    options->addWidget(m_queryType);
    options->addSpacing(12);
    options->addWidget(m_queryButton);
    options->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_hint);
    layout->addWidget(m_optionsBox);

    m_grid->setColumnHidden(0, true);
    m_grid->setColumnHidden(9, true);
    m_grid->column(0).sorting = true;
    m_grid->column(1).sorting = true;
    connect(m_queryButton, &QPushButton::clicked, this, &OrderHistoryPage::onQueryClicked);
    query();
}

// The grid is a child widget and is deleted only in the QWidget destructor, after this body, so it
// can still be read here.
OrderHistoryPage::~OrderHistoryPage()
{
    saveDirectGrids();
}

void OrderHistoryPage::onQueryClicked()
{
    const QString message = kivo::account::checkDateRange(m_startDate->date(), m_endDate->date());
    if (!message.isEmpty()) {
        showInfo(m_services.ui, message);
        return;
    }
    query();
}

// "双色球" is found in "14=双色球" and gives 14; "全部" is in no entry and gives -1. The empty check
// matters because every string contains the empty string, which would select the first lottery.
qint64 OrderHistoryPage::lotteryCode() const
{
    const QString chosen = m_lottery->currentText();
    for (const QString& item : m_lotteries) {
        if (!chosen.isEmpty() && item.contains(chosen))
            return item.left(item.indexOf(u'=')).toLongLong();
    }
    return -1;
}

// "全部" is not among the state texts and gives -100, a value apart from the real negative codes -1
// to -3.
qint32 OrderHistoryPage::stateCode() const
{
    const qsizetype i = stateTexts().indexOf(m_state->currentText());
    return i < 0 ? -100 : stateCodes().at(i);
}

qint32 OrderHistoryPage::typeCode() const
{
    return std::max(0, m_queryType->currentIndex());
}

// A failed call returns before the grid is touched, so the rows of the previous query stay on
// show.
void OrderHistoryPage::query()
{
    const auto [start, end] = kivo::account::queryRange(m_startDate->date(), m_endDate->date());
    std::unique_ptr<MainContract::OrderHistoryArray> orders;
    if (!m_services.service.getHistoryOrders(stateCode(), typeCode(), lotteryCode(), start, end, orders) || !orders)
        return;
    // Repainting is off while the rows are replaced; no path may leave the function before it is
    // switched on again below.
    m_grid->setUpdatesEnabled(false);
    m_grid->clearRows();
    if (orders->count() > 0)
        m_grid->addRow(orders->count());
    for (int i = 0; i < orders->count(); ++i) {
        const MainContract::OrderHistory* o = orders->items(i);
        // Compares the whole code, not a part of it. An order whose code is not in the table keeps
        // an empty lottery name.
        QString lottery;
        for (const QString& item : m_lotteries)
            if (item.left(item.indexOf(u'=')) == QString::number(o->LotteryId))
                lottery = item.mid(item.indexOf(u'=') + 1);
        m_grid->setCell(0, i, o->TogetherId);
        m_grid->setCell(1, i, o->OrderId);
        m_grid->setCell(2, i, lottery);
        m_grid->setCell(3, i, o->WareIssue);
        m_grid->setCell(4, i, kivo::formatMoney(o->Money));
        m_grid->setCell(5, i, kivo::formatMoney(o->TotalBonus));
        m_grid->setCell(6, i, stateText(o->State));
        m_grid->setCell(7, i, o->ConsumePoint);
        m_grid->setCell(8, i, kivo::account::formatDayCount(o->Buytime, QStringLiteral("yyyy-MM-dd hh:mm")));
        // The raw code, not the name, goes into the hidden column because the detail address needs
        // it.
        m_grid->setCell(9, i, o->LotteryId);
    }
    m_grid->setUpdatesEnabled(true);
    // Sorting waits until the rows are complete, since the loop addresses them by their index in
    // the array.
    m_grid->sortColumn(1, false);
}

// Takes the values from the clicked row's cells, because sorting breaks the link between row
// number and array position. The order number, TogetherId and lottery code fill the template's
// first, second and third "%s".
void OrderHistoryPage::onCellDoubleClicked(int, int row)
{
    if (row < 0 || row >= m_grid->rowCount())
        return;
    const QString address
        = fillTemplate(m_services.service.clientConfigValue(QStringLiteral("OrderDetailUrl")),
                       {m_grid->cellText(1, row), m_grid->cellText(0, row), m_grid->cellText(9, row)});
    kivo::openServicePage(m_services.ui, address, QStringLiteral("订单详情"));
}
