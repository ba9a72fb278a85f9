/*
 * Shows the account's movements in a grid above a bar with a date range and a kind. The factory
 * registers itself at program start and lays out the columns; the page's constructor applies it,
 * builds the bar, fills the kind lists and runs a first query. After that a query runs when the
 * button is clicked and the dates pass the check. query() turns the chosen name into a code,
 * fetches the records through the facade and writes one row per record. The constructor and
 * query() address columns by their position in build(), so the three have to change together.
 */
#include "StatementPage.h"

#include "AccountQuery.h"
#include "ClientFacade.h"
#include "IUserInteraction.h"
#include "Money.h"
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

const GridFactoryRegistration<StatementGridFactory> g_registration;

// Finds the first item whose part before the first "=" equals the name exactly and returns what
// follows: in "43=投注" the name "43" gives "投注". Items without "=" are skipped, and no match gives
// an empty string.
QString valueOf(const QStringList& pairs, const QString& name)
{
    for (const QString& item : pairs) {
        const qsizetype eq = item.indexOf(u'=');
        if (eq >= 0 && item.left(eq) == name)
            return item.mid(eq + 1);
    }
    return {};
}

} // namespace

StatementGridFactory::StatementGridFactory(QObject* parent)
    : GridFactory(parent)
{ }

StatementGridFactory::~StatementGridFactory() = default;

void StatementGridFactory::build()
{
    // Emptied first, so that a second build does not append the columns again.
    m_columns->clear();
    const QString text = QStringLiteral("TNxTextColumn");
    const QString number = QStringLiteral("TNxNumberColumn");
    addItem(QStringLiteral("ID"), QStringLiteral("流水帐号"), number, false, 3);
    addItem(QStringLiteral("trans_type"), QStringLiteral("交易类型"), text, false, 256);
    addItem(QStringLiteral("explanation"), QStringLiteral("款项说明"), text, false, 256);
    // A text column, because the cell holds the signed string from amountText(); the balance below
    // stays a number.
    addItem(QStringLiteral("money"), QStringLiteral("金额"), text, false, 4);
    addItem(QStringLiteral("balance"), QStringLiteral("余额"), number, false, 11);
    addItem(QStringLiteral("trans_time"), QStringLiteral("时间"), text, false, 11);
    GridFactory::build();
}

QStringList StatementPage::kindTable()
{
    // This is also the order of the combo box, and 0 has to stay first because the page starts on
    // index 0. Names must be unique, since query() finds the code by the name.
    return {QStringLiteral("0=全部"),       QStringLiteral("2000010048=自动追号"), QStringLiteral("40=充值"),
            QStringLiteral("41=取款"),      QStringLiteral("42=取款失败返还"),     QStringLiteral("43=投注"),
            QStringLiteral("44=返奖"),      QStringLiteral("45=撤单返奖"),         QStringLiteral("46=佣金转入"),
            QStringLiteral("47=其他支出"),  QStringLiteral("48=其他收入"),         QStringLiteral("49=VIP充值"),
            QStringLiteral("50=VIP取款"),   QStringLiteral("51=CA消费"),           QStringLiteral("52=体验卡充值"),
            QStringLiteral("53=积分换现金")};
}

bool StatementPage::isDebitKind(qint64 code)
{
    // A code that is not listed here, even one that kindTable() does not know, gets a plus sign in
    // amountText().
    return code == 41 || code == 43 || code == 47 || code == 51 || code == 2000010048;
}

QString StatementPage::amountText(qint64 kind, double amount)
{
    // "%5.2f" of the signed amount, written from whole fen.
    const qint64 fen = kivo::yuanToFen(amount);
    // Kind 43 with 2.5 is 250 fen, negated and written as "-2.50", already five wide. Kind 40 with
    // the same amount gives "+ 2.50": the plus goes before the padding, so that text is six wide.
    if (isDebitKind(kind))
        return kivo::fenText(0 - fen).rightJustified(5, u' ');
    return QStringLiteral("+") + kivo::fenText(fen).rightJustified(5, u' ');
}

StatementPage::StatementPage(ScreenServices& services, QWidget* parent)
    : GridPage(parent, &services.config)
    , m_services(services)
{
    setObjectName(QStringLiteral("fmeAccountDetail"));
    gridFactoryRegistry().applyFactory(m_grid, gridFactoryClass<StatementGridFactory>());
    // Column 3 is the amount. The handler draws from the cell's text, which already carries the
    // sign from amountText().
    m_grid->column(3).customDraw = true;
    m_grid->setDrawCellHandler(
        [this](QPainter& painter, const QRect& rect, int col, int row, const QStyleOptionViewItem& opt) {
            kivo::account::drawSignedAmount(painter, rect, m_grid->cellText(col, row), opt);
        });
    m_grid->column(0).sorting = true;
    // Widths for a first run, so that every column shows whole in the main window; stored widths win.
    seedColumnWidths(*m_grid, &services.config, {0.09, 0.09, 0.38, 0.12, 0.13, 0.165});

    m_optionsBox = new QGroupBox(QStringLiteral("查询选项"), this);
    m_optionsBox->setObjectName(QStringLiteral("GroupBox1"));
    // Read once, so that both pickers start from the same day even around midnight.
    const QDate today = QDate::currentDate();
    m_endDate = kivo::account::makeDatePicker(m_optionsBox, QStringLiteral("dtEnd"), today);
    m_startDate = kivo::account::makeDatePicker(m_optionsBox, QStringLiteral("dtStart"), today.addDays(-7));
    m_kind = new QComboBox(m_optionsBox);
    m_kind->setObjectName(QStringLiteral("cmbType"));
    m_kind->setMinimumWidth(120);
    m_queryButton = kivo::account::makeQueryButton(m_optionsBox, QStringLiteral("Button4"));
    auto* options = new QHBoxLayout(m_optionsBox);
    kivo::account::addDateRange(*options, m_startDate, m_endDate);
    options->addWidget(new QLabel(QStringLiteral("类型:"), m_optionsBox));
    options->addWidget(m_kind);
    options->addSpacing(12);
    options->addWidget(m_queryButton);
    options->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid, 1);
    layout->addWidget(m_optionsBox);

    // One pass makes three forms: "43=投注" goes to m_kindNames, "投注=43" to m_kindCodes and "投注" to
    // the combo box. The first list turns a record's code into a name, the second the chosen name
    // into a code.
    for (const QString& item : kindTable()) {
        const qsizetype eq = item.indexOf(u'=');
        m_kindNames << item;
        m_kindCodes << item.mid(eq + 1) + u'=' + item.left(eq);
        m_kind->addItem(item.mid(eq + 1));
    }
    m_kind->setCurrentIndex(0);
    connect(m_queryButton, &QPushButton::clicked, this, &StatementPage::onQueryClicked);
    // Comes last because it reads the pickers, the combo box and both kind lists. It goes past
    // checkDates(), as the range set above is already in order.
    query();
}

StatementPage::~StatementPage()
{
    // This body runs before the destructors of the base classes, while the page's child widgets
    // still exist.
    saveDirectGrids();
}

void StatementPage::onQueryClicked()
{
    if (checkDates())
        query();
}

bool StatementPage::checkDates()
{
    const QString message = kivo::account::checkDateRange(m_startDate->date(), m_endDate->date());
    if (message.isEmpty())
        return true;
    showInfo(m_services.ui, message);
    return false;
}

void StatementPage::query()
{
    bool ok = false;
    qint64 kind = valueOf(m_kindCodes, m_kind->currentText()).toLongLong(&ok);
    // A name without a code in the list ends up as 0, the entry for all kinds.
    if (!ok)
        kind = 0;
    const auto [start, end] = kivo::account::queryRange(m_startDate->date(), m_endDate->date());
    std::unique_ptr<MainContract::AccountChangeArray> changes;
    // A failed call leaves the earlier rows on screen, as the grid is cleared only after this
    // point.
    if (!m_services.service.getAccountDetails(changes, start, end, kind) || !changes)
        return;
    // Repainting is off while the rows are replaced, so every path from here must reach the call
    // that turns it on again.
    m_grid->setUpdatesEnabled(false);
    m_grid->clearRows();
    if (changes->count() > 0)
        m_grid->addRow(changes->count());
    // Row i stands for record i only until the sort at the end, so all cells have to be written
    // before it.
    for (int i = 0; i < changes->count(); ++i) {
        const MainContract::AccountChange* c = changes->items(i);
        m_grid->setCell(0, i, c->CHANGE_ID);
        // A code missing from the table leaves this cell empty; the row is still shown.
        m_grid->setCell(1, i, valueOf(m_kindNames, QString::number(c->REASON_TYPE)));
        m_grid->setCell(2, i, c->REASON_DESC);
        m_grid->setCell(3, i, amountText(c->REASON_TYPE, c->AMOUNT));
        m_grid->setCell(4, i, c->FUND_AFTER);
        m_grid->setCell(5, i, kivo::account::formatDayCount(c->CHANGE_TIME, QStringLiteral("yy-MM-dd hh:mm:ss")));
    }
    m_grid->setUpdatesEnabled(true);
    // Identifiers are held as numbers, so 10 sorts after 9.
    m_grid->sortColumn(0, false);
}
