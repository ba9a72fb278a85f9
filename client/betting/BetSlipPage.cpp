/*
 * Runs the bet slip of one game: a match grid whose option boxes the user ticks, a side panel with
 * the resulting bet lines, pass modes, multiple and prizes, and the commands that bet, start a
 * group buy, upload, clear or export. A tick goes into the selection matrix, whose callback
 * rebuilds the order list; that refills the pass modes, recounts through the bet scheme and
 * redraws summary and prize range. The order list is shared by these steps, and the bets sent to
 * the service take their multiple and money from it. The schedule refresher holds the matches that
 * painting, rebuilding and exporting read by row. Two flags, m_suppressRebuild and m_filling, cut
 * the chain while the page itself changes selections or pass modes.
 */
#include "BetSlipPage.h"

#include "AppConfig.h"
#include "BetScheme.h"
#include "ChangeOptionDialog.h"
#include "ClientFacade.h"
#include "Clock.h"
#include "DesktopUtils.h"
#include "GroupBuyDialog.h"
#include "IUserInteraction.h"
#include "InputHold.h"
#include "KivoException.h"
#include "LeagueQColor.h"
#include "MatchList.h"
#include "MultipleSpinBox.h"
#include "PassModeList.h"
#include "PrizeByHitsTable.h"
#include "PrizeRange.h"
#include "ScheduleRefresher.h"
#include "SelectionMatrix.h"
#include "SoftKeyboard.h"
#include "SpHistoryView.h"
#include "TicketUploadDialog.h"
#include "WaitIndicator.h"

#include <QAction>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <algorithm>
#include <numeric>

// Background of the SP area of a ticked option; an unticked one is painted white.
const QColor BetSlipPage::chosenColor(166, 202, 240);
// Pen colours for an SP value by its trend; a state that is neither Rose nor Fell is written in
// black.
const QColor BetSlipPage::roseColor(255, 0, 0);
const QColor BetSlipPage::fellColor(0, 128, 0);

namespace {

// The texts are built with \r\n line ends, while the labels are given \n alone. The parameter is a
// copy, so the caller's text keeps its \r.
QString displayText(QString text)
{
    return text.remove(u'\r');
}

// Pads to at least five characters: 1.5 gives " 1.50" and 150 gives "150.00", which is already
// longer. Callers that need no padding trim the result.
QString spText(float value)
{
    return QString::asprintf("%5.2f", static_cast<double>(value));
}

// Up to this many rows whose SP values moved repaint cell by cell.
constexpr qsizetype MovedRowsByCell = 8;

// What the option cells of a match show: each SP value with its trend.
QString drawnSp(const MatchTrendRow& match, int options)
{
    QString text;
    const QList<float>& sp = match.betSP();
    // The trend is appended as one character after the value, so that a value that stands still
    // while its trend changes also yields a different string: 1.85 in state 1 gives " 1.851".
    // showSchedule compares these strings to decide what to repaint. A match with fewer SP values
    // than options contributes only those it has.
    for (int i = 0; i < options && i < sp.size(); ++i)
        text += spText(sp.at(i)) + QChar(u'0' + match.spState(i));
    return text;
}

} // namespace

// Passes the bet scheme's messages and questions on to the user, except while quiet: a recount that follows a change
// of the bet lines only refreshes the summary, as the user has had no chance yet to pick a pass mode.
class BetSlipPage::SchemePrompter final : public IPrompter
{
public:
    explicit SchemePrompter(IPrompter& user)
        : m_user(user)
    { }

    // Raised only for the length of a recount, by the scoped rollback in fillPassList, so that it
    // falls back even when the recount throws.
    bool quiet = false;

    void showInfo(const QString& text) override
    {
        if (!quiet)
            m_user.showInfo(text);
    }
    void showWarning(const QString& text) override
    {
        if (!quiet)
            m_user.showWarning(text);
    }
    void showError(const QString& text) override
    {
        if (!quiet)
            m_user.showError(text);
    }
    // While quiet, a question counts as answered with no and is not shown, so the scheme cannot go
    // ahead on a consent that nobody gave.
    bool askYesNo(const QString& text) override { return !quiet && m_user.askYesNo(text); }

private:
    // Held by reference and not owned; the user interaction must outlive the page's scheme.
    IPrompter& m_user;
};

// The order of the steps matters. The form creates the grids, createLogic gives the match grid its
// columns, and only then can the columns be marked for custom drawing and get their widths. The
// first schedule comes after all of these.
BetSlipPage::BetSlipPage(Game* lotto, const BetSlipServices& services, QWidget* parent)
    : GridPage(parent, services.config)
    , m_lotto(lotto)
    , m_services(services)
{
    // Checked before the first use of the game: the object name and the bet scheme below both
    // dereference it.
    if (!lotto)
        throw KivoException(QStringLiteral("not support Lottoid"), QStringLiteral("Exception"));
    // Each game's slip keeps its own column widths.
    setObjectName(QStringLiteral("fmeGmLottoBetSlip_%1").arg(lotto->lottoID()));
    m_orders = std::make_unique<SlipLines>();
    m_refresher = std::make_unique<ScheduleRefresher>(m_services.ui);
    m_togetherSetting = std::make_unique<GroupBuySettings>();
    m_schemePrompter = std::make_unique<SchemePrompter>(m_services.ui);
    m_scheme = std::make_unique<BetScheme>(*lotto, *m_schemePrompter);
    // The scheme works on the page's own list, which rebuildOrders and clear refill in place, so
    // the pointer stays good from one rebuild to the next.
    m_scheme->setOrders(m_orders.get());

    buildForm();
    createLogic();
    // Column 1 is the league, which drawMatchCell paints white on the league's own colour.
    m_grid->column(1).customDraw = true;
    // Up to 25 option columns scroll sideways under the match number, league, teams and end of sale.
    m_grid->setFrozenColumns(FirstOptionColumn);
    for (int i = 0; i < m_lotto->optionCount(); ++i)
        m_grid->column(FirstOptionColumn + i).customDraw = true;
    m_grid->setDrawCellHandler([this](QPainter& painter, const QRect& rect, int col, int row,
                                      const QStyleOptionViewItem&) { drawMatchCell(painter, rect, col, row); });
    // The option cells are drawn; a screen reader reads the option and its SP value.
    m_grid->setAccessibleTextHandler([this](int col, int row) {
        // Columns other than the options, and rows the schedule does not hold, return an empty
        // string. An option whose SP value is absent is read by its title alone.
        const int option = col - FirstOptionColumn;
        const MatchTrendList& schedule = m_refresher->current();
        if (option < 0 || option >= m_lotto->optionCount() || row < 0 || row >= schedule.count())
            return QString();
        const QList<float>& sp = schedule.stateItem(row)->betSP();
        return m_lotto->titles(option) + (option < sp.size() ? u' ' + spText(sp.at(option)).trimmed() : QString());
    });
    gridFactoryRegistry().applyFactory(m_betLines, gridFactoryClass<BetLinesGridFactory>());

    // Widths a first run starts from, as a shipped configuration would carry them; stored widths win. They are
    // fitted to the main window's own size (a match grid of about 730 pixels): "mm-dd hh:mm", six-character team
    // names, "查看分析" and an SP of "150.00" beside its check box show whole, and the few options of games 44 and
    // 46 share what is left so that the row fills the grid.
    QList<double> matchRatios {0.05, 0.07, 0.12, 0.12, 0.11};
    // The options share 0.36 of the width within limits: three options get 0.12 each, while eight
    // would get 0.045 and are raised to 0.09. With three, all the fractions add up to 0.96; with
    // 25 the options alone come to 2.25 times the width, and the grid scrolls.
    const double optionRatio = std::clamp(0.36 / m_lotto->optionCount(), 0.09, 0.12);
    for (int i = 0; i < m_lotto->optionCount(); ++i)
        matchRatios << optionRatio;
    // The two columns after the options: the analysis link and the FCC value.
    matchRatios << 0.08 << 0.05;
    seedColumnWidths(*m_grid, matchRatios);
    // The order grid sits in the 269-pixel side panel; room is left for its scroll bar once the lines run long.
    seedColumnWidths(*m_betLines, {0.14, 0.29, 0.36, 0.14});
    if (m_services.spHistory)
        m_spHistory = std::make_unique<SpHistoryView>(*this, *m_services.spHistory);

    // The empty figures go up first, so that the side panel is complete even if the fetch below
    // brings nothing.
    showSummary(emptySummary());
    showPrizeRange();
    // This runs the event loop and fills the grid, so handlers and painting can be called from
    // here on; everything they use must exist by now. If no schedule arrives the grid stays
    // without rows, which makeBetSlipFactory checks through hasMatches.
    refreshSchedule();
    m_refreshTimer->start();
}

BetSlipPage::~BetSlipPage()
{
    // Stopped first, so that no refresh starts while the page is being taken down.
    m_refreshTimer->stop();
    if (IAppConfig* cfg = config()) {
        try {
            saveColumnWidths(*m_betLines, *cfg);
        } catch (const std::exception&) {
            // Widths are a convenience; a slip going away cannot report.
        }
    }
}

// Creates the widgets, lays them out and connects them. It needs m_scheme and the other objects
// made before it in the constructor, but not m_logic, which createLogic sets up afterwards on the
// finished grid.
void BetSlipPage::buildForm()
{
    m_grid->setRowSize(20);
    m_grid->setParent(this);
    // The chosen options are the selection; a highlighted row would only hide their colours.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);

    // The slip covers the main window's banner; the gap between the grid and the side panel must not let it through.
    setAutoFillBackground(true);

    auto* main = new QHBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(2);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    main->addLayout(left, 1);

    m_bannerPanel = new QWidget(this);
    m_bannerPanel->setObjectName(QStringLiteral("pnlLottoInfo"));
    m_bannerPanel->setFixedHeight(50);
    auto* info = new QHBoxLayout(m_bannerPanel);
    info->setContentsMargins(6, 2, 6, 2);
    m_bannerLabel = new QLabel(m_bannerPanel);
    m_bannerLabel->setObjectName(QStringLiteral("lblLottoInfo"));
    m_bannerLabel->setWordWrap(true);
    info->addWidget(m_bannerLabel, 1);
    m_moreButton = new QToolButton(m_bannerPanel);
    m_moreButton->setObjectName(QStringLiteral("PngSpeedButton1"));
    m_moreButton->setText(QStringLiteral("更多投注操作"));
    m_moreButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    info->addWidget(m_moreButton, 0, Qt::AlignBottom);
    left->addWidget(m_bannerPanel);
    left->addWidget(m_grid, 1);

    m_sidePanel = new QWidget(this);
    m_sidePanel->setObjectName(QStringLiteral("pnlRight"));
    m_sidePanel->setFixedWidth(269);
    main->addWidget(m_sidePanel);
    auto* right = new QVBoxLayout(m_sidePanel);
    right->setContentsMargins(2, 2, 2, 2);
    right->setSpacing(4);

    m_ordersBox = new QGroupBox(QStringLiteral("投注单"), m_sidePanel);
    m_ordersBox->setObjectName(QStringLiteral("GroupBox1"));
    auto* orders = new QVBoxLayout(m_ordersBox);
    orders->setContentsMargins(3, 3, 3, 3);
    m_betLines = new GridView(m_ordersBox, this);
    m_betLines->setObjectName(QStringLiteral("nxGridOrder"));
    m_betLines->setRowSize(20);
    orders->addWidget(m_betLines);
    // The bet lines take what the parts below leave; each of those keeps the same room whatever the slip holds,
    // so that nothing moves under the user's pointer as lines, modes and prizes come and go.
    right->addWidget(m_ordersBox, 1);

    m_passBox = new QGroupBox(QStringLiteral("自由过关 "), m_sidePanel);
    m_passBox->setObjectName(QStringLiteral("GroupBox2"));
    auto* pass = new QVBoxLayout(m_passBox);
    pass->setContentsMargins(3, 3, 3, 3);
    m_passModes = new PassModeList(m_passBox);
    m_passModes->setObjectName(QStringLiteral("chkPass"));
    m_passModes->setViewMode(QListView::ListMode);
    m_passModes->setFlow(QListView::LeftToRight);
    m_passModes->setWrapping(true);
    m_passModes->setResizeMode(QListView::Adjust);
    m_passModes->setUniformItemSizes(true);
    // The panel's 269 pixels less 2 x 2 and 2 x 3 of margins leave at most 259, so no more than
    // five cells of 49 pixels stand in a row before the list wraps.
    m_passModes->setGridSize(QSize(49, PassModeList::ItemHeight));
    m_passModes->setTextElideMode(Qt::ElideNone);
    // setItemDelegate does not take ownership; the list as parent is what deletes the delegate.
    m_passModes->setItemDelegate(new PassModeDelegate(m_passModes));
    m_passModes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Room for the most modes a slip offers, all whole without a scroll bar.
    m_passModes->setFixedHeight(PassModeList::Rows * PassModeList::ItemHeight + 2 * m_passModes->frameWidth());
    pass->addWidget(m_passModes);
    right->addWidget(m_passBox);

    auto* multiple = new QHBoxLayout;
    m_multipleLabel = new QLabel(QStringLiteral("投注倍数: "), m_sidePanel);
    m_multipleLabel->setObjectName(QStringLiteral("Label1"));
    auto* multipleBox = new MultipleSpinBox(m_sidePanel);
    m_multiple = multipleBox;
    m_multiple->setObjectName(QStringLiteral("spedtMultiple"));
    m_multiple->setRange(1, 99);
    m_multiple->setValue(1);
    m_timesLabel = new QLabel(QStringLiteral("倍"), m_sidePanel);
    m_timesLabel->setObjectName(QStringLiteral("Label2"));
    multiple->addWidget(m_multipleLabel);
    multiple->addWidget(m_multiple);
    multiple->addWidget(m_timesLabel);
    multiple->addStretch(1);
    right->addLayout(multiple);

    m_disclosurePanel = new QWidget(m_sidePanel);
    m_disclosurePanel->setObjectName(QStringLiteral("flwpnl"));
    auto* disclosure = new QGridLayout(m_disclosurePanel);
    disclosure->setContentsMargins(0, 0, 0, 0);
    disclosure->setVerticalSpacing(1);
    // A button group is exclusive by default, so checking one button releases the others and
    // disclosureCaption finds a single checked one.
    auto* disclosureGroup = new QButtonGroup(this);
    // These captions are more than labels: disclosureCaption returns the checked button's text,
    // and that text is what the bet scheme receives as the disclosure.
    const QStringList captions {BetDisclosure::Public, BetDisclosure::AfterStart, BetDisclosure::AfterPrize,
                                BetDisclosure::FollowersOnly, BetDisclosure::Secret};
    // Paired with the captions by index, so both lists must keep the same order. The object names
    // follow that order and not the place on screen: index 3, followers only, becomes "rb4"
    // although it stands in the last row, below "rb5".
    QRadioButton** buttons[]
        = {&m_publicButton, &m_afterStartButton, &m_afterPrizeButton, &m_followersOnlyButton, &m_secretButton};
    for (int i = 0; i < 5; ++i) {
        auto* rb = new QRadioButton(captions.at(i), m_disclosurePanel);
        rb->setObjectName(QStringLiteral("rb%1").arg(i + 1));
        disclosureGroup->addButton(rb);
        *buttons[i] = rb;
    }
    disclosure->addWidget(m_publicButton, 0, 0);
    disclosure->addWidget(m_afterStartButton, 0, 1);
    disclosure->addWidget(m_afterPrizeButton, 1, 0);
    disclosure->addWidget(m_secretButton, 1, 1);
    disclosure->addWidget(m_followersOnlyButton, 2, 0, 1, 2);
    m_publicButton->setChecked(true);
    right->addWidget(m_disclosurePanel);

    m_summaryBox = new QGroupBox(QStringLiteral("投注结果"), m_sidePanel);
    m_summaryBox->setObjectName(QStringLiteral("GroupBox3"));
    auto* result = new QVBoxLayout(m_summaryBox);
    result->setContentsMargins(6, 3, 6, 3);
    m_figuresLabel = new QLabel(m_summaryBox);
    m_figuresLabel->setObjectName(QStringLiteral("lblChipInfo"));
    result->addWidget(m_figuresLabel);
    // One more line of the summary, not a block of its own.
    result->setSpacing(0);
    m_prizeLabel = new QLabel(m_summaryBox);
    m_prizeLabel->setObjectName(QStringLiteral("lblPrizeInfo"));
    // Room for the longest range, broken in three lines, from the start: a click that changes the line's length
    // must not lay out (and repaint) the whole side panel again.
    m_prizeLabel->setText(QStringLiteral("理论奖金:\n0.00 -\n0.00元"));
    m_prizeLabel->setMinimumHeight(m_prizeLabel->sizeHint().height());
    m_prizeLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    result->addWidget(m_prizeLabel);
    m_prizeByHits = new PrizeByHitsTable(m_summaryBox);
    result->addWidget(m_prizeByHits);
    right->addWidget(m_summaryBox);

    m_buyAction = new QAction(QStringLiteral("投  注"), this);
    m_buyAction->setObjectName(QStringLiteral("actBuyOrder"));
    m_groupBuyAction = new QAction(QStringLiteral("发起合买"), this);
    m_groupBuyAction->setObjectName(QStringLiteral("ActCreateTogether"));
    m_uploadAction = new QAction(QStringLiteral("单式上传"), this);
    m_uploadAction->setObjectName(QStringLiteral("ActUpLoad"));
    m_clearAction = new QAction(QStringLiteral("清空选项"), this);
    m_clearAction->setObjectName(QStringLiteral("ActClear"));
    m_exportAction = new QAction(QStringLiteral("保存赛程为Excel"), this);
    m_exportAction->setObjectName(QStringLiteral("ActExportToExcel"));

    auto toolButton = [this](const QString& name, QAction* action) {
        auto* b = new QToolButton(m_sidePanel);
        b->setObjectName(name);
        // With a default action the button takes its text, enabled state and click from the
        // action. That is why updateBetActions only touches the actions and the buttons follow.
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setMinimumHeight(26);
        return b;
    };
    m_clearButton = toolButton(QStringLiteral("SpeedButton4"), m_clearAction);
    m_buyButton = toolButton(QStringLiteral("SpeedButton1"), m_buyAction);
    m_groupBuyButton = toolButton(QStringLiteral("SpeedButton2"), m_groupBuyAction);
    m_uploadButton = toolButton(QStringLiteral("SpeedButton3"), m_uploadAction);
    // One row: the bet lines keep the room of a second row at 1024 x 768.
    auto* commands = new QHBoxLayout;
    commands->setSpacing(3);
    for (QToolButton* b : {m_buyButton, m_groupBuyButton, m_uploadButton, m_clearButton}) {
        b->setMinimumWidth(0);
        commands->addWidget(b);
    }
    right->addLayout(commands);

    m_refreshButton = new QPushButton(QStringLiteral("Button1"), m_sidePanel);
    m_refreshButton->setObjectName(QStringLiteral("Button1"));
    m_refreshButton->hide();

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("Timer1"));
    m_refreshTimer->setInterval(RefreshInterval);

    m_moreMenu = new QMenu(this);
    m_moreMenu->setObjectName(QStringLiteral("PopupMenu1"));
    m_moreMenu->addAction(m_clearAction);
    m_moreMenu->addSeparator();
    m_moreMenu->addAction(m_exportAction);

    // The signals are connected only after the initial values are set. Giving a spin box a range
    // that excludes its present value changes the value and emits valueChanged; a recount at that
    // point would reach summary labels that were not created yet.
    connect(m_grid, &GridView::cellClicked, this, &BetSlipPage::onMatchCellClicked);
    connect(m_grid, &GridView::columnResized, this, &BetSlipPage::onMatchColumnResized);
    connect(m_betLines, &GridView::cellClicked, this, &BetSlipPage::onOrderCellClicked);
    // After the stored fractions are applied to a new width (GridPage's own handler runs first), the columns are
    // fitted to their content.
    connect(m_grid, &GridView::widthChanged, this, &BetSlipPage::fitMatchColumns);
    // The order grid is laid out inside the side panel after the frame's resize; its fractions follow its width.
    connect(m_betLines, &GridView::widthChanged, this, [this] {
        if (IAppConfig* cfg = config())
            loadColumnWidths(*m_betLines, *cfg);
    });
    connect(m_passModes, &QListWidget::itemChanged, this, &BetSlipPage::onPassModesChanged);
    connect(m_multiple, &QSpinBox::valueChanged, this, &BetSlipPage::onMultipleChanged);
    connect(multipleBox, &MultipleSpinBox::refused, this,
            [this](const QString& message) { m_services.ui.showInfo(message); });
    connect(m_refreshButton, &QPushButton::clicked, this, &BetSlipPage::refreshSchedule);
    connect(m_refreshTimer, &QTimer::timeout, this, &BetSlipPage::onRefreshTimer);
    connect(m_buyAction, &QAction::triggered, this, &BetSlipPage::buyOrder);
    connect(m_groupBuyAction, &QAction::triggered, this, &BetSlipPage::createTogether);
    connect(m_uploadAction, &QAction::triggered, this, &BetSlipPage::upload);
    connect(m_clearAction, &QAction::triggered, this, &BetSlipPage::clear);
    connect(m_exportAction, &QAction::triggered, this, &BetSlipPage::exportToExcel);
    connect(m_moreButton, &QToolButton::clicked, this,
            [this] { m_moreMenu->popup(m_moreButton->mapToGlobal(QPoint(0, m_moreButton->height()))); });
    resize(1000, 600);
}

// The grid gets its columns before the matrix gets the grid, and the matrix is initialised before
// the callback is set, so nothing done in init() can start a rebuild of the orders.
void BetSlipPage::createLogic()
{
    gridFactoryRegistry().applyFactory(m_grid, matchFactoryOfGame(m_lotto->lottoID()));
    m_logic = createSelectionMatrix(m_lotto->lottoID());
    m_logic->m_grid = m_grid;
    m_logic->init();
    m_logic->onSelectionChanged = [this](SelectionMatrix&) { rebuildOrders(); };
}

// The leading :: is needed because the member of the same name hides the free function.
void BetSlipPage::seedColumnWidths(GridView& grid, const QList<double>& ratios)
{
    ::seedColumnWidths(grid, config(), ratios);
}

const MatchTrendList& BetSlipPage::schedule() const
{
    return m_refresher->current();
}

const MatchList& BetSlipPage::baseline() const
{
    return m_refresher->baseline();
}

// Counts the rows of hidden matches too, since showSchedule hides a row without removing it. A
// slip can therefore have matches although none is visible.
bool BetSlipPage::hasMatches() const
{
    return m_grid->rowCount() > 0;
}

// Everything is switched off first and only the two listed privileges switch it on again, so any
// other privilege leaves betting, group buying and uploading disabled. Clearing and exporting stay
// available. The constructor does not call this: makeBetSlipFactory does so for a new slip and
// applyBetSlipPrivilege for an existing one.
void BetSlipPage::updateBetActions()
{
    m_buyAction->setEnabled(false);
    m_groupBuyAction->setEnabled(false);
    m_uploadAction->setEnabled(false);
    const Privilege privilege = m_services.service.userInfo().privilege;
    if (privilege == Privilege::upNormal || privilege == Privilege::upCertLogin) {
        m_buyAction->setEnabled(true);
        m_groupBuyAction->setEnabled(true);
        m_uploadAction->setEnabled(true);
    }
}

void BetSlipPage::refreshSchedule()
{
    // The user's hands are kept off the slip, not the slip disabled: a disabled grid of 60 matches is painted grey
    // and back again every minute, which costs frames and flickers.
    const InputHold hold({m_betLines, m_grid, m_passModes, m_multiple});
    // Lets pending painting and other events run before the fetch, which may keep this thread
    // busy.
    QCoreApplication::processEvents();
    const int gameId = m_lotto->lottoID();
    // The refresher gets the raw stream through this callback, and an empty array stands for a
    // failed fetch. A matchSource in the services takes the place of the service's own call.
    const bool ok = m_refresher->refresh([this, gameId] {
        QByteArray stream;
        const bool fetched = m_services.matchSource ? m_services.matchSource(gameId, stream)
                                                    : m_services.service.getCurrentMatch(gameId, stream);
        return fetched ? stream : QByteArray();
    });
    // When the refresh does not succeed, the grid keeps the rows it had. An exception while
    // showing a new schedule ends here in a message and does not reach the event loop.
    if (ok) {
        try {
            showSchedule();
            if (m_spHistory)
                m_spHistory->scheduleShown();
            // New SP values of chosen options change the range.
            showPrizeRange();
        } catch (const std::exception&) {
            m_services.ui.showInfo(ScheduleRefresher::errorMessage);
        }
    }
    // Still inside the life of the hold, so that clicks which piled up during the fetch are
    // handled before the slip takes input again.
    QCoreApplication::processEvents();
}

// Searches the ID column from the top and returns -1 when the match is not in the grid. IDs and
// rows must not be mixed up: a match's row is its place in the current schedule.
int BetSlipPage::rowOfMatch(int id) const
{
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        if (m_grid->cell(0, row).toInt() == id)
            return row;
    }
    return -1;
}

// Writes the current schedule into the grid, with grid row n standing for schedule entry n.
// Drawing, link clicks, column fitting and the export all rely on this, so a match that should not
// be seen is hidden and not skipped.
void BetSlipPage::showSchedule()
{
    const MatchTrendList& schedule = m_refresher->current();
    const int options = m_lotto->optionCount();
    // The rows are rewritten in place and repainted once: the minute's refresh keeps the user's scroll position
    // and current cell.
    QStringList shown;
    QList<int> movedRows;
    m_grid->beginUpdate();
    m_grid->setRowCount(schedule.count());
    for (int row = 0; row < schedule.count(); ++row) {
        const MatchRow* match = schedule.items(row);
        m_grid->setCell(0, row, match->FID);
        m_grid->setCell(1, row, match->m_leagueName);
        m_grid->setCell(2, row, match->m_hostTeam);
        m_grid->setCell(3, row, match->m_visitTeam);
        m_grid->setCell(4, row, kivo::fromDayCount(match->m_endSellTime).toString(QStringLiteral("MM-dd hh:mm")));
        // IDs count from 1 and matrix rows from 0: match 12 is matrix row 11. A match whose ID
        // lies outside the matrix is still listed, with all its options unticked.
        const int matrixRow = match->FID - 1;
        const bool inMatrix = matrixRow >= 0 && matrixRow < m_logic->rowCount();
        // The ticks are taken from the matrix and not from the old cells, because after a refresh
        // the same row may hold another match.
        for (int i = 0; i < options; ++i)
            m_grid->setCell(FirstOptionColumn + i, row, inMatrix && m_logic->getSelection(matrixRow, i) == 1);
        // The SP values are drawn, not held by the grid: their cells repaint when a value or its trend moved.
        const QString sp = drawnSp(*schedule.stateItem(row), options);
        shown << sp;
        // Compared by row with what was last shown. A row beyond the earlier list counts as moved,
        // so after the first fill every row does.
        if (row >= m_shownSp.size() || m_shownSp.at(row) != sp)
            movedRows << row;
        m_grid->setCell(options + FirstOptionColumn, row,
                        match->m_infoUrl.isEmpty() ? QString() : QStringLiteral("查看分析"));
        m_grid->setCell(options + FirstOptionColumn + 1, row, match->FCC);
        // Only matches in state 1 are visible; the others keep their row so that the indexes stay
        // in step with the schedule.
        m_grid->setRowVisible(row, match->m_state == 1);
    }
    m_grid->endUpdate();
    // A few moved rows repaint their cells; many repaint the option columns as one area, which costs less than
    // as many small ones.
    if (movedRows.size() > MovedRowsByCell) {
        m_grid->updateColumns(FirstOptionColumn, FirstOptionColumn + options - 1);
    } else {
        for (const int row : std::as_const(movedRows)) {
            for (int i = 0; i < options; ++i)
                m_grid->updateCell(FirstOptionColumn + i, row);
        }
    }
    // Replaced only after the comparison above has used the old strings.
    m_shownSp = shown;
    fitMatchColumns();
    m_banner = QStringLiteral("%1 第%2期 \r\n开售时间:%3 \r\n停售时间:开赛前10分钟截止投注")
                   .arg(m_lotto->lottoName(), schedule.m_issue,
                        kivo::fromDayCount(schedule.m_beginTime).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    m_bannerLabel->setText(displayText(m_banner));
}

// Paints the cells marked for custom drawing. The SP history gets the first say and ends the
// matter if it has drawn the cell; then come the league column and the option columns, and any
// other column is left alone.
void BetSlipPage::drawMatchCell(QPainter& painter, const QRect& rect, int col, int row)
{
    const MatchTrendList& schedule = m_refresher->current();
    // The grid's row count follows a new schedule only in showSchedule, so a repaint can ask for a
    // row that the current schedule lacks.
    if (row < 0 || row >= schedule.count())
        return;
    if (m_spHistory && m_spHistory->drawCell(painter, rect, col, row))
        return;
    if (col == 1) {
        const QString league = m_grid->cellText(1, row);
        painter.fillRect(rect, leagueQColor(league));
        painter.setPen(Qt::white);
        painter.drawText(rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, league);
        return;
    }
    const int option = col - FirstOptionColumn;
    if (option < 0 || option >= m_lotto->optionCount())
        return;
    // The check box keeps its 19 pixels; the SP value fills the rest.
    const QRect area = rect.adjusted(19, 0, 0, 0);
    painter.fillRect(area, m_grid->cellChecked(col, row) ? chosenColor : QColor(Qt::white));
    const MatchTrendRow* match = schedule.stateItem(row);
    const QList<float>& sp = match->betSP();
    // A match without a value for this option keeps its background, ticked or not, and gets no
    // text.
    if (option >= sp.size())
        return;
    switch (match->spState(option)) {
    case MatchTrendRow::Rose:
        painter.setPen(roseColor);
        break;
    case MatchTrendRow::Fell:
        painter.setPen(fellColor);
        break;
    default:
        painter.setPen(Qt::black);
        break;
    }
    painter.drawText(area.adjusted(1, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, spText(sp.at(option)));
}

// Works out a width for every column from two lists: the present widths and what the content
// needs. Option columns are widened first, whatever the room; the text columns then share the free
// space and afterwards the surplus of wider columns. The grid is touched only at the end.
void BetSlipPage::fitMatchColumns()
{
    const int room = m_grid->viewport()->width();
    const int columns = m_grid->columnCount();
    // Without a visible width or columns there is nothing to share out. The flag stops a nested
    // call, should a signal raised by setting a width below lead back here; the rollback clears it
    // on every way out.
    if (room <= 0 || columns == 0 || m_fittingColumns)
        return;
    const QScopedValueRollback<bool> fitting(m_fittingColumns, true);
    const QFontMetrics metrics = m_grid->fontMetrics();
    const int options = m_lotto->optionCount();
    // The SP history's own column, or -1 when there is no history. It is left out of the fitting:
    // it neither asks for room nor gives any away.
    const int trend = m_spHistory ? m_spHistory->column() : -1;
    const MatchTrendList& schedule = m_refresher->current();
    QList<int> width(columns);
    QList<int> need(columns);
    for (int col = 0; col < columns; ++col) {
        width[col] = m_grid->columnWidth(col);
        // The starting need is the caption plus 12 pixels; the rows below can only raise it.
        need[col] = metrics.horizontalAdvance(m_grid->column(col).caption) + 12;
    }
    const auto isOption = [options](int col) { return col >= FirstOptionColumn && col < FirstOptionColumn + options; };
    for (int row = 0; row < m_grid->rowCount(); ++row) {
        // A hidden match must not widen a column for text that nobody sees.
        if (m_grid->isRowHidden(row))
            continue;
        for (int col = 0; col < columns; ++col) {
            if (col == trend)
                continue;
            if (isOption(col)) {
                const int option = col - FirstOptionColumn;
                const QList<float>& sp = row < schedule.count() ? schedule.items(row)->betSP() : QList<float>();
                // 19 pixels for the check box, as in drawMatchCell, plus the value and 5 pixels of
                // margin: a value 40 pixels wide needs a column of 64.
                if (option < sp.size())
                    need[col] = std::max(need[col], 19 + metrics.horizontalAdvance(spText(sp.at(option))) + 5);
            } else {
                need[col] = std::max(need[col], metrics.horizontalAdvance(m_grid->cellText(col, row)) + 8);
            }
        }
    }
    if (trend >= 0)
        need[trend] = width[trend];
    // An SP value is never cut: its column widens whatever the room.
    for (int col = FirstOptionColumn; col < FirstOptionColumn + options && col < columns; ++col)
        width[col] = std::max({width[col], need[col], int(MinOptionColumnWidth)});
    // Cut names and texts take what the row leaves free, then what wider columns can spare; what still does not
    // fit is read whole in the cell's tool tip.
    int spare = room - std::accumulate(width.cbegin(), width.cend(), 0);
    // The order in which columns are served: home team, visiting team, league, end of sale, ID,
    // then those after the options. Earlier ones use up the spare room first.
    QList<int> order {2, 3, 1, 4, 0};
    for (int col = FirstOptionColumn + options; col < columns; ++col) {
        if (col != trend)
            order << col;
    }
    for (const int col : std::as_const(order)) {
        int deficit = need[col] - width[col];
        if (deficit <= 0)
            continue;
        // The spare room is negative once the columns are wider than the viewport, and the clamp
        // then takes 0. With 730 pixels of room and 700 in use, a column short of 45 takes the 30
        // that are free and looks for the other 15 in wider columns.
        const int take = std::clamp(spare, 0, deficit);
        width[col] += take;
        spare -= take;
        deficit -= take;
        for (int other = 0; other < columns && deficit > 0; ++other) {
            if (other == col || other == trend || width[other] <= need[other])
                continue;
            // A column gives only what it has beyond its own need, so helping one column never
            // cuts the content of another. The total width does not change in this step.
            const int give = std::min(deficit, width[other] - need[other]);
            width[other] -= give;
            width[col] += give;
            deficit -= give;
        }
    }
    for (int col = 0; col < columns; ++col) {
        // Unchanged columns are left alone, which spares needless resize signals and layout.
        if (width[col] != m_grid->columnWidth(col))
            m_grid->setColumnWidth(col, width[col]);
    }
}

// Keeps the option columns, and those after them, from being dragged below the minimum. If setting
// the width signals another resize, that call finds the minimum reached and does nothing, so there
// is no endless loop.
void BetSlipPage::onMatchColumnResized(int col)
{
    if (col >= FirstOptionColumn && m_grid->columnWidth(col) < MinOptionColumnWidth)
        m_grid->setColumnWidth(col, MinOptionColumnWidth);
}

// A click on an option passes the box's state to the matrix, whose callback then rebuilds the bet
// lines. A click on a filled cell in the column after the options opens the match's analysis page.
void BetSlipPage::onMatchCellClicked(int col, int row)
{
    const int options = m_lotto->optionCount();
    if (col >= FirstOptionColumn && col < FirstOptionColumn + options) {
        const int id = m_grid->cell(0, row).toInt();
        // Valid IDs run from 1 to the matrix's row count; the matrix is addressed with ID - 1.
        if (id < 1 || id > m_logic->rowCount())
            return;
        m_logic->setSelection(id - 1, col - FirstOptionColumn, m_grid->cellChecked(col, row) ? 1 : 0);
    } else if (col == options + FirstOptionColumn && !m_grid->cellText(col, row).isEmpty()) {
        const MatchTrendList& schedule = m_refresher->current();
        if (row < schedule.count())
            kivo::openWebAddress(m_services.ui, schedule.items(row)->m_infoUrl);
    }
}

// Brings the order list, order grid, pass modes and figures in line with the matrix. It does
// nothing while m_suppressRebuild is set, so code that changes many selections sets the flag and
// calls this, or resets the parts itself, once at the end.
void BetSlipPage::rebuildOrders()
{
    if (m_suppressRebuild)
        return;
    m_logic->buildOrders(*m_orders);
    // The figures of the last count do not fit the new lines. The emptied Memo is also what tells
    // showPrizeRange that no pass mode has been counted yet.
    m_orders->setChips(0);
    m_orders->setMultiple(1);
    m_orders->setOrderMoney(0);
    m_orders->setMemo(QString());
    const MatchTrendList& schedule = m_refresher->current();
    for (int i = 0; i < m_orders->count(); ++i) {
        SlipLine* line = m_orders->items(i);
        for (int m = 0; m < schedule.count(); ++m) {
            const MatchRow* match = schedule.items(m);
            if (match->FID == line->ID()) {
                // showOrders cuts this text at " VS" to get the home team, so the separator has to
                // stay the same in both places. A line whose match is not in the current schedule
                // gets no such text here.
                line->setMemo(match->m_hostTeam + QStringLiteral(" VS ") + match->m_visitTeam);
                break;
            }
        }
    }
    showOrders();
    fillPassList();
    showPrizeRange();
}

void BetSlipPage::showOrders()
{
    m_betLines->beginUpdate();
    m_betLines->setRowCount(m_orders->count());
    for (int i = 0; i < m_orders->count(); ++i) {
        const SlipLine* line = m_orders->items(i);
        const QString memo = line->memo();
        // "A VS B" shows as "A"; a memo without the separator is shown whole.
        const qsizetype vs = memo.indexOf(QStringLiteral(" VS"));
        m_betLines->setCell(0, i, line->ID());
        m_betLines->setCell(1, i, vs >= 0 ? memo.left(vs) : memo);
        m_betLines->setCell(2, i, line->orderMemo());
        // Every rewrite of this grid starts with the banker box unticked, which is why a click on
        // that box must not lead to showOrders.
        m_betLines->setCell(3, i, false);
    }
    m_betLines->endUpdate();
}

void BetSlipPage::fillPassList()
{
    // Adding items and setting their check state can emit itemChanged; the flag makes
    // onPassModesChanged ignore it, as each item would otherwise cost a recount.
    m_filling = true;
    m_passModes->clear();
    QStringList modes;
    m_logic->betPass()->getAvailableModes(modes);
    // Goes through the modes from last to first, so the list shows them in the reverse of the
    // order the matrix's pass object gives.
    for (qsizetype i = modes.size() - 1; i >= 0; --i) {
        auto* item = new QListWidgetItem(modes.at(i), m_passModes);
        // The flags leave out selectable: a mode can be ticked, but not highlighted.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        item->setToolTip(modes.at(i));
    }
    m_filling = false;
    // Every mode is unticked now: the summary must not keep the counts of the list that was replaced. Nothing to
    // tell the user yet: "no pass mode" is for a mode unchecked or a multiple changed, not for a click on an option.
    const QScopedValueRollback<bool> quiet(m_schemePrompter->quiet, true);
    recount();
}

QString BetSlipPage::checkedPassModes() const
{
    QStringList modes;
    for (int i = 0; i < m_passModes->count(); ++i) {
        if (m_passModes->item(i)->checkState() == Qt::Checked)
            modes << m_passModes->item(i)->text();
    }
    return modes.join(u',');
}

// Hands the scheme the lines, the ticked modes and the multiple, and then lets it count. The
// summary and the prize range must come after that, since both show the outcome of this count.
void BetSlipPage::recount()
{
    QStringList modes;
    for (int i = 0; i < m_passModes->count(); ++i) {
        if (m_passModes->item(i)->checkState() == Qt::Checked)
            modes << m_passModes->item(i)->text();
    }
    m_scheme->setOrders(m_orders.get());
    m_scheme->setCheckedModes(modes);
    m_scheme->setMultiple(m_multiple->value());
    m_scheme->recount();
    showSummary(m_scheme->summaryText());
    showPrizeRange();
}

// Shows the bare caption and an empty table unless three things are there: counted pass modes in
// the order list's Memo, a return rate from the client configuration, and prize lines for the
// current schedule.
void BetSlipPage::showPrizeRange()
{
    QString range;
    std::vector<kivo::PrizeForHits> byHits;
    // The order list's Memo and Multiple are those of the last count; a rebuild of the lines empties the Memo.
    const QStringList modes = m_orders->memo().split(u',', Qt::SkipEmptyParts);
    const auto rate = kivo::returnRateFromConfig(m_services.service.clientConfigValue(QStringLiteral("ReturnRate")));
    if (!modes.isEmpty() && rate) {
        try {
            const auto lines = kivo::prizeLines(*m_orders, m_refresher->current(), *m_lotto);
            if (lines) {
                range = kivo::prizeRangeText(kivo::prizeRange(*lines, modes, *rate, m_orders->multiple()));
                byHits = kivo::prizeByHits(*lines, modes, *rate, m_orders->multiple());
            }
        } catch (const KivoException&) {
            // A mode the lines cannot make has no range; the count reports it.
        }
    }
    QString text = QStringLiteral("理论奖金:") + range;
    // A range too long for the side panel breaks after " - " rather than being cut; no word wrap, so that the
    // layout keeps the label's full height.
    const int room = m_sidePanel->width() - 2 * m_summaryBox->layout()->contentsMargins().left() - 12;
    const QFontMetrics metrics = m_prizeLabel->fontMetrics();
    // Breaks in two stages: first after the dash, then, if the first line is still too wide, after
    // the caption too. That makes at most the three lines for which buildForm reserved the label's
    // height.
    if (metrics.horizontalAdvance(text) > room) {
        text.replace(QStringLiteral(" - "), QStringLiteral(" -\n"));
        // The figures of a full day's slip can fill a line each.
        if (metrics.horizontalAdvance(text.section(u'\n', 0, 0)) > room)
            text.replace(QStringLiteral("理论奖金:"), QStringLiteral("理论奖金:\n"));
    }
    m_prizeLabel->setText(text);
    m_prizeLabel->setToolTip(text);
    m_prizeByHits->setRows(byHits);
}

void BetSlipPage::showSummary(const QString& text)
{
    m_figuresLabel->setText(kivo::withThousandsSeparators(displayText(text)));
}

QString kivo::withThousandsSeparators(const QString& text)
{
    // Counts and amounts read as the prize figures do: "33,154,128,578,091".
    static const QRegularExpression longNumber(QStringLiteral("\\d{4,}"));
    QString out;
    qsizetype done = 0;
    // Only runs of four or more digits are touched, and each run is grouped by itself: "12345.00"
    // becomes "12,345.00". The text between the runs is copied unchanged, and "done" marks how far
    // that copying has come.
    for (const QRegularExpressionMatch& match : longNumber.globalMatch(text)) {
        QString digits = match.captured();
        // Commas go in from the right, so the positions still to come do not shift: "1234567"
        // becomes "1234,567" at 4 and "1,234,567" at 1. Stopping above 0 avoids a leading comma.
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, u',');
        out += text.mid(done, match.capturedStart() - done) + digits;
        done = match.capturedEnd();
    }
    return out + text.mid(done);
}

QString BetSlipPage::emptySummary()
{
    return QStringLiteral("投注场数: %1 场\r\n注    数: %2 注\r\n选 项 数: %3 项\r\n投注金额: %4 元\r\n"
                          "停售时间:赛前10分钟")
        .arg(0)
        .arg(0)
        .arg(0)
        .arg(0);
}

void BetSlipPage::onPassModesChanged()
{
    if (!m_filling)
        recount();
}

void BetSlipPage::onMultipleChanged()
{
    recount();
}

void BetSlipPage::onOrderCellClicked(int col, int row)
{
    if (row < 0 || row >= m_orders->count())
        return;
    if (col == 2) {
        editOrderOptions(row);
    } else if (col == 3) {
        // The line takes the new banker state before the pass modes are fetched again. The refill
        // unticks every mode, so the user picks them anew. Only the mode list is refilled, as a
        // full rebuild would redraw the order grid and clear the box just ticked.
        m_orders->items(row)->setFixed(m_betLines->cellChecked(3, row));
        fillPassList();
    }
}

// Lets the user change one line's options in a dialog and carries the result back into the match
// grid and the matrix, from which the lines are then rebuilt. m_editText takes the text into the
// dialog and, on OK, out again.
void BetSlipPage::editOrderOptions(int row)
{
    m_editText = m_betLines->cellText(2, row);
    const QRect gridRect(m_betLines->mapToGlobal(QPoint(0, 0)), m_betLines->size());
    const int result = showDialog<ChangeOptionDialog>(
        [this, gridRect](ChangeOptionDialog& dialog) {
            dialog.setLotto(m_lotto);
            dialog.placeAt(gridRect);
            dialog.preselect(m_editText);
        },
        [this](ChangeOptionDialog& dialog) {
            if (dialog.result() == mrOk)
                m_editText = dialog.getSelection();
        });
    // The row was checked before the dialog ran, so it is checked against the list again
    // afterwards. Any result but OK leaves the slip as it was.
    if (result != mrOk || row >= m_orders->count())
        return;
    SlipLine* line = m_orders->items(row);
    const int id = line->ID();
    // -1 when the match is not in the grid; the matrix is then still updated, only without a box
    // to tick.
    const int gridRow = rowOfMatch(id);
    // Each setSelection below would otherwise trigger rebuildOrders, which refills the order list
    // while "line" still points into it and the options are only partly set. One rebuild follows
    // at the end.
    m_suppressRebuild = true;
    m_betLines->setCell(2, row, m_editText);
    line->setOrderMemo(m_editText);
    for (int i = 0; i < m_lotto->optionCount(); ++i) {
        const bool chosen = m_editText.contains(m_lotto->titles(i));
        if (gridRow >= 0)
            m_grid->setCell(FirstOptionColumn + i, gridRow, chosen);
        m_logic->setSelection(id - 1, i, chosen ? 1 : 0);
    }
    m_suppressRebuild = false;
    rebuildOrders();
}

QString BetSlipPage::disclosureCaption() const
{
    for (QRadioButton* rb :
         {m_publicButton, m_afterStartButton, m_afterPrizeButton, m_followersOnlyButton, m_secretButton}) {
        if (rb->isChecked())
            return rb->text();
    }
    return QString();
}

// Sends the slip as a personal bet. The scheme gets the lines, disclosure and balance before it is
// asked to confirm, and a refusal there ends the matter before anything is sent. After a
// successful bet the lines stay on the slip.
void BetSlipPage::buyOrder()
{
    const UserInfo& user = m_services.service.userInfo();
    m_scheme->setOrders(m_orders.get());
    m_scheme->setDisclosure(disclosureCaption());
    m_scheme->setUserBalance(user.user.AmountFund, user.user.FrozenFund);
    if (!m_scheme->confirmPersonalBet())
        return;
    const QString betText = m_scheme->buildBetText();
    bool ok = false;
    {
        // The inner block ends the waiting display before any message is shown.
        WaitingScope waiting(m_services.wait, ClientFacade::waitingText());
        // Multiple and money come from the order list and not from the spin box, so the bet
        // carries the figures held with its lines.
        ok = m_services.service.personalBet(*m_lotto, m_refresher->current().m_issue, betText, m_orders->multiple(),
                                            m_orders->orderMoney(), m_scheme->getOrderOpenDepth());
    }
    if (!ok)
        return;
    // The account is fetched again before the message, so that the next bet is checked against the
    // balance after this one.
    m_services.service.refreshUserInfo();
    m_services.ui.showInfo(QStringLiteral("投注成功,预祝您中奖!"));
}

// Starts a group buy in two checks around the dialog: the slip itself is checked before the user
// fills anything in, the balance only afterwards, because the initiator's share and the bail are
// not known until the dialog closes with OK.
void BetSlipPage::createTogether()
{
    const UserInfo& user = m_services.service.userInfo();
    m_scheme->setOrders(m_orders.get());
    m_scheme->setDisclosure(disclosureCaption());
    m_scheme->setUserBalance(user.user.AmountFund, user.user.FrozenFund);
    if (!m_scheme->checkBetSlip())
        return;
    const int money = m_orders->orderMoney();
    const int result = showDialog<GroupBuyDialog>(
        [this, money, &user](GroupBuyDialog& dialog) {
            // The session, interaction, URLs and scheme money are set before prepare(), which
            // closes the set-up.
            dialog.setSession(&user);
            dialog.setUserInteraction(&m_services.ui);
            dialog.setUrlManager(m_services.urls);
            dialog.m_schemeMoney = money;
            dialog.prepare();
        },
        [this](GroupBuyDialog& dialog) {
            // The settings are copied into the page's own object while the dialog is at hand;
            // after a cancel that object keeps its earlier values.
            if (dialog.result() == mrOk)
                m_togetherSetting->assign(dialog.getSetting());
        });
    if (result != mrOk)
        return;
    if (!m_scheme->checkTogetherBalance(m_togetherSetting->InitiatorMoney, m_togetherSetting->BailMoney))
        return;
    const QString betText = m_scheme->buildBetText();
    bool ok = false;
    {
        WaitingScope waiting(m_services.wait, ClientFacade::waitingText());
        ok = m_services.service.togetherInitiateBet(*m_lotto, m_refresher->current().m_issue, betText,
                                                    *m_togetherSetting, m_orders->multiple(), m_orders->orderMoney(),
                                                    m_scheme->getOrderOpenDepth());
    }
    if (!ok)
        return;
    m_services.service.refreshUserInfo();
    m_services.ui.showInfo(QStringLiteral("发起合买成功,预祝您中奖!"));
}

void BetSlipPage::upload()
{
    // When the services bring their own upload routine, it replaces the dialog altogether.
    if (m_services.runUpload) {
        m_services.runUpload(*this);
        return;
    }
    const UploadServices upload {m_services.service, m_services.ui, m_services.wait, m_services.urls};
    const MatchTrendList& schedule = m_refresher->current();
    // Issue and captions are copied out of the schedule, so the dialog is set up from values of
    // its own. The captions are keyed by match ID, not by row.
    const QString issue = schedule.m_issue;
    QHash<int, QString> captions;
    for (int i = 0; i < schedule.count(); ++i) {
        const MatchRow* match = schedule.items(i);
        captions.insert(match->FID, match->m_hostTeam + QStringLiteral(" VS ") + match->m_visitTeam);
    }
    showCreatedDialog<TicketUploadDialog>(std::make_unique<TicketUploadDialog>(upload, defaultDialogOwner()),
                                          [this, &issue, &captions](TicketUploadDialog& dialog) {
                                              dialog.setLotto(m_lotto);
                                              dialog.setIssue(issue);
                                              dialog.setMatchCaptions(captions);
                                          });
}

// Takes the slip back to its empty state. The parts are reset one by one and not through
// rebuildOrders and recount, so the scheme is not asked to count an empty slip and raises no
// message.
void BetSlipPage::clear()
{
    const MatchTrendList& schedule = m_refresher->current();
    // One rebuild at the end instead of one per cell.
    m_suppressRebuild = true;
    for (int row = 0; row < schedule.count(); ++row) {
        const int matrixRow = schedule.items(row)->FID - 1;
        if (matrixRow < 0 || matrixRow >= m_logic->rowCount())
            continue;
        for (int i = 0; i < m_lotto->optionCount(); ++i)
            m_logic->setSelection(matrixRow, i, 0);
    }
    m_suppressRebuild = false;
    {
        // Without the blocker, setting the multiple back to 1 would start a recount on lines that
        // are not cleared yet.
        const QSignalBlocker block(m_multiple);
        m_multiple->setValue(1);
    }
    // Redraws the option boxes from the matrix, so it has to come after the selections are reset.
    showSchedule();
    m_filling = true;
    m_passModes->clear();
    m_filling = false;
    m_orders->clear();
    m_orders->setChips(0);
    m_orders->setMemo(QString());
    m_orders->setOrderMoney(0);
    showOrders();
    showSummary(emptySummary());
    showPrizeRange();
}

// Makes sure the name ends in a suffix that fits the xlsx content, whatever the case: "plan.xlsx"
// stays, "plan.xls" becomes "plan.xlsx", and "plan" or "plan.v2" get ".xlsx" appended.
QString BetSlipPage::excelFileName(const QString& chosen)
{
    const QFileInfo info(chosen);
    const QString suffix = info.suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return chosen;
    if (suffix == QLatin1String("xls"))
        return chosen + QStringLiteral("x");
    return chosen + QStringLiteral(".xlsx");
}

// Writes captions and matches as text to one sheet and returns false if the workbook, the sheet, a
// cell or the final save fails. The columns after the options are left out; rows hidden in the
// grid are written too.
bool BetSlipPage::writeExcel(const QString& fileName) const
{
    const QByteArray path = fileName.toUtf8();
    lxw_workbook* workbook = workbook_new(path.constData());
    if (!workbook)
        return false;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, nullptr);
    lxw_format* format = workbook_add_format(workbook);
    const QByteArray fontName = QStringLiteral("宋体").toUtf8();
    format_set_font_name(format, fontName.constData());
    format_set_font_size(format, 9);
    format_set_num_format(format, "General");
    bool ok = sheet != nullptr;
    // A failed cell only clears "ok" and the others are still written. The library takes UTF-8,
    // and the byte array lives until the call is over.
    auto write = [&](int row, int col, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        if (worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), utf8.constData(),
                                   format)
            != LXW_NO_ERROR)
            ok = false;
    };
    if (ok) {
        const int captionColumns = FirstOptionColumn + m_lotto->optionCount();
        for (int col = 0; col < captionColumns; ++col)
            write(0, col, m_grid->column(col).caption);
        const MatchTrendList& schedule = m_refresher->current();
        const int options = m_lotto->optionCount();
        // Stops at the shorter of grid and schedule, as each row takes its texts from the one and
        // its SP values from the other. Sheet row 0 holds the captions, so match n goes to row n +
        // 1.
        for (int row = 0; row < m_grid->rowCount() && row < schedule.count(); ++row) {
            for (int col = 0; col < FirstOptionColumn; ++col)
                write(row + 1, col, m_grid->cellText(col, row));
            const QList<float>& sp = schedule.items(row)->betSP();
            for (int i = 0; i < options; ++i)
                write(row + 1, FirstOptionColumn + i, i < sp.size() ? spText(sp.at(i)) : QString());
        }
    }
    // The close stands before the && on purpose: it writes the file and frees the workbook, so it
    // has to run even when a cell has failed.
    return workbook_close(workbook) == LXW_NO_ERROR && ok;
}

void BetSlipPage::exportToExcel()
{
    const QString suggested = QStringLiteral("%1_%2.xlsx").arg(m_lotto->lottoName(), m_refresher->current().m_issue);
    const QString chosen = m_services.ui.getSaveFileName(QStringLiteral("*.xlsx|*.xlsx|*.xls|*.xls"),
                                                         kivo::documentsFolder(), suggested, QStringLiteral("xlsx"));
    // An empty name means that the user cancelled.
    if (chosen.isEmpty())
        return;
    const QString fileName = excelFileName(chosen);
    if (!writeExcel(fileName)) {
        m_services.ui.showInfo(QStringLiteral("保存文件失败!"));
        return;
    }
    // The file written may not carry the name typed (".xls" becomes ".xlsx"): the question names it.
    if (m_services.ui.askYesNo(QStringLiteral("保存成功,是否查看?\r\n") + QDir::toNativeSeparators(fileName)))
        openDocument(m_services.ui, fileName);
}

void BetSlipPage::frameResize()
{
    if (IAppConfig* cfg = config())
        loadColumnWidths(*m_betLines, *cfg);
    // The fitting comes after the base class's handling, so that it starts from the widths that
    // handling leaves.
    GridPage::frameResize();
    fitMatchColumns();
}

// ---------------------------------------------------------------------------------------------------------

std::function<QWidget*(int gameId, QWidget* parent)> makeBetSlipFactory(BetSlipServices services)
{
    // The services are copied into the function, so it can outlive the caller's variable; the
    // objects they refer to must still outlive every slip made here.
    return [services](int gameId, QWidget* parent) -> QWidget* {
        auto slip = std::make_unique<BetSlipPage>(gameById(gameId), services, parent);
        // A slip without matches is destroyed by the unique_ptr and the caller gets null, so
        // callers must check for it. A null game is a different case: the constructor throws.
        if (!slip->hasMatches())
            return nullptr;
        slip->updateBetActions();
        return slip.release();
    };
}

void applyBetSlipPrivilege(QWidget* betSlip)
{
    // The cast yields null for a null pointer or another kind of widget, and the call then does
    // nothing, so callers need not check what page they hold.
    if (auto* slip = qobject_cast<BetSlipPage*>(betSlip))
        slip->updateBetActions();
}
