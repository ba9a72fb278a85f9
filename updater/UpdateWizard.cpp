/*
 * Leads the user through three pages: the update message, the downloads, and the restart that
 * installs them. prepare() fills m_fileList from the manifest and m_plan from the same entries in
 * the same order, so m_index addresses both. onUpdate starts a chain in which onFileFinished
 * starts the next file, repeats the current one or ends the run. onReset then closes the clients
 * and installs on a worker thread, with results handed back to onClientsClosed and onInstalled on
 * the GUI thread. m_running marks a download run, which closeEvent stops; m_applying marks an
 * install, during which closeEvent refuses to close.
 */
#include "UpdateWizard.h"

#include "FileMd5.h"
#include "IUpdateEnvironment.h"
#include "InstallJournal.h"
#include "ProgramNames.h"
#include "UpdateUtils.h"
#include "UpdateWaitWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

QString kivoupdate::wizardTitle()
{
    return QStringLiteral("Kivo客户端升级程序");
}

QString kivoupdate::callErrorText()
{
    return QStringLiteral("调用错误!");
}

QString kivoupdate::twoFailuresText()
{
    return QStringLiteral("下载文件已经2次失败,请您检查网络是否正常,然后重新下载!");
}

QString kivoupdate::updatedText()
{
    return QStringLiteral("更新成功,正在重新启动客户端...");
}

QString kivoupdate::updateFailedText()
{
    return QStringLiteral("更新失败,请再次运行更新程序!");
}

QString kivoupdate::badPathText(const QString& path)
{
    return QStringLiteral("更新文件的路径不在程序目录内:%1\n已拒绝本次更新!").arg(path);
}

QString kivoupdate::badAddressText(const QString& url)
{
    return QStringLiteral("更新文件的下载地址不是http或https地址:%1\n已拒绝本次更新!").arg(url);
}

QString kivoupdate::downloadStoppedText()
{
    return QStringLiteral("下载已停止,请点击\"下载更新\"重新下载!");
}

QString kivoupdate::closingClientsText()
{
    return QStringLiteral("正在关闭Kivo客户端,请稍候...");
}

QString kivoupdate::installingText()
{
    return QStringLiteral("正在安装更新,请稍候...");
}

Q_LOGGING_CATEGORY(lcWizard, "kivo.update.wizard", QtWarningMsg)

namespace {

constexpr int barScale = 10000;

// Bars are int; sizes are not. The bar shows the share, a maximum of 0 an empty bar.
void setBar(QProgressBar* bar, qint64 position, qint64 maximum)
{
    // A maximum of -1, for a length the server did not give, lands here too. The range 0 to 1
    // matters: with 0 to 0 Qt shows a moving busy bar instead of an empty one.
    if (maximum <= 0) {
        bar->setRange(0, 1);
        bar->setValue(0);
        return;
    }
    bar->setRange(0, barScale);
    const qint64 clamped = qBound<qint64>(0, position, maximum);
    // The share is worked out in double, so sizes beyond the range of an int still fit the bar: 1
    // MB of 4 MB gives 0.25 and the value 2500.
    bar->setValue(static_cast<int>(static_cast<double>(clamped) / static_cast<double>(maximum) * barScale));
}

// 164 by 314 is the space at the side of the 512 by 404 window: its height less the 50 of the top
// panel and the 40 of the bottom one. The gradient fills the whole pixmap, so it needs no clearing
// first.
QPixmap sidePicture()
{
    QPixmap pixmap(164, 314);
    QPainter p(&pixmap);
    QLinearGradient gradient(0, 0, 0, pixmap.height());
    gradient.setColorAt(0, QColor(0x1d, 0x4f, 0x91));
    gradient.setColorAt(1, QColor(0x4a, 0x90, 0xd9));
    p.fillRect(pixmap.rect(), gradient);
    p.setPen(Qt::white);
    QFont big = QApplication::font();
    big.setPointSize(26);
    big.setBold(true);
    p.setFont(big);
    p.drawText(QRect(0, 90, 164, 50), Qt::AlignCenter, QStringLiteral("Kivo"));
    QFont small = QApplication::font();
    small.setPointSize(11);
    p.setFont(small);
    p.drawText(QRect(0, 140, 164, 30), Qt::AlignCenter, QStringLiteral("客户端升级"));
    return pixmap;
}

QPixmap logoPicture()
{
    QPixmap pixmap(40, 40);
    // A new pixmap's content is undefined, and the rounded square leaves the margin and corners
    // untouched, so these are made transparent for the white panel to show through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0x1d, 0x4f, 0x91));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(pixmap.rect().adjusted(2, 2, -2, -2), 8, 8);
    p.setPen(Qt::white);
    QFont font = QApplication::font();
    font.setPointSize(18);
    font.setBold(true);
    p.setFont(font);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("K"));
    return pixmap;
}

} // namespace

// m_downloader is built from m_options.network, so m_options must be initialised first. buildUi
// comes before showPage, which uses the buttons and pages it makes.
UpdateWizard::UpdateWizard(Options options)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint | Qt::WindowTitleHint)
    , m_options(std::move(options))
    , m_downloader(std::make_unique<kivoupdate::FileDownloader>(*m_options.network))
{
    Q_ASSERT(m_options.environment && m_options.network);
    setObjectName(QStringLiteral("frmMain"));
    buildUi();
    m_waiting = std::make_unique<UpdateWaitWindow>(this);
    m_downloader->setLimits(m_options.limits);
    connect(m_downloader.get(), &kivoupdate::FileDownloader::workBegin, this, &UpdateWizard::onWorkBegin);
    connect(m_downloader.get(), &kivoupdate::FileDownloader::work, this, &UpdateWizard::onWork);
    connect(m_downloader.get(), &kivoupdate::FileDownloader::finished, this, &UpdateWizard::onFileFinished);
    m_page = 0;
    showPage(0);
    setWindowTitle(kivoupdate::wizardTitle());
}

UpdateWizard::~UpdateWizard()
{
    // The transfer ends before the window and its file go away; an install is never left half done.
    m_downloader->disconnect(this);
    // The signals are cut first: otherwise the finished() that abort() leads to could run
    // onFileFinished on a wizard that is going away.
    m_downloader->abort();
    // The worker uses the environment and the install operations, so both must still exist until
    // this wait returns. The step that would have followed on the GUI thread does not run any
    // more.
    if (m_worker)
        m_worker->wait();
}

void UpdateWizard::buildUi()
{
    QFont font = QApplication::font();
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
    font.setPointSize(9);
    setFont(font);
    setFixedSize(512, 404);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setFixedHeight(50);
    top->setAutoFillBackground(true);
    QPalette white = top->palette();
    white.setColor(QPalette::Window, Qt::white);
    top->setPalette(white);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(10, 4, 8, 4);
    auto* label2
        = new QLabel(QStringLiteral("欢迎使用Kivo客户端更新向导,请您按照向导的提示一步一步的进行操作,谢谢使用"), top);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setWordWrap(true);
    QPalette red = label2->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    label2->setPalette(red);
    topLayout->addWidget(label2, 1);
    auto* image2 = new QLabel(top);
    image2->setObjectName(QStringLiteral("Image2"));
    image2->setPixmap(logoPicture());
    topLayout->addWidget(image2);
    root->addWidget(top);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(0);
    auto* image1 = new QLabel(this);
    image1->setObjectName(QStringLiteral("Image1"));
    image1->setFixedWidth(164);
    image1->setPixmap(sidePicture());
    image1->setScaledContents(true);
    middle->addWidget(image1);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pgUpdate"));
    auto* page0 = new QWidget(m_pages);
    page0->setObjectName(QStringLiteral("TabSheet1"));
    auto* page0Layout = new QVBoxLayout(page0);
    page0Layout->setContentsMargins(8, 8, 8, 8);
    m_infoText = new QPlainTextEdit(page0);
    m_infoText->setObjectName(QStringLiteral("mmInfo"));
    m_infoText->setReadOnly(true);
    m_infoText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    page0Layout->addWidget(m_infoText);
    m_pages->addWidget(page0);

    auto* page1 = new QWidget(m_pages);
    page1->setObjectName(QStringLiteral("TabSheet2"));
    auto* page1Layout = new QVBoxLayout(page1);
    page1Layout->setContentsMargins(8, 8, 8, 8);
    page1Layout->setSpacing(4);
    m_fileTable = new QTableWidget(0, 2, page1);
    m_fileTable->setObjectName(QStringLiteral("lvFileList"));
    m_fileTable->setHorizontalHeaderLabels({QStringLiteral("模块名称"), QStringLiteral("大小")});
    m_fileTable->setColumnWidth(0, 200);
    m_fileTable->setColumnWidth(1, 80);
    m_fileTable->horizontalHeader()->setStretchLastSection(true);
    m_fileTable->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_fileTable->verticalHeader()->hide();
    m_fileTable->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 6);
    m_fileTable->setShowGrid(true);
    m_fileTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_fileTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    page1Layout->addWidget(m_fileTable, 1);
    auto* curRow = new QHBoxLayout;
    m_fileProgressLabel = new QLabel(QStringLiteral("当前进度:"), page1);
    m_fileProgressLabel->setObjectName(QStringLiteral("lblCurPos"));
    m_bytesLabel = new QLabel(page1);
    m_bytesLabel->setObjectName(QStringLiteral("lblByte"));
    m_bytesLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Wide enough for their longest texts, so a changing number never waits for a new layout to show whole.
    const QFontMetrics metrics(font);
    m_fileProgressLabel->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("当前进度:100")) + 8);
    // A size just under 1 GB rounds up to 1024.00MB, hence four digits before the point.
    m_bytesLabel->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("-1024.00MB")) + 8);
    curRow->addWidget(m_fileProgressLabel);
    curRow->addStretch(1);
    curRow->addWidget(m_bytesLabel);
    page1Layout->addLayout(curRow);
    m_fileProgress = new QProgressBar(page1);
    m_fileProgress->setObjectName(QStringLiteral("pbCur"));
    m_fileProgress->setTextVisible(false);
    m_fileProgress->setFixedHeight(16);
    page1Layout->addWidget(m_fileProgress);
    m_totalProgressLabel = new QLabel(QStringLiteral("总进度:"), page1);
    m_totalProgressLabel->setObjectName(QStringLiteral("lblTotalPos"));
    m_totalProgressLabel->setMinimumWidth(metrics.horizontalAdvance(QStringLiteral("总进度:100")) + 8);
    page1Layout->addWidget(m_totalProgressLabel);
    m_totalProgress = new QProgressBar(page1);
    m_totalProgress->setObjectName(QStringLiteral("pbTotal"));
    m_totalProgress->setTextVisible(false);
    m_totalProgress->setFixedHeight(16);
    page1Layout->addWidget(m_totalProgress);
    m_pages->addWidget(page1);

    auto* page2 = new QWidget(m_pages);
    page2->setObjectName(QStringLiteral("TabSheet3"));
    auto* page2Layout = new QVBoxLayout(page2);
    page2Layout->setContentsMargins(12, 24, 12, 12);
    auto* label1 = new QLabel(QStringLiteral("更新已经下载完成,请点击重新客户端,以应用更新!"), page2);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setWordWrap(true);
    page2Layout->addWidget(label1);
    page2Layout->addStretch(1);
    m_pages->addWidget(page2);
    middle->addWidget(m_pages, 1);
    root->addLayout(middle, 1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    bottom->setFixedHeight(40);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(8, 6, 8, 6);
    buttons->addStretch(1);
    const auto makeAction = [this](const char* name, const QString& text, void (UpdateWizard::*slot)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // A click goes to the action, and without an own caption the action's text and enabled state
    // come back to the button on every change. That is how the texts onUpdate and endRun set on
    // m_updateAction reach the download button. The button is the context of the connection, so
    // the link ends with it.
    const auto makeButton = [bottom, buttons](const char* name, QAction* action, const QString& ownCaption = {}) {
        auto* button = new QPushButton(ownCaption.isEmpty() ? action->text() : ownCaption, bottom);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumWidth(80);
        QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
        if (ownCaption.isEmpty())
            QObject::connect(action, &QAction::changed, button, [button, action] {
                button->setText(action->text());
                button->setEnabled(action->isEnabled());
            });
        buttons->addWidget(button);
        return button;
    };
    auto* previousAction = makeAction("ActPrev", QStringLiteral("上一步"), &UpdateWizard::onPrevious);
    auto* nextAction = makeAction("ActNext", QStringLiteral("下一步"), &UpdateWizard::onNext);
    m_updateAction = makeAction("ActUpdate", QStringLiteral("下载更新"), &UpdateWizard::onUpdate);
    auto* resetAction = makeAction("ActReset", QStringLiteral("重启客户端"), &UpdateWizard::onReset);
    // Cancel closes the wizard; a running transfer is ended first (closeEvent).
    auto* cancelAction = new QAction(QStringLiteral("取消"), this);
    cancelAction->setObjectName(QStringLiteral("ActCancel"));
    connect(cancelAction, &QAction::triggered, this, &QWidget::close);
    m_previousButton = makeButton("btnPrev", previousAction);
    // Download and restart take the place of "下一步": they sit beside it and only one of them shows.
    m_nextButton = makeButton("btnNext", nextAction);
    m_downloadButton = makeButton("btnDownLoad", m_updateAction);
    m_resetButton = makeButton("btnReset", resetAction, QStringLiteral("重启客户端"));
    m_cancelButton = makeButton("Button2", cancelAction);
    root->addWidget(bottom);
}

void UpdateWizard::information(const QString& text)
{
    m_options.environment->showInformation(this, kivoupdate::wizardTitle(), text);
}

bool UpdateWizard::prepare()
{
    m_tmpDir = QDir(m_options.programFolder).filePath(kivoupdate::tmpFolderName());
    // The folder must exist before planUpdate below: resolveInside finds no real path for a
    // missing folder and would refuse the entries.
    if (!QDir().mkpath(m_tmpDir) || !QFileInfo(m_tmpDir).isDir()) {
        information(QStringLiteral("无法创建临时文件夹:%1").arg(QDir::toNativeSeparators(m_tmpDir)));
        return false;
    }

    QByteArray text;
    // The manifest is fetched afresh, so this answer can differ from the one checkForUpdate saw.
    // It is the one the rest of the wizard works from.
    kivoupdate::TextFetcher fetcher(*m_options.network, m_options.limits);
    QString error;
    if (!fetcher.fetch(QUrl(m_options.manifestUrl), text, &error)
        || !kivoupdate::readManifest(text, m_fileList, &error)) {
        qCWarning(lcWizard) << "the update list" << m_options.manifestUrl << "cannot be read:" << error;
        information(kivoupdate::callErrorText());
        return false;
    }
    // Every path and address is checked before anything is fetched: one bad entry refuses the whole update.
    QString badPath;
    // The plan keeps manifest order, one entry per item; the download code relies on m_plan[i]
    // belonging to m_fileList.items[i].
    if (!kivoupdate::planUpdate(m_fileList, m_options.programFolder, m_tmpDir, m_plan, badPath)) {
        information(kivoupdate::badPathText(badPath));
        return false;
    }
    for (const ManifestFile& item : std::as_const(m_fileList.items)) {
        if (!kivoupdate::isWebAddress(QUrl(item.Url))) {
            information(kivoupdate::badAddressText(item.Url));
            return false;
        }
    }
    // The condition decides only what is displayed: the items and the plan stay loaded for
    // onUpdate either way.
    if (kivoupdate::isNewerVersion(m_fileList.NewVer, m_options.clientVersion) && !m_fileList.UpdateMessage.isEmpty()) {
        m_infoText->setPlainText(m_fileList.UpdateMessage);
        fillFileList();
    }
    m_page = 0;
    showPage(0);
    return true;
}

void UpdateWizard::fillFileList()
{
    m_fileTable->setRowCount(0);
    for (const ManifestFile& item : std::as_const(m_fileList.items)) {
        const int row = m_fileTable->rowCount();
        m_fileTable->insertRow(row);
        m_fileTable->setItem(row, 0, new QTableWidgetItem(item.Caption));
        // As people read sizes; the exact count of bytes on the tip.
        auto* size = new QTableWidgetItem(kivoupdate::formatSize(item.Filesize));
        size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        size->setToolTip(QStringLiteral("%1 字节").arg(QLocale::system().toString(item.Filesize)));
        m_fileTable->setItem(row, 1, size);
    }
}

// Each page has its own set of buttons, so these four are hidden before the page's own are shown.
// The cancel button is not touched and stays on every page.
void UpdateWizard::showPage(int page)
{
    m_downloadButton->hide();
    m_previousButton->hide();
    m_nextButton->hide();
    m_resetButton->hide();
    m_pages->setCurrentIndex(page);
    switch (page) {
    case 0:
        m_nextButton->show();
        break;
    case 1:
        m_downloadButton->show();
        m_previousButton->show();
        // Set on the button rather than on its action: "上一步" shows on the download page but cannot
        // be clicked.
        m_previousButton->setEnabled(false);
        break;
    case 2:
        m_resetButton->show();
        break;
    default:
        break;
    }
}

void UpdateWizard::onNext()
{
    m_page = qMin(m_page + 1, m_pages->count() - 1);
    showPage(m_page);
}

void UpdateWizard::onPrevious()
{
    m_page = qMax(m_page - 1, 0);
    showPage(m_page);
}

void UpdateWizard::onUpdate()
{
    if (m_running) {
        // A second click is the stop button.
        m_stopRequested = true;
        // The flag is set before the abort because onFileFinished reads it to tell a stop from a
        // failed transfer, which would be tried again.
        m_downloader->abort();
        return;
    }
    m_stopRequested = false;
    m_doneBytes = 0;
    m_totalMax = 0;
    for (const ManifestFile& item : std::as_const(m_fileList.items))
        m_totalMax += item.Filesize;
    m_curMax = 0;
    setCurrentProgress(0);
    // The caption and m_running are set before the first start because an empty list ends the run
    // inside startCurrentFile, where endRun turns them back.
    m_updateAction->setText(QStringLiteral("停止"));
    m_running = true;
    m_index = 0;
    m_attempt = 1;
    startCurrentFile();
}

void UpdateWizard::startCurrentFile()
{
    // Past the last file the run has succeeded: with 3 files, m_index 3 ends it. An empty manifest
    // ends it at index 0 and goes straight to the restart page.
    if (m_index >= m_fileList.items.size()) {
        endRun(true);
        return;
    }
    m_curMax = m_fileList.items[m_index].Filesize;
    // Takes the bytes of a failed attempt out of both bars, as m_doneBytes holds only files that
    // are complete.
    setCurrentProgress(0);
    // A download may sit in a folder below tmp.
    QDir().mkpath(QFileInfo(m_plan[m_index].download).path());
    const ManifestFile& item = m_fileList.items[m_index];
    // The manifest's size is also the upper limit of the body; 0 sets none.
    m_downloader->start(QUrl(item.Url), m_plan[m_index].download, item.Filesize);
}

void UpdateWizard::onWorkBegin(qint64 expected)
{
    // With -1 the file's bar stays empty and its percentage at 0, while the byte count and the
    // total go on.
    m_curMax = expected;
}

void UpdateWizard::onWork(qint64 received)
{
    setCurrentProgress(received);
}

void UpdateWizard::setCurrentProgress(qint64 position)
{
    m_curPos = position;
    setBar(m_fileProgress, position, m_curMax);
    m_fileProgressLabel->setText(QStringLiteral("当前进度:%1").arg(kivoupdate::percentOf(position, m_curMax)));
    m_bytesLabel->setText(kivoupdate::formatSize(position));
    // With 3 MB done, 1 MB received of a 4 MB file and 8 MB in all, the file stands at 25 per cent
    // and the total at 3 + 1 of 8, which is 50 per cent.
    const qint64 total = position + m_doneBytes;
    setBar(m_totalProgress, total, m_totalMax);
    m_totalProgressLabel->setText(QStringLiteral("总进度:%1").arg(kivoupdate::percentOf(total, m_totalMax)));
}

void UpdateWizard::resetProgress()
{
    m_curMax = 0;
    m_curPos = 0;
    m_doneBytes = 0;
    setBar(m_fileProgress, 0, 0);
    setBar(m_totalProgress, 0, 0);
    m_fileProgressLabel->setText(QStringLiteral("当前进度:"));
    m_totalProgressLabel->setText(QStringLiteral("总进度:"));
    m_bytesLabel->clear();
}

void UpdateWizard::onFileFinished(bool ok, const QString& md5, const QString& error)
{
    // Checked before ok: a file that was completed just as the user stopped does not carry the run
    // on.
    if (m_stopRequested) {
        qCInfo(lcWizard) << "download" << m_fileList.items[m_index].Url << "stopped:" << error;
        // m_running goes back to false and the button to "下载更新" before the box opens, since a
        // message box runs an event loop of its own and the user may act meanwhile.
        endRun(false);
        if (!m_closing) {
            // Nothing of this run counts any more: the next one starts from the first file.
            resetProgress();
            m_options.environment->showError(this, kivoupdate::wizardTitle(), kivoupdate::downloadStoppedText());
        }
        return;
    }
    const ManifestFile& item = m_fileList.items[m_index];
    if (!ok)
        qCWarning(lcWizard) << "download" << item.Url << "failed:" << error;
    if (ok && kivoupdate::sameHash(md5, item.HashCode)) {
        // The bytes received count, not the announced size, so the total carries on from where its
        // bar stands.
        m_doneBytes += m_curPos;
        ++m_index;
        m_attempt = 1;
        // Starting from inside the finished() handler relies on the downloader being free for a
        // new transfer by the time it emits.
        startCurrentFile();
        return;
    }
    if (ok) {
        // A file that is not the one announced is of no use to anyone.
        qCWarning(lcWizard) << "download" << item.Url << "has MD5" << md5 << "instead of" << item.HashCode;
        QFile::remove(m_plan[m_index].download);
    }
    // m_attempt is 1 for the first try of a file, so each file gets one repeat, and a success sets
    // it back to 1. A wrong hash and a failed transfer use up the same count.
    if (m_attempt < 2) {
        ++m_attempt;
        startCurrentFile();
        return;
    }
    endRun(false);
    information(kivoupdate::twoFailuresText());
}

void UpdateWizard::endRun(bool ok)
{
    m_running = false;
    m_updateAction->setText(QStringLiteral("下载更新"));
    // A stop wins over success, so both the page change and the signal need ok without a stop
    // request.
    if (ok && !m_stopRequested) {
        m_page = 2;
        showPage(2);
    }
    emit downloadRunEnded(ok && !m_stopRequested);
}

// work runs on a thread of its own and must not touch widgets; done runs on the GUI thread, where
// the wizard as the connection's context brings it. What work produces goes through shared
// pointers held by both functions: done reads them only after wait(), so no lock is needed.
void UpdateWizard::runInBackground(std::function<void()> work, std::function<void()> done)
{
    Q_ASSERT(!m_worker);
    QThread* thread = QThread::create(std::move(work));
    m_worker.reset(thread);
    // Connected before start(), or a very short task could end unnoticed.
    connect(thread, &QThread::finished, this, [this, done = std::move(done)] {
        // m_worker is emptied before done() runs, because onClientsClosed starts the next task
        // from there and the assertion above demands that no worker is held.
        QThread* finished = m_worker.release();
        // finished() is emitted from the thread while it is still ending; wait() lets it end
        // before it is deleted.
        finished->wait();
        finished->deleteLater();
        done();
    });
    thread->start();
}

// "重启客户端": the work of closing the clients and of copying runs off the GUI thread, so that the window
// answers and its waiting window says what is going on.
void UpdateWizard::onReset()
{
    if (m_applying || m_worker)
        return;
    // Set before showWaiting, which handles pending events: a second click waiting there returns
    // at the test above, and a close is refused by closeEvent.
    m_applying = true;
    IUpdateEnvironment& env = *m_options.environment;
    m_waiting->showWaiting(kivoupdate::closingClientsText());
    auto stillRunning = std::make_shared<QList<qint64>>();
    runInBackground(
        [&env, stillRunning] {
            *stillRunning = endProgramProcesses(env.processes(), env, kivoupdate::clientProgramName());
        },
        [this, stillRunning] { onClientsClosed(*stillRunning); });
}

void UpdateWizard::onClientsClosed(const QList<qint64>& stillRunning)
{
    if (!stillRunning.isEmpty()) {
        // Hidden before the box opens, because the wizard is disabled while the waiting window
        // shows.
        m_waiting->hideWaiting();
        m_applying = false;
        // Nothing is installed over a running client; the user can close it and try again.
        information(QStringLiteral("Kivo客户端无法关闭,请您关闭所有Kivo客户端后再点击\"重启客户端\"!"));
        emit applyEnded(false);
        return;
    }
    m_waiting->setHint(kivoupdate::installingText());
    // The worker gets its own copies of the folder and the plan, so it reads no member of the
    // wizard while the GUI thread goes on.
    const QString folder = m_options.programFolder;
    const QList<kivoupdate::PlannedFile> plan = m_plan;
    kivoupdate::InstallFileOps* ops = m_options.installOps;
    // Begins as true so that the loop below can start. The first wrong hash turns it false, which
    // ends the loop, names the file in failed and skips installFiles.
    auto installed = std::make_shared<bool>(true);
    auto failed = std::make_shared<QString>();
    runInBackground(
        [folder, plan, ops, installed, failed] {
            // The downloads are checked again right before they go into place.
            for (qsizetype i = 0; i < plan.size() && *installed; ++i) {
                *installed = kivoupdate::sameHash(kivoupdate::fileMd5Hex(plan[i].download), plan[i].hash);
                if (!*installed)
                    *failed = plan[i].download;
            }
            if (*installed)
                *installed = ops ? kivoupdate::installFiles(folder, plan, *ops, failed.get())
                                 : kivoupdate::installFiles(folder, plan, failed.get());
        },
        [this, installed, failed] { onInstalled(*installed, *failed); });
}

void UpdateWizard::onInstalled(bool installed, const QString& failed)
{
    if (!installed) {
        qCWarning(lcWizard) << "the update was not installed; it failed at" << failed;
        m_waiting->hideWaiting();
        information(kivoupdate::updateFailedText());
        // Cleared before close(), as closeEvent ignores the request while m_applying is set.
        m_applying = false;
        close();
        emit applyEnded(false);
        return;
    }
    m_waiting->setHint(kivoupdate::updatedText());
    const QString client = QDir(m_options.programFolder).filePath(kivoupdate::clientProgramName());
    m_options.environment->startProgram(client, {}, m_options.programFolder, {});
    // The notice stays a moment so that it can be read; the client's own window follows.
    QTimer::singleShot(qMax(m_options.restartNoticeMs, 0), this, [this] {
        // Up to here m_applying has kept the window open, even against a click on its close
        // button. The timer is tied to the wizard and does not call this once the wizard is gone.
        m_waiting->hideWaiting();
        m_applying = false;
        close();
        emit applyEnded(true);
    });
}

void UpdateWizard::closeEvent(QCloseEvent* event)
{
    // An install runs to its end (or its roll back); the window closes itself afterwards.
    if (m_applying) {
        event->ignore();
        return;
    }
    // Set before abort(), so that the finished() it leads to finds both flags and onFileFinished
    // ends the run without a message.
    m_closing = true;
    if (m_running) {
        m_stopRequested = true;
        m_downloader->abort();
    }
    // The waiting window has no parent widget, so it would not go away along with the wizard.
    m_waiting->hide();
    event->accept();
}
