#include "MainWindow.h"

#include "AboutDialog.h"
#include "AppUrlManager.h"
#include "BaseDialog.h"
#include "ClientFacade.h"
#include "DesktopUtils.h"
#include "IUserInteraction.h"
#include "KivoException.h"
#include "LoginDialog.h"
#include "ScreenServices.h"
#include "SoftKeyboard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QResource>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

enum ImageIndex
{
    ImgRegister = 0,
    ImgToDeposit = 1,
    ImgGmGame = 2,
    ImgLogin = 3,
    ImgPrize = 4,
    ImgHistoryOrder = 5,
    ImgToCash = 6,
    ImgExit = 7,
    ImgStatement = 8
};

const char* const TagProperty = "tag";

int tagOf(const QAction* action)
{
    return action->property(TagProperty).toInt();
}

} // namespace

QStringList kivo::mainImageNames()
{
    return {QStringLiteral("Register"), QStringLiteral("ToDeposit"), QStringLiteral("GmGame"),
            QStringLiteral("Login"),    QStringLiteral("Prize"),     QStringLiteral("HistoryOrder"),
            QStringLiteral("ToCash"),   QStringLiteral("Exit"),      QStringLiteral("Statement")};
}

QString kivo::formatMoney(double amount)
{
    // Grouping by thousands with a comma and a point before the two decimals, as the amounts are shown in
    // China whatever the user's own locale says.
    static const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale.toString(amount, 'f', 2);
}

MainWindow::MainWindow(ScreenServices& services, const QString& resourceFile, MainFrameFactories frames,
                       QWidget* parent)
    : QMainWindow(parent)
    , m_services(services)
    , m_frames(std::move(frames))
    , m_endApplication([] { QCoreApplication::exit(0); })
{
    setObjectName(QStringLiteral("frmMain"));
    setFont(kivo::dialogFont());
    // 992 x 733 client area; the menu, tool and status bars sit inside Qt's window, so they add to it.
    resize(992, 733);
    setMinimumSize(1000, 750);

    m_services.service.onUserInfoChanged = [this] { updateStatus(); };

    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    auto* grid = new QGridLayout(m_clientArea);
    grid->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("Kivo网单场投注客户端"), m_clientArea);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setAutoFillBackground(true);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(palette);
    QFont big = kivo::dialogFont();
    big.setPixelSize(64);
    Label1->setFont(big);
    grid->addWidget(Label1, 0, 0);
    // The tool bar is a fixed 45-pixel panel above the client area, not a dockable Qt tool bar.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(pnlToolBar);
    column->addWidget(m_clientArea, 1);
    setCentralWidget(central);

    setWindowTitle(QStringLiteral("Kivo网-单场投注客户端"));
    loadImages(resourceFile);

    // Centred on the screen, as the window manager may place it anywhere (or nowhere, without one).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft().x() < 0 ? 0 : frame.topLeft().x(), frame.topLeft().y() < 0 ? 0 : frame.topLeft().y());
    }

    updateStatus();
    Act44->trigger();
}

MainWindow::~MainWindow()
{
    // The facade outlives the window; its event must not call back into a window that is gone.
    m_services.service.onUserInfoChanged = nullptr;
}

QAction* MainWindow::action(const char* name, const QString& caption, int tag)
{
    auto* act = new QAction(caption, this);
    act->setObjectName(QString::fromLatin1(name));
    act->setProperty(TagProperty, tag);
    return act;
}

void MainWindow::createActions()
{
    ActLogin = action("ActLogin", QStringLiteral("登录"));
    ActLogout = action("ActLogout", QStringLiteral("退出登录"));
    ActReg = action("ActReg", QStringLiteral("新用户注册"));
    ActSystemSet = action("ActSystemSet", QStringLiteral("系统设置"));
    ActExit = action("ActExit", QStringLiteral("退出"));
    Act44 = action("Act44", QStringLiteral("让球胜平负"), 44);
    Act45 = action("Act45", QStringLiteral("进球数"), 45);
    Act46 = action("Act46", QStringLiteral("上下单双"), 46);
    Act47 = action("Act47", QStringLiteral("单场比分"), 47);
    Act48 = action("Act48", QStringLiteral("半全场胜平负"), 48);
    actPrizeResult = action("actPrizeResult", QStringLiteral("开奖公告"), 500);
    ActModifyPwd = action("ActModifyPwd", QStringLiteral("修改登录密码"), 1);
    ActModifyInfo = action("ActModifyInfo", QStringLiteral("修改用户信息"), 2);
    ActAccountInfo = action("ActAccountInfo", QStringLiteral("查看用户信息"), 3);
    ActToDeposit = action("ActToDeposit", QStringLiteral("充值"), 4);
    ActToCash = action("ActToCash", QStringLiteral("取款"), 5);
    ActStatement = action("ActStatement", QStringLiteral("查询账户流水"));
    ActHistoryOrders = action("ActHistoryOrders", QStringLiteral("投注记录 "));
    actImportCert = action("actImportCert", QStringLiteral("导入数字证书"), 1);
    actChangeCertPwd = action("actChangeCertPwd", QStringLiteral("修改证书密码"), 2);
    actDeleteCert = action("actDeleteCert", QStringLiteral("删除数字证书"), 3);
    actExportCert = action("actExportCert", QStringLiteral("备份数字证书"), 4);
    actDownCertEnv = action("actDownCertEnv", QStringLiteral("下载数字证书环境"), 5);
    ActHelp = action("ActHelp", QStringLiteral("帮助"), 1);
    ActHomePage = action("ActHomePage", QStringLiteral("Kivo主页"), 2);
    ActBBS = action("ActBBS", QStringLiteral("Kivo论坛"), 3);
    ActAbout = action("ActAbout", QStringLiteral("关于"), 4);

    ActSystemSet->setEnabled(false);
    ActModifyInfo->setEnabled(false);
    ActHelp->setEnabled(false);

    for (QAction* game : {Act44, Act45, Act46, Act47, Act48, actPrizeResult})
        connect(game, &QAction::triggered, this, [this, game] { gameCommand(tagOf(game)); });
    for (QAction* account : {ActModifyPwd, ActModifyInfo, ActAccountInfo, ActToDeposit, ActToCash})
        connect(account, &QAction::triggered, this, [this, account] { accountCommand(tagOf(account)); });
    for (QAction* cert : {actImportCert, actChangeCertPwd, actDeleteCert, actExportCert, actDownCertEnv})
        connect(cert, &QAction::triggered, this, [this, cert] { certCommand(tagOf(cert)); });
    for (QAction* help : {ActHelp, ActHomePage, ActBBS, ActAbout})
        connect(help, &QAction::triggered, this, [this, help] { helpCommand(tagOf(help)); });
    connect(ActLogin, &QAction::triggered, this, &MainWindow::loginCommand);
    connect(ActLogout, &QAction::triggered, this, &MainWindow::logoutCommand);
    connect(ActExit, &QAction::triggered, this, &QWidget::close);
    connect(ActStatement, &QAction::triggered, this, &MainWindow::openStatement);
    connect(ActHistoryOrders, &QAction::triggered, this, &MainWindow::openHistory);
    connect(ActReg, &QAction::triggered, this, [this] {
        if (m_services.showRegister)
            m_services.showRegister(this);
    });

    // Commands whose screen is not part of this build are left out rather than offered and refused.
    ActReg->setVisible(static_cast<bool>(m_services.showRegister));
    ActStatement->setVisible(static_cast<bool>(m_frames.createStatement));
    ActHistoryOrders->setVisible(static_cast<bool>(m_frames.createHistory));
    ActModifyPwd->setVisible(static_cast<bool>(m_frames.showModifyPassword));
    ActAccountInfo->setVisible(static_cast<bool>(m_frames.showAccountInfo));
    for (QAction* cert : {actImportCert, actChangeCertPwd, actDeleteCert, actExportCert})
        cert->setVisible(m_frames.showCertDialog.count(tagOf(cert)) > 0);
}

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    auto addMenu = [bar](const QString& title, const QList<QAction*>& actions) {
        QMenu* menu = bar->addMenu(title);
        for (QAction* act : actions) {
            if (act)
                menu->addAction(act);
            else
                menu->addSeparator();
        }
        return menu;
    };
    addMenu(QStringLiteral("系统[&S]"), {ActLogin, ActLogout, ActReg, nullptr, ActSystemSet, nullptr, ActExit});
    addMenu(QStringLiteral("单场投注[&B]"), {Act44, Act45, Act46, Act47, Act48, nullptr, actPrizeResult});
    addMenu(QStringLiteral("我的帐户[&A]"),
            {ActToDeposit, ActToCash, ActStatement, nullptr, ActHistoryOrders, nullptr, ActModifyInfo, ActModifyPwd,
             nullptr, ActAccountInfo});
    addMenu(QStringLiteral("数字证书[&C]"),
            {actImportCert, actExportCert, actDeleteCert, actChangeCertPwd, nullptr, actDownCertEnv});
    addMenu(QStringLiteral("帮助[&H]"), {ActHelp, nullptr, ActHomePage, ActBBS, nullptr, ActAbout});

    popLotto = new QMenu(this);
    popLotto->setObjectName(QStringLiteral("popLotto"));
    popLotto->addActions({Act44, Act45, Act46, Act47, Act48});
}

void MainWindow::createToolBar()
{
    pnlToolBar = new QToolBar(this);
    pnlToolBar->setObjectName(QStringLiteral("pnlToolBar"));
    pnlToolBar->setMovable(false);
    pnlToolBar->setFloatable(false);
    pnlToolBar->setIconSize(QSize(24, 24));
    pnlToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    pnlToolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    auto addButton = [this](const char* name, QAction* act) {
        pnlToolBar->addAction(act);
        if (auto* button = qobject_cast<QToolButton*>(pnlToolBar->widgetForAction(act)))
            button->setObjectName(QString::fromLatin1(name));
    };
    addButton("btnLogin", ActLogin);
    addButton("btnLogout", ActLogout);

    btndcPlay = new QToolButton(pnlToolBar);
    btndcPlay->setObjectName(QStringLiteral("btndcPlay"));
    btndcPlay->setText(QStringLiteral("单场投注"));
    btndcPlay->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btndcPlay->setAutoRaise(true);
    connect(btndcPlay, &QToolButton::clicked, this, [this] { popLotto->popup(popupPosition(btndcPlay)); });
    pnlToolBar->addWidget(btndcPlay);

    addButton("btnChechinMoney", ActToDeposit);
    addButton("btnPrize", actPrizeResult);
    addButton("btnHistoryOrder", ActHistoryOrders);
    // The statement's button carries a shorter caption than its menu item.
    auto* statement = new QAction(QStringLiteral("账户流水"), this);
    statement->setObjectName(QStringLiteral("ActStatementButton"));
    statement->setVisible(ActStatement->isVisible());
    connect(statement, &QAction::triggered, ActStatement, &QAction::trigger);
    connect(ActStatement, &QAction::changed, statement, [this, statement] {
        statement->setEnabled(ActStatement->isEnabled());
        statement->setVisible(ActStatement->isVisible());
    });
    addButton("btnAccountDetail", statement);
    ActStatement->setProperty("toolAction", QVariant::fromValue(statement));

    spBtnQQ = new QToolButton(pnlToolBar);
    spBtnQQ->setObjectName(QStringLiteral("spBtnQQ"));
    spBtnQQ->setText(QStringLiteral("QQ客服"));
    spBtnQQ->setAutoRaise(true);
    connect(spBtnQQ, &QToolButton::clicked, this, [this] { m_services.urls.openCustomerService(); });
    pnlToolBar->addWidget(spBtnQQ);
    // Its layout would shrink it to the buttons' height otherwise.
    pnlToolBar->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    pnlToolBar->setFixedHeight(45);
}

void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stat"));
    bar->setSizeGripEnabled(false);
    const int widths[] = {200, 160, 160, 50};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("statPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setContentsMargins(4, 0, 4, 0);
        if (i < 3) {
            panel->setFixedWidth(widths[i]);
            bar->addWidget(panel);
        } else {
            panel->setMinimumWidth(widths[i]);
            bar->addWidget(panel, 1);
        }
        m_panels << panel;
    }
    m_panels[3]->setText(QStringLiteral("暂无参与合买等功能,近期自动升级,敬请关注,此前请去网站查询"));
}

QString MainWindow::statusText(int panel) const
{
    return m_panels.value(panel) ? m_panels.value(panel)->text() : QString();
}

void MainWindow::loadImages(const QString& resourceFile)
{
    const QString root = QStringLiteral("/kivo-main");
    if (!QResource::registerResource(resourceFile, root))
        throw KivoException(QStringLiteral("资源文件 %1 无法打开").arg(resourceFile), QStringLiteral("EResNotFound"));
    m_images.clear();
    QStringList missing;
    for (const QString& name : kivo::mainImageNames()) {
        QPixmap image(QStringLiteral(":%1/IDR_%2").arg(root, name));
        if (image.isNull())
            missing << QStringLiteral("IDR_") + name;
        m_images << image;
    }
    QResource::unregisterResource(resourceFile, root);
    if (!missing.isEmpty())
        throw KivoException(QStringLiteral("资源 %1 未找到").arg(missing.join(QStringLiteral(", "))),
                            QStringLiteral("EResNotFound"));

    const QIcon exitIcon(m_images[ImgExit]);
    ActLogin->setIcon(QIcon(m_images[ImgLogin]));
    ActLogout->setIcon(exitIcon);
    ActExit->setIcon(exitIcon);
    ActReg->setIcon(QIcon(m_images[ImgRegister]));
    actPrizeResult->setIcon(QIcon(m_images[ImgPrize]));
    ActToDeposit->setIcon(QIcon(m_images[ImgToDeposit]));
    ActToCash->setIcon(QIcon(m_images[ImgToCash]));
    ActStatement->setIcon(QIcon(m_images[ImgStatement]));
    ActHistoryOrders->setIcon(QIcon(m_images[ImgHistoryOrder]));
    btndcPlay->setIcon(QIcon(m_images[ImgGmGame]));
    if (auto* statement = ActStatement->property("toolAction").value<QAction*>())
        statement->setIcon(QIcon(m_images[ImgStatement]));
}

void MainWindow::updateStatus()
{
    applyEnablingRule();
    const UserInfo& user = m_services.service.userInfo();
    m_panels[0]->setText(QStringLiteral("用户名:%1").arg(user.username));
    m_panels[1]->setText(
        QStringLiteral("可用金额: %1 元").arg(kivo::formatMoney(user.user.AmountFund - user.user.FrozenFund)));
    m_panels[2]->setText(QStringLiteral("冻结金额: %1 元").arg(kivo::formatMoney(user.user.FrozenFund)));
}

void MainWindow::applyEnablingRule()
{
    for (QAction* act : {ActHistoryOrders, ActToDeposit, ActModifyInfo, ActModifyPwd, ActAccountInfo, ActToCash})
        act->setEnabled(false);
    if (m_services.service.userInfo().privilege != Privilege::upVisitor) {
        // The user information is for logged-in users too; left disabled, its dialog could never be reached.
        for (QAction* act : {ActHistoryOrders, ActStatement, ActToDeposit, ActToCash, ActModifyPwd, ActAccountInfo})
            act->setEnabled(true);
    }
    if (m_betSlip && m_frames.applyBetSlipPrivilege)
        m_frames.applyBetSlipPrivilege(m_betSlip);
}

void MainWindow::placeFrame(QWidget* frame)
{
    auto* grid = static_cast<QGridLayout*>(m_clientArea->layout());
    frame->setParent(m_clientArea);
    // Every frame paints its whole cell, so nothing of the frame behind it shows through.
    frame->setAutoFillBackground(true);
    grid->addWidget(frame, 0, 0);
    m_front = frame;
    showFrontFrame();
}

void MainWindow::showFrontFrame()
{
    // One frame at a time: the one opened last; when it is gone, the other one; without either, the banner.
    QWidget* front = m_front;
    if (!front)
        front = m_workFrame ? m_workFrame.data() : m_betSlip.data();
    m_front = front;
    for (QWidget* frame : {static_cast<QWidget*>(m_betSlip.data()), static_cast<QWidget*>(m_workFrame.data())}) {
        if (frame && frame != front)
            frame->hide();
    }
    Label1->setVisible(front == nullptr);
    if (front) {
        front->show();
        front->raise();
    }
}

void MainWindow::gameCommand(int tag)
{
    if (tag == 500) {
        m_services.urls.openPrizePage();
        return;
    }
    delete m_betSlip.data();
    if (m_frames.createBetSlip) {
        QWidget* slip = m_frames.createBetSlip(tag, m_clientArea);
        if (!slip) {
            showFrontFrame();
            showInfo(m_services.ui, QStringLiteral("目前无赛程!"));
            return;
        }
        m_betSlip = slip;
        placeFrame(slip);
        applyEnablingRule();
        return;
    }
    // Without the bet slip screen the schedule is still asked for, so the user learns when there is none.
    QByteArray stream;
    if (!m_services.service.getCurrentMatch(tag, stream) || stream.isEmpty())
        showInfo(m_services.ui, QStringLiteral("目前无赛程!"));
}

void MainWindow::accountCommand(int tag)
{
    ClientFacade& service = m_services.service;
    switch (tag) {
    case 1:
        if (m_frames.showModifyPassword)
            m_frames.showModifyPassword(this);
        break;
    case 3:
        if (m_frames.showAccountInfo)
            m_frames.showAccountInfo(this);
        break;
    case 4:
        kivo::openWebAddress(m_services.ui,
                             service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToDepositUrl"))));
        break;
    case 5:
        kivo::openWebAddress(m_services.ui,
                             service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToCashUrl"))));
        break;
    default:
        break;
    }
}

void MainWindow::certCommand(int tag)
{
    if (tag == 5) {
        m_services.urls.openCertComponentPage();
        return;
    }
    const auto found = m_frames.showCertDialog.find(tag);
    if (found != m_frames.showCertDialog.end() && found->second)
        found->second(this);
}

void MainWindow::helpCommand(int tag)
{
    switch (tag) {
    case 2:
        m_services.urls.openHomePage();
        break;
    case 3:
        m_services.urls.openForum();
        break;
    case 4:
        ShowDialog<AboutDialog>();
        break;
    default:
        break;
    }
}

void MainWindow::showLoginDialog()
{
    auto dialog = std::make_unique<LoginDialog>(m_services, defaultDialogOwner());
    bool exitRequested = false;
    showCreatedDialog<LoginDialog>(std::move(dialog), {},
                                   [&exitRequested](LoginDialog& login) { exitRequested = login.exitRequested(); });
    if (exitRequested)
        m_endApplication();
}

void MainWindow::loginCommand()
{
    ClientFacade& service = m_services.service;
    if (service.userInfo().login.LoginId == 0) {
        showLoginDialog();
    } else if (askYesNo(m_services.ui, QStringLiteral("您已经成功登陆了,是否要换名重新登录?"))) {
        service.logout();
        closeWorkArea();
        showLoginDialog();
    }
    Act44->trigger();
}

void MainWindow::logoutCommand()
{
    if (m_services.service.userInfo().login.LoginId == 0)
        return;
    if (!askYesNo(m_services.ui, QStringLiteral("是否退出登录?")))
        return;
    m_services.service.logout();
    closeWorkArea();
}

void MainWindow::closeWorkArea()
{
    delete m_betSlip.data();
    delete m_workFrame.data();
    showFrontFrame();
    updateStatus();
}

void MainWindow::openStatement()
{
    if (!m_frames.createStatement)
        return;
    delete m_workFrame.data();
    m_workFrame = m_frames.createStatement(m_clientArea);
    if (m_workFrame)
        placeFrame(m_workFrame);
    else
        showFrontFrame();
}

void MainWindow::openHistory()
{
    if (!m_frames.createHistory)
        return;
    delete m_workFrame.data();
    m_workFrame = m_frames.createHistory(m_clientArea);
    if (m_workFrame)
        placeFrame(m_workFrame);
    else
        showFrontFrame();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!askYesNo(m_services.ui, QStringLiteral("是否退出Kivo客户端?"))) {
        event->ignore();
        return;
    }
    closeWorkArea();
    event->accept();
    Q_EMIT closed();
}
