/*
 * Turns a text file of ready-made bets into a personal bet or a group buy. A worker thread parses
 * the file into a TicketTable, which TicketGridModel shows once the load has finished on the GUI
 * thread. The user then types a match number over each column, and every edit rebuilds the
 * summary. Both bet commands go through the same steps: check the input and the amount, get the
 * user's agreement, upload the tickets as a stream, then place the bet with the file name that
 * upload returned. The pass mode in m_passMode is worked out anew by getGameNoList, so that call
 * has to come before the member is used.
 */
#include "TicketUploadDialog.h"

#include "BetScheme.h"
#include "ClientFacade.h"
#include "CodeMappingPanel.h"
#include "Game.h"
#include "GroupBuyDialog.h"
#include "IUserInteraction.h"
#include "KivoException.h"
#include "Money.h"
#include "MultipleSpinBox.h"
#include "SoftKeyboard.h"
#include "WaitIndicator.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

// Must stay equal to CodeColumnWidth: the match number boxes form a row of their own above the
// grid, indented by LineColumnWidth, and only equal widths keep box n over ticket column n.
constexpr int GameNoBoxWidth = 30;
constexpr int CodeColumnWidth = 30;
// Wide enough for the header and a seven-digit line number.
constexpr int LineColumnWidth = 60;

QString loadingText()
{
    return QStringLiteral("正在处理文件...");
}

// The texts are kept with \r\n and converted only for display. The parameter is taken by value
// because replace works in place, so the caller's string, such as m_betInfo, keeps its line ends.
QString forLabel(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setMinimumSize(75, 25);
    // In a QDialog a push button is auto-default, and Enter in one of the match number boxes could
    // then press it.
    b->setAutoDefault(false);
    return b;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------

TicketGridModel::TicketGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{ }

TicketGridModel::~TicketGridModel() = default;

// The table is swapped between the reset calls, so attached views drop their old indexes and ask
// for the row count again. Replacing m_table without them would leave the view with rows that may
// no longer exist.
void TicketGridModel::setTable(TicketTable table)
{
    beginResetModel();
    m_table = std::move(table);
    endResetModel();
}

int TicketGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_table.rowCount();
}

int TicketGridModel::columnCount(const QModelIndex& parent) const
{
    // One column more than the tickets can have: column 0 holds the line number, so ticket column
    // n of the table (counted from 0) is model column n + 1. The count is fixed and does not
    // depend on the loaded file.
    return parent.isValid() ? 0 : MaxTicketColumns + 1;
}

QVariant TicketGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_table.rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (index.column() == 0)
        return QString::number(m_table.lineNumber(index.row()));
    return m_table.cell(index.row(), index.column() - 1);
}

QVariant TicketGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The captions 1, 2, 3 and so on match the column numbers in getColumnGameNos and in the
    // message about a wrong match number.
    return section == 0 ? QStringLiteral("序号") : QString::number(section);
}

// ---------------------------------------------------------------------------------------------------------

QString TicketUploadDialog::guideText()
{
    return QStringLiteral(
        "1.设置上传字符格式\r\n2.打开文件,设定要投注的场次,\r\n3.设定投注倍数,方案是否公开\r\n4.单击投注或发起合买");
}

QString TicketUploadDialog::startSummary()
{
    return QStringLiteral("投注信息\r\n选择场次:0场\r\n过关方式:无\r\n投注:共0注\r\n倍数:0倍\r\n总金额:0元");
}

TicketUploadDialog::TicketUploadDialog(const UploadServices& services, QWidget* owner)
    : TopBarDialog(owner)
    , m_services(services)
    , m_togetherSetting(std::make_unique<GroupBuySettings>())
{
    setObjectName(QStringLiteral("frmUT"));
    setWindowTitle(QStringLiteral("单式上传"));
    buildForm();
}

TicketUploadDialog::~TicketUploadDialog()
{
    stopLoad();
}

void TicketUploadDialog::buildForm()
{
    m_titleLabel->setText(forLabel(guideText()));
    m_topPanel->setFixedHeight(78);
    m_okButton->hide();

    // Finds the base dialog's button row by position: the second item of the bottom panel's layout
    // must be a QHBoxLayout. If the base dialog's layout changes, the cast gives null and the
    // insertions below have nothing to work on.
    auto* bottom = qobject_cast<QHBoxLayout*>(m_bottomPanel->layout()->itemAt(1)->layout());
    m_betButton = button(QStringLiteral("投注"), QStringLiteral("btnBet"), m_bottomPanel);
    m_groupBuyButton = button(QStringLiteral("发起合买"), QStringLiteral("btnCreateTogether"), m_bottomPanel);
    bottom->insertWidget(1, m_betButton, 0, Qt::AlignTop);
    bottom->insertWidget(2, m_groupBuyButton, 0, Qt::AlignTop);
    m_cancelButton->setText(QStringLiteral("关闭(&C)"));

    // The form scrolls inside the dialog where the screen is too small for it (单场比分's 25 codes at 1024 x 768),
    // so that the bar of commands below always shows.
    auto* outer = new QVBoxLayout(clientArea());
    outer->setContentsMargins(0, 0, 0, 0);
    m_formScroll = new QScrollArea(clientArea());
    m_formScroll->setObjectName(QStringLiteral("scrForm"));
    m_formScroll->setFrameShape(QFrame::NoFrame);
    m_formScroll->setWidgetResizable(true);
    m_formScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_form = new QWidget(m_formScroll);
    m_form->setObjectName(QStringLiteral("pnlForm"));
    auto* layout = new QVBoxLayout(m_form);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    m_codesBox = new QGroupBox(QStringLiteral("上传字符格式"), m_form);
    m_codesBox->setObjectName(QStringLiteral("grpCodes"));
    auto* codes = new QVBoxLayout(m_codesBox);
    codes->setContentsMargins(8, 4, 8, 4);
    m_codePanel = new CodeMappingPanel(m_codesBox);
    m_codePanel->setUserInteraction(&m_services.ui);
    codes->addWidget(m_codePanel, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_codesBox);
    // The slot also reads m_ticketView, which is created further down, so the panel must not
    // report a size before buildForm is through.
    connect(m_codePanel, &CodeMappingPanel::panelResized, this, &TicketUploadDialog::onCodePanelResized);

    m_fileBox = new QGroupBox(QStringLiteral("文件内容"), m_form);
    m_fileBox->setObjectName(QStringLiteral("grpFile"));
    auto* file = new QVBoxLayout(m_fileBox);
    file->setContentsMargins(8, 4, 8, 6);
    auto* fileButtons = new QHBoxLayout;
    m_openButton = button(QStringLiteral("打开文件"), QStringLiteral("btnOpen"), m_fileBox);
    m_clearButton = button(QStringLiteral("清空"), QStringLiteral("btnClear"), m_fileBox);
    fileButtons->addWidget(m_openButton);
    fileButtons->addWidget(m_clearButton);
    fileButtons->addStretch(1);
    file->addLayout(fileButtons);
    m_gameNosLabel = new QLabel(QStringLiteral("请输入对应单场场次号"), m_fileBox);
    m_gameNosLabel->setObjectName(QStringLiteral("lblGameNos"));
    file->addWidget(m_gameNosLabel);
    m_gameNoPanel = new QWidget(m_fileBox);
    m_gameNoPanel->setObjectName(QStringLiteral("FpGIDs"));
    auto* boxes = new QHBoxLayout(m_gameNoPanel);
    boxes->setContentsMargins(LineColumnWidth, 0, 0, 0);
    boxes->setSpacing(0);
    for (int i = 0; i < MaxTicketColumns; ++i) {
        auto* edit = new QLineEdit(m_gameNoPanel);
        edit->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        edit->setFixedWidth(GameNoBoxWidth);
        edit->setAlignment(Qt::AlignCenter);
        // A box stays disabled until a loaded table has a column for it; loadFinished then enables
        // as many as the table uses.
        edit->setEnabled(false);
        edit->installEventFilter(this);
        // Also fires for changes made by code, clear() included, unless the signals are blocked.
        // The lambda keeps its own copy of the pointer, so each box reports itself.
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { onGameNoEdited(edit); });
        boxes->addWidget(edit);
        m_gameNoEdits << edit;
    }
    boxes->addStretch(1);
    file->addWidget(m_gameNoPanel);
    m_model = new TicketGridModel(this);
    m_ticketView = new QTableView(m_fileBox);
    m_ticketView->setObjectName(QStringLiteral("ngTickets"));
    m_ticketView->setModel(m_model);
    m_ticketView->verticalHeader()->hide();
    // Fixed sizes keep a million rows as quick as ten.
    m_ticketView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ticketView->verticalHeader()->setDefaultSectionSize(20);
    m_ticketView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_ticketView->horizontalHeader()->setHighlightSections(false);
    m_ticketView->setColumnWidth(0, LineColumnWidth);
    for (int c = 1; c <= MaxTicketColumns; ++c)
        m_ticketView->setColumnWidth(c, CodeColumnWidth);
    m_ticketView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ticketView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Always on, so that the fixed width computed below, which includes the bar, holds for a short
    // file as well as a long one. With all columns fitting into that width, the horizontal bar can
    // stay off.
    m_ticketView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_ticketView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_ticketView->setFixedWidth(LineColumnWidth + MaxTicketColumns * CodeColumnWidth
                                + m_ticketView->verticalScrollBar()->sizeHint().width()
                                + 2 * m_ticketView->frameWidth());
    // Five tickets at least; the rest of the room the screen leaves goes to the grid.
    m_ticketView->setMinimumHeight(m_ticketView->horizontalHeader()->sizeHint().height() + 5 * 20
                                   + 2 * m_ticketView->frameWidth());
    file->addWidget(m_ticketView, 1);
    layout->addWidget(m_fileBox, 1);
    connect(m_openButton, &QPushButton::clicked, this, &TicketUploadDialog::onOpenClicked);
    connect(m_clearButton, &QPushButton::clicked, this, &TicketUploadDialog::onClearClicked);

    m_multipleBox = new QGroupBox(QStringLiteral("倍数设置"), m_form);
    m_multipleBox->setObjectName(QStringLiteral("grpMultiple"));
    auto* multipleLayout = new QVBoxLayout(m_multipleBox);
    multipleLayout->setContentsMargins(8, 4, 8, 4);
    m_multiplePanel = new QWidget(m_multipleBox);
    m_multiplePanel->setObjectName(QStringLiteral("fpMultiple"));
    auto* flow = new QHBoxLayout(m_multiplePanel);
    flow->setContentsMargins(0, 0, 0, 0);
    const QStringList captions {QStringLiteral("1"),  QStringLiteral("2"),  QStringLiteral("3"),
                                QStringLiteral("4"),  QStringLiteral("5"),  QStringLiteral("10"),
                                QStringLiteral("20"), QStringLiteral("50"), QStringLiteral("其他倍数")};
    // The captions are also the values: getMultiple converts the checked button's text to a
    // number, so any caption but the last must remain a plain integer. Radio buttons with the same
    // parent exclude each other, which keeps this group apart from the disclosure buttons in
    // m_betBox.
    for (int i = 0; i < captions.size(); ++i) {
        auto* rb = new QRadioButton(captions[i], m_multiplePanel);
        rb->setObjectName(i + 1 == captions.size() ? QStringLiteral("RadioButton13")
                                                   : QStringLiteral("rbMultiple%1").arg(captions[i]));
        // clicked comes from the user only; the setChecked below does not emit it, so the summary
        // is not rebuilt while the form is still under construction.
        connect(rb, &QRadioButton::clicked, this, &TicketUploadDialog::updateBetInfo);
        flow->addWidget(rb);
        m_multipleButtons << rb;
    }
    m_otherMultipleButton = m_multipleButtons.last();
    m_multipleButtons.first()->setChecked(true);
    auto* multipleBox = new MultipleSpinBox(m_multiplePanel);
    m_multiple = multipleBox;
    m_multiple->setObjectName(QStringLiteral("spnMultiple"));
    // A multiple below 1 would bet nothing or a negative amount.
    m_multiple->setRange(1, 99999);
    m_multiple->setValue(1);
    m_multiple->setMinimumWidth(70);
    // Connected only after range and value are set: either call can emit valueChanged, and
    // updateBetInfo would then write to m_betInfoLabel, which does not exist yet.
    connect(m_multiple, &QSpinBox::valueChanged, this, &TicketUploadDialog::updateBetInfo);
    connect(multipleBox, &MultipleSpinBox::refused, this,
            [this](const QString& message) { showInfo(m_services.ui, message); });
    flow->addWidget(m_multiple);
    flow->addStretch(1);
    multipleLayout->addWidget(m_multiplePanel);
    layout->addWidget(m_multipleBox);

    m_betBox = new QGroupBox(QStringLiteral("投注"), m_form);
    m_betBox->setObjectName(QStringLiteral("grpBet"));
    auto* bet = new QHBoxLayout(m_betBox);
    bet->setContentsMargins(8, 4, 8, 6);
    m_betInfoLabel = new QLabel(m_betBox);
    m_betInfoLabel->setObjectName(QStringLiteral("lblBetInfo"));
    m_betInfo = startSummary();
    m_betInfoLabel->setText(forLabel(m_betInfo));
    m_betInfoLabel->setMinimumWidth(200);
    m_betInfoLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bet->addWidget(m_betInfoLabel, 1);
    auto* disclosure = new QGridLayout;
    disclosure->setVerticalSpacing(2);
    const QStringList depths {QStringLiteral("公开"), QStringLiteral("开赛后公开"), QStringLiteral("返奖结束后公开"),
                              QStringLiteral("仅对跟单者公开(合买)"), QStringLiteral("永久保密 ")};
    // Addresses of the members in the same order as the captions in depths, so that one loop
    // creates all five. The two lists must be changed together, and getOrderOpenDepth gives each
    // button its value.
    QRadioButton** rbs[]
        = {&m_publicButton, &m_afterStartButton, &m_afterPrizeButton, &m_followersOnlyButton, &m_secretButton};
    for (int i = 0; i < 5; ++i) {
        *rbs[i] = new QRadioButton(depths[i], m_betBox);
        (*rbs[i])->setObjectName(QStringLiteral("rb%1").arg(i + 1));
        disclosure->addWidget(*rbs[i], i, 0);
    }
    m_publicButton->setChecked(true);
    bet->addLayout(disclosure);
    layout->addWidget(m_betBox);

    m_formScroll->setWidget(m_form);
    outer->addWidget(m_formScroll);

    connect(m_betButton, &QPushButton::clicked, this, &TicketUploadDialog::onBetClicked);
    connect(m_groupBuyButton, &QPushButton::clicked, this, &TicketUploadDialog::onGroupBuyClicked);

    // Polls the worker's progress ten times a second. The worker only stores into a shared atomic
    // and does not touch the user interface, which belongs to the GUI thread.
    m_progressTimer = new QTimer(this);
    m_progressTimer->setInterval(100);
    connect(m_progressTimer, &QTimer::timeout, this, [this] {
        if (m_loadPercent) {
            // A nested level only to change the text; the load's own level keeps the dialog up.
            m_services.wait.showWaiting(QStringLiteral("%1 %2%").arg(loadingText()).arg(m_loadPercent->load()));
            m_services.wait.hideWaiting();
        }
    });
}

// Must be called before a bet is checked or placed, since those steps dereference m_lotto. The
// code length is read after the panel has switched to the game, or it would be that of the
// previous one.
void TicketUploadDialog::setLotto(Game* lotto)
{
    m_lotto = lotto;
    m_codePanel->setLotto(lotto->lottoID());
    m_codeLength = m_codePanel->getCodeLength();
}

// Sizes the form to the wider of the code panel and the ticket grid, then passes the need on to
// the dialog. It runs again whenever the panel reports a new size, as different games can need
// differently sized panels.
void TicketUploadDialog::onCodePanelResized()
{
    const int width = std::max(m_codePanel->m_gridPanel->width() + 34, m_ticketView->width() + 26);
    m_codesBox->setMinimumHeight(m_codePanel->m_gridPanel->height() + 30);
    m_form->setMinimumWidth(width);
    // Room for the form's scroll bar, so that a bar on a small screen covers nothing.
    const int bar = m_formScroll->verticalScrollBar()->sizeHint().width();
    clientArea()->setMinimumWidth(width + bar);
    // The whole form where the screen has room; showing the dialog fits it to a smaller screen.
    const int wanted = m_topPanel->height() + m_form->sizeHint().height() + m_bottomPanel->height();
    // Takes the larger of the present and the wanted size, so a dialog the user has enlarged is
    // not pulled back.
    resize(std::max(this->width(), width + bar), std::max(height(), wanted));
}

// ---------------------------------------------------------------------------------------------------------

void TicketUploadDialog::onOpenClicked()
{
    const QString fileName
        = m_services.ui.getOpenFileName(QStringLiteral("*.txt|*.txt"), QString(), QStringLiteral("txt"));
    if (fileName.isEmpty())
        return;
    openTicketFile(fileName);
}

// Starts a load and returns at once; the result arrives in loadFinished. A request during a
// running load is ignored, because the thread, result, progress and cancel members describe a
// single load. The table shown stays in place until a new one has been loaded successfully.
void TicketUploadDialog::openTicketFile(const QString& fileName)
{
    if (isLoading())
        return;
    // A file that is not found counts as 0 bytes; the load then reports it.
    if (QFileInfo(fileName).size() > MaxTicketFileBytes) {
        showInfo(m_services.ui, QStringLiteral("打开文件不能大于10M!"));
        return;
    }
    m_codeLength = m_codePanel->getCodeLength();
    const TicketCodes codes = TicketCodes::fromMapping(m_codePanel->getCodeMapping(), m_codeLength);
    m_loadFile = fileName;
    m_loadResult = std::make_shared<TicketLoadResult>();
    m_loadPercent = std::make_shared<std::atomic_int>(0);
    m_loadCancel = std::make_shared<std::atomic_bool>(false);
    // This waiting level is taken down exactly once, by loadFinished or by stopLoad, whichever
    // ends the load.
    m_services.wait.showWaiting(loadingText());
    // The worker gets shared pointers and values, not the dialog itself. Its own copies keep the
    // result and both atomics alive while it runs, which also keeps the raw pointer from
    // cancel.get() valid.
    m_thread
        = QThread::create([result = m_loadResult, percent = m_loadPercent, cancel = m_loadCancel, fileName, codes] {
              *result = loadTicketFile(
                  fileName, codes, [percent](int p) { percent->store(p); }, cancel.get());
          });
    QThread* thread = m_thread;
    // finished is emitted in the worker thread and delivered here through the event queue, so it
    // can still be waiting when stopLoad has already deleted the thread. The comparison drops such
    // a late call; loadFinished would otherwise use a null m_thread.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (thread == m_thread)
            loadFinished();
    });
    m_progressTimer->start();
    thread->start();
}

// Runs on the GUI thread and ends the load: first the timer, thread and waiting level are cleared
// away, then the result is looked at, so that a message does not appear under the waiting
// indicator. Any status but Loaded leaves the previous table and match numbers as they were.
void TicketUploadDialog::loadFinished()
{
    m_progressTimer->stop();
    // finished is emitted shortly before the thread really ends, and a QThread must not be deleted
    // while it runs. After the wait the worker no longer writes to the result either.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_services.wait.hideWaiting();
    const std::shared_ptr<TicketLoadResult> result = std::move(m_loadResult);
    m_loadPercent.reset();
    m_loadCancel.reset();
    switch (result->status) {
    case TicketLoadStatus::Loaded:
        // The boxes are cleared and disabled first, then the usable ones enabled.
        for (QLineEdit* edit : m_gameNoEdits) {
            // Without the blocker each cleared box would run onGameNoEdited and rebuild the
            // summary from a half-reset form. The single updateBetInfo at the end covers them all.
            const QSignalBlocker block(edit);
            edit->clear();
            edit->setEnabled(false);
        }
        m_model->setTable(std::move(result->table));
        for (int i = 0; i < m_model->table().enabledColumns() && i < m_gameNoEdits.size(); ++i)
            m_gameNoEdits[i]->setEnabled(true);
        break;
    case TicketLoadStatus::TooLarge:
        showInfo(m_services.ui, QStringLiteral("打开文件不能大于10M!"));
        break;
    case TicketLoadStatus::Unreadable:
        showInfo(m_services.ui,
                 QStringLiteral("不能读取文件\"%1\": %2").arg(QDir::toNativeSeparators(m_loadFile), result->error));
        break;
    case TicketLoadStatus::Cancelled:
        break;
    }
    updateBetInfo();
}

// Cancels a running load and blocks until the worker has noticed the flag and returned; without a
// load it does nothing, so both reject and the destructor may call it. The result is thrown away
// and the model keeps its table. Cleanup mirrors loadFinished, including the one hideWaiting.
void TicketUploadDialog::stopLoad()
{
    if (!m_thread)
        return;
    m_loadCancel->store(true);
    m_progressTimer->stop();
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    m_loadResult.reset();
    m_loadPercent.reset();
    m_loadCancel.reset();
    m_services.wait.hideWaiting();
}

// The load is stopped before the dialog closes; otherwise it would go on behind a closed dialog
// and loadFinished could still bring up a message.
void TicketUploadDialog::reject()
{
    stopLoad();
    TopBarDialog::reject();
}

// Empties the match numbers only: the loaded tickets stay and the boxes keep their enabled state.
// Each box that held text emits textChanged, which refreshes the summary through onGameNoEdited.
void TicketUploadDialog::onClearClicked()
{
    for (QLineEdit* edit : m_gameNoEdits)
        edit->clear();
}

// ---------------------------------------------------------------------------------------------------------

bool TicketUploadDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* edit = qobject_cast<QLineEdit*>(watched);
        // Such a key empties the whole box, and returning true keeps it from reaching the line
        // edit. All other events go on to the base dialog.
        if (edit && m_gameNoEdits.contains(edit) && kivo::isDiscardedKey(*static_cast<QKeyEvent*>(event))) {
            edit->clear();
            return true;
        }
    }
    return TopBarDialog::eventFilter(watched, event);
}

// Keeps each box at two digits at most. Text with anything else is refused with a message, a third
// digit empties the box (typing 1, 2, 3 leaves nothing), and a second digit moves on to the next
// field.
void TicketUploadDialog::onGameNoEdited(QLineEdit* edit)
{
    const QString text = edit->text();
    if (!kivo::isAllDigits(text)) {
        // Pasted text: refused here, so that no later step meets a box without a number.
        const int column = static_cast<int>(m_gameNoEdits.indexOf(edit)) + 1;
        {
            // Blocked so that clearing does not enter this slot again; the summary therefore has
            // to be refreshed by hand just below.
            const QSignalBlocker block(edit);
            edit->clear();
        }
        updateBetInfo();
        showInfo(m_services.ui, QStringLiteral("第%1列的场次号只能输入数字,请重新输入!").arg(column));
        edit->setFocus();
        return;
    }
    if (text.size() > 2) {
        // Not blocked, unlike the clear above: the slot runs again for the empty text and
        // refreshes the summary, so nothing is left to do here.
        edit->clear();
        return;
    }
    // Tab goes to whatever has the focus, so it is sent only when this box has it; text set by
    // code in another box does not move the user.
    if (text.size() == 2 && edit->hasFocus())
        sendKeys(QStringLiteral("{TAB}"), false);
    updateBetInfo();
}

// Returns the numbers in column order without empty boxes and leading zeros, and as a side effect
// sets m_passMode from their count. Boxes holding 05, nothing and 12 give "5,12" and the pass mode
// for two matches.
QString TicketUploadDialog::getGameNoList()
{
    QStringList numbers;
    for (QLineEdit* edit : m_gameNoEdits) {
        if (!edit->text().isEmpty())
            numbers << QString::number(edit->text().toInt());
    }
    m_passMode = uploadPassMode(static_cast<int>(numbers.size()));
    return numbers.join(u',');
}

// Unlike getGameNoList this keeps the column of each number, which the formatter needs when a box
// is left empty: 05, nothing and 12 give "1=5,3=12".
QString TicketUploadDialog::getColumnGameNos() const
{
    QStringList items;
    for (int i = 0; i < m_gameNoEdits.size(); ++i) {
        if (!m_gameNoEdits[i]->text().isEmpty())
            items << QStringLiteral("%1=%2").arg(i + 1).arg(m_gameNoEdits[i]->text().toInt());
    }
    return items.join(u',');
}

// The spin box counts only while its own radio button is checked; its value is ignored otherwise.
// With no button checked the result is 0, which schemeMoney turns down.
int TicketUploadDialog::getMultiple() const
{
    for (QRadioButton* rb : m_multipleButtons) {
        if (!rb->isChecked())
            continue;
        return rb == m_otherMultipleButton ? m_multiple->value() : rb->text().toInt();
    }
    return 0;
}

// The numbers are handed unchanged to both bet calls, so they are not the row order of the buttons
// and must not be renumbered when a button is added or moved. 0 stands for the last button and is
// also the result when none is checked.
int TicketUploadDialog::getOrderOpenDepth() const
{
    if (m_publicButton->isChecked())
        return 9;
    if (m_afterStartButton->isChecked())
        return 3;
    if (m_afterPrizeButton->isChecked())
        return 2;
    if (m_followersOnlyButton->isChecked())
        return 1;
    return 0;
}

void TicketUploadDialog::updateBetInfo()
{
    // Comes first because it also brings m_passMode up to date, which the text below shows.
    const QString gameNos = getGameNoList();
    // 64 bits, because the summary is shown before any limit is checked: 300,000 tickets at a
    // multiple of 99,999 come to 59,999,400,000 yuan, far beyond an int.
    const qint64 rows = m_model->rowCount();
    const qint64 multiple = getMultiple();
    m_betInfo = QStringLiteral("投注信息\r\n选择场次: %1\r\n过关方式: %2\r\n投注:共%3注\r\n倍数:%4倍\r\n总金额:%5元")
                    .arg(gameNos, m_passMode)
                    .arg(rows)
                    .arg(multiple)
                    .arg(rows * multiple * 2);
    m_betInfoLabel->setText(forLabel(m_betInfo));
}

bool TicketUploadDialog::checkGameNos()
{
    QStringList numbers;
    for (QLineEdit* edit : m_gameNoEdits) {
        // Compared as numbers, not as typed, so that 05 and 5 count as the same match in the
        // duplicate check.
        if (!edit->text().isEmpty())
            numbers << QString::number(edit->text().toInt());
    }
    if (numbers.isEmpty()) {
        showInfo(m_services.ui, QStringLiteral("场次设置不能为空!"));
        m_gameNoEdits.first()->setFocus();
        return false;
    }
    // Looks for each number among those before it: with 5, 12, 5 the third is found in the first
    // two.
    for (qsizetype i = 1; i < numbers.size(); ++i) {
        if (numbers.mid(0, i).contains(numbers[i])) {
            showInfo(m_services.ui, QStringLiteral("输入的场次有重复!"));
            return false;
        }
    }
    const int limit = maxUploadMatches(m_lotto->lottoID());
    if (numbers.size() > limit) {
        showInfo(m_services.ui,
                 m_lotto->lottoName() + QStringLiteral("最多只能选择") + QString::number(limit)
                     + QStringLiteral("场比赛!"));
        return false;
    }
    if (m_model->rowCount() == 0) {
        showInfo(m_services.ui, QStringLiteral("投注内容不能为空!"));
        return false;
    }
    return true;
}

bool TicketUploadDialog::checkInput()
{
    // The codes are checked only once the match numbers and tickets have passed.
    return checkGameNos() && m_codePanel->checkCodes();
}

// The amount in yuan, or -1 when a check fails; the callers stop at any negative value.
qint64 TicketUploadDialog::checkedMoney()
{
    return checkInput() ? schemeMoney() : -1;
}

qint64 TicketUploadDialog::schemeMoney()
{
    // Two yuan per ticket, times the multiple. At 99,999 times, 10,000 tickets make 1,999,980,000
    // yuan and pass, while 11,000 make 2,199,978,000 and exceed the 2,147,483,647 of an int. The
    // conversion to int for the group-buy dialog relies on this limit.
    const qint64 money = qint64(m_model->rowCount()) * 2 * getMultiple();
    // The bet carries whole yuan in 32 bits.
    if (money <= 0 || money > std::numeric_limits<int>::max()) {
        showInfo(m_services.ui, QStringLiteral("投注金额超出范围,请减少倍数!"));
        return -1;
    }
    return money;
}

// Writes the tickets in upload form and sends them, giving back the file name and line count that
// the bet call needs. Both are meaningful only when it returns true; on failure the user has been
// told and the caller just stops.
bool TicketUploadDialog::uploadTickets(QString& fileName, int& lines)
{
    TicketFormatter formater;
    formater.ColumnGameNos = getColumnGameNos();
    formater.CodeMapping = m_codePanel->getCodeMapping();
    // A pointer to the model's own table, not a copy, so the table must not be replaced while the
    // formatter is in use.
    formater.Grid = &m_model->table();
    formater.formatTickets();
    lines = formater.lineCount();
    if (formater.stream().size() > MaxUploadStreamBytes) {
        // Shifting right by 20 turns bytes into megabytes: 10,485,760 would be shown as 10.
        showInfo(m_services.ui, QStringLiteral("投注内容超过%1M,请分成几个文件上传!").arg(MaxUploadStreamBytes >> 20));
        return false;
    }
    bool ok = false;
    {
        // The inner block ends the waiting state before the failure message is shown.
        WaitingScope waiting(m_services.wait, ClientFacade::waitingText());
        try {
            ok = m_services.service.uploadTicketStream(formater.stream(), fileName);
        } catch (const std::exception&) {
            // A transport failure: reported below like a refusal.
            ok = false;
        }
    }
    if (!ok) {
        showInfo(m_services.ui, QStringLiteral("文件上传失败,不能投注.请重试!"));
        return false;
    }
    return true;
}

QString TicketUploadDialog::confirmText(qint64 money)
{
    // Every match by number and teams: a mistyped number shows here before any money is spent.
    QString matches;
    for (QLineEdit* edit : std::as_const(m_gameNoEdits)) {
        if (edit->text().isEmpty())
            continue;
        const int id = edit->text().toInt();
        const QString teams = m_matchCaptions.value(id);
        matches
            += QStringLiteral("第%1场").arg(id) + (teams.isEmpty() ? QString() : u' ' + teams) + QStringLiteral("\r\n");
    }
    // Called for its side effect alone: it sets the m_passMode used in the next statement.
    getGameNoList();
    return QStringLiteral("投注场次:\r\n") + matches + QStringLiteral("过关方式:") + m_passMode
        + QStringLiteral("\r\n投注金额:") + QString::number(money) + QStringLiteral("元\r\n确认投注?");
}

// Checks, asks, uploads and only then bets; each step that fails or is declined ends the command
// with no bet placed.
void TicketUploadDialog::onBetClicked()
{
    const qint64 money = checkedMoney();
    if (money < 0)
        return;
    // As the bet slip does, nothing is spent without the user's yes.
    if (!m_services.ui.askYesNo(confirmText(money)))
        return;
    QString fileName;
    int lines = 0;
    if (!uploadTickets(fileName, lines))
        return;
    const int multiple = getMultiple();
    // A statement of its own, not an argument of the call below: it sets m_passMode, and the order
    // in which arguments are evaluated is not fixed.
    const QString gameNos = getGameNoList();
    const bool ok = m_services.service.personalBetUpload(*m_lotto, m_issue, gameNos, m_passMode, fileName, multiple,
                                                         lines * 2 * multiple, getOrderOpenDepth());
    if (!ok) {
        // Only a refusal is a failure: after a lost answer the facade has asked the user to look at the order
        // history, and the bet may stand.
        if (m_services.service.lastBetOutcome() == BetOutcome::Refused)
            showInfo(m_services.ui, QStringLiteral("投注失败!"));
        return;
    }
    m_services.service.refreshUserInfo();
    showInfo(m_services.ui, QStringLiteral("投注成功,预祝您中奖!"));
}

// Follows the same path as onBetClicked, with the group-buy dialog's OK in place of the yes/no
// question. The balance is compared before the upload, so a shortage does not cost a transfer.
void TicketUploadDialog::onGroupBuyClicked()
{
    const qint64 money = checkedMoney();
    if (money < 0)
        return;
    const UserInfo& user = m_services.service.userInfo();
    const int result = showDialog<GroupBuyDialog>(
        [this, money, &user](GroupBuyDialog& dialog) {
            dialog.setSession(&user);
            dialog.setUserInteraction(&m_services.ui);
            dialog.setUrlManager(m_services.urls);
            dialog.m_schemeMoney = static_cast<int>(money);
            // Comes last, when the user, services and amount have been handed over.
            dialog.prepare();
        },
        [this](GroupBuyDialog& dialog) { m_togetherSetting->assign(dialog.getSetting()); });
    if (result != mrOk)
        return;
    // CheckBalance: the initiator's shares and bail must be covered, compared in whole fen.
    if (kivo::yuanToFen(user.user.AmountFund) < m_togetherSetting->InitiatorMoney + m_togetherSetting->BailMoney) {
        showInfo(m_services.ui, QStringLiteral("对不起,您的可用余额不足,请及时充值!"));
        return;
    }
    QString fileName;
    int lines = 0;
    if (!uploadTickets(fileName, lines))
        return;
    const int multiple = getMultiple();
    const QString gameNos = getGameNoList();
    if (!m_services.service.togetherInitiateBetUpload(*m_lotto, m_issue, gameNos, m_passMode, fileName,
                                                      *m_togetherSetting, multiple, lines * 2 * multiple,
                                                      getOrderOpenDepth()))
        return;
    // The bet has changed the account, and the next balance check reads the funds from this user
    // information.
    m_services.service.refreshUserInfo();
    showInfo(m_services.ui, QStringLiteral("投注成功,预祝您中奖!"));
}
