/*
 * Builds the main window and routes its commands. Menu and tool bar share the same actions, whose
 * numeric tags lead to gameCommand(), accountCommand(), certCommand() or helpCommand(); these open
 * web pages, dialogs or frames made by the supplied factories. The client area holds a bet slip
 * and one work frame, and showFrontFrame() decides which of them, or the banner, is visible. Login
 * state lives in the shared ClientFacade, whose change callback runs updateStatus() to renew the
 * panels and the enabling of actions. The constructor's order matters: actions come before menus
 * and tool bar, and all widgets before the images and the first game command.
 */
#include "MainWindow.h"

#include "AboutDialog.h"
#include "AppUrlManager.h"
#include "BaseDialog.h"
#include "ClientFacade.h"
#include "DesktopUtils.h"
#include "IUserInteraction.h"
#include "KivoException.h"
#include "LoginDialog.h"
#include "Money.h"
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

// Positions in m_images, which loadImages() fills in the order of mainImageNames(); ImgPrize is 4
// because "Prize" is the fifth name there. A change to one list needs the same change to the
// other.
enum ImageIndex
{
    ImgRegister = 0,
    ImgToDeposit = 1,
    ImgGames = 2,
    ImgLogin = 3,
    ImgPrize = 4,
    ImgHistoryOrder = 5,
    ImgToCash = 6,
    ImgExit = 7,
    ImgStatement = 8
};

const char* const TagProperty = "tag";

// An action without the property would give 0, since an invalid QVariant converts to that.
int tagOf(const QAction* action)
{
    return action->property(TagProperty).toInt();
}

} // namespace

// Each name gets the prefix IDR_ when it is looked up in the resource file, and its place in the
// list is its ImageIndex.
QStringList kivo::mainImageNames()
{
    return {QStringLiteral("Register"), QStringLiteral("ToDeposit"), QStringLiteral("GmGame"),
            QStringLiteral("Login"),    QStringLiteral("Prize"),     QStringLiteral("HistoryOrder"),
            QStringLiteral("ToCash"),   QStringLiteral("Exit"),      QStringLiteral("Statement")};
}

QString kivo::formatMoney(double amount)
{
    // Grouping by thousands with a comma and a point before the two decimals, as the amounts are shown in
    // China whatever the user's own locale says; from whole fen, so no binary fraction reaches the text.
    return kivo::groupedFenText(kivo::yuanToFen(amount));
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
    // Qt enlarges a widget that is smaller than its new minimum, so the window starts at 1000 x
    // 750.
    setMinimumSize(1000, 750);

    // The facade has one slot for this callback: a second window on the same services would take
    // it over, and the destructor of either would empty it.
    m_services.service.onUserInfoChanged = [this] { updateStatus(); };

    // The other three steps build on this one: menus and tool bar take the action pointers, and
    // the tool bar also reads the visibility set here.
    createActions();
    createMenus();
    createToolBar();
    createStatusBar();

    m_clientArea = new QWidget(this);
    m_clientArea->setObjectName(QStringLiteral("clientArea"));
    auto* grid = new QGridLayout(m_clientArea);
    grid->setContentsMargins(0, 0, 0, 0);
    m_banner = new QLabel(QStringLiteral("Kivo网单场投注客户端"), m_clientArea);
    m_banner->setObjectName(QStringLiteral("Label1"));
    m_banner->setAlignment(Qt::AlignCenter);
    m_banner->setAutoFillBackground(true);
    QPalette palette = m_banner->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::red);
    m_banner->setPalette(palette);
    QFont big = kivo::dialogFont();
    big.setPixelSize(64);
    m_banner->setFont(big);
    // The banner shares cell 0,0 with the frames added later, so visibility alone decides what is
    // seen.
    grid->addWidget(m_banner, 0, 0);
    // The tool bar is a fixed 45-pixel panel above the client area, not a dockable Qt tool bar.
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_toolBar);
    column->addWidget(m_clientArea, 1);
    setCentralWidget(central);

    setWindowTitle(QStringLiteral("Kivo网-单场投注客户端"));
    // Must follow createToolBar(), because icons are also given to the game menu button and to the
    // tool bar's own statement action.
    loadImages(resourceFile);

    // Centred on the screen, as the window manager may place it anywhere (or nowhere, without one).
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // With a window of 1000 x 750 on an available area of 1920 x 1040 at the origin, the
        // centre is 959,519 and the window moves to 460,145. On 800 x 600 the result would be
        // -100,-75, and both are raised to 0 so that the title bar stays reachable.
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft().x() < 0 ? 0 : frame.topLeft().x(), frame.topLeft().y() < 0 ? 0 : frame.topLeft().y());
    }

    updateStatus();
    // Opens the first game at start-up by the same path as a click; it needs the client area and
    // the banner to exist.
    m_handicapAction->trigger();
}

MainWindow::~MainWindow()
{
    // The facade outlives the window; its event must not call back into a window that is gone.
    m_services.service.onUserInfoChanged = nullptr;
}

// The window is the parent and deletes the action. The object name is the handle by which it can
// be found from outside.
QAction* MainWindow::action(const char* name, const QString& caption, int tag)
{
    auto* act = new QAction(caption, this);
    act->setObjectName(QString::fromLatin1(name));
    act->setProperty(TagProperty, tag);
    return act;
}

void MainWindow::createActions()
{
    m_loginAction = action("ActLogin", QStringLiteral("登录"));
    m_logoutAction = action("ActLogout", QStringLiteral("退出登录"));
    m_registerAction = action("ActReg", QStringLiteral("新用户注册"));
    m_settingsAction = action("ActSystemSet", QStringLiteral("系统设置"));
    m_exitAction = action("ActExit", QStringLiteral("退出"));
    // For the five games the tag is passed on unchanged to createBetSlip() or getCurrentMatch(),
    // so these numbers are more than local labels. 500 is caught earlier and opens the results
    // page.
    m_handicapAction = action("Act44", QStringLiteral("让球胜平负"), 44);
    m_totalGoalsAction = action("Act45", QStringLiteral("进球数"), 45);
    m_upDownOddEvenAction = action("Act46", QStringLiteral("上下单双"), 46);
    m_correctScoreAction = action("Act47", QStringLiteral("单场比分"), 47);
    m_halfFullTimeAction = action("Act48", QStringLiteral("半全场胜平负"), 48);
    m_prizeResultsAction = action("actPrizeResult", QStringLiteral("开奖公告"), 500);
    // Tags are unique within their group only: 4 is the deposit here, the certificate backup
    // further down and the about box in the help group. That is why each group has its own
    // handler.
    m_changePasswordAction = action("ActModifyPwd", QStringLiteral("修改登录密码"), 1);
    m_editUserInfoAction = action("ActModifyInfo", QStringLiteral("修改用户信息"), 2);
    m_userInfoAction = action("ActAccountInfo", QStringLiteral("查看用户信息"), 3);
    m_depositAction = action("ActToDeposit", QStringLiteral("充值"), 4);
    m_withdrawAction = action("ActToCash", QStringLiteral("取款"), 5);
    m_statementAction = action("ActStatement", QStringLiteral("查询账户流水"));
    m_orderHistoryAction = action("ActHistoryOrders", QStringLiteral("投注记录 "));
    m_importCertAction = action("actImportCert", QStringLiteral("导入数字证书"), 1);
    m_changeCertPasswordAction = action("actChangeCertPwd", QStringLiteral("修改证书密码"), 2);
    m_deleteCertAction = action("actDeleteCert", QStringLiteral("删除数字证书"), 3);
    m_exportCertAction = action("actExportCert", QStringLiteral("备份数字证书"), 4);
    m_downloadCertEnvAction = action("actDownCertEnv", QStringLiteral("下载数字证书环境"), 5);
    m_helpAction = action("ActHelp", QStringLiteral("帮助"), 1);
    m_homePageAction = action("ActHomePage", QStringLiteral("Kivo主页"), 2);
    m_forumAction = action("ActBBS", QStringLiteral("Kivo论坛"), 3);
    m_aboutAction = action("ActAbout", QStringLiteral("关于"), 4);

    m_settingsAction->setEnabled(false);
    m_editUserInfoAction->setEnabled(false);
    m_helpAction->setEnabled(false);

    // The pointer is captured by value, as the loop variable is gone when the action fires; the
    // tag is read at that moment.
    for (QAction* game : {m_handicapAction, m_totalGoalsAction, m_upDownOddEvenAction, m_correctScoreAction,
                          m_halfFullTimeAction, m_prizeResultsAction})
        connect(game, &QAction::triggered, this, [this, game] { gameCommand(tagOf(game)); });
    for (QAction* account :
         {m_changePasswordAction, m_editUserInfoAction, m_userInfoAction, m_depositAction, m_withdrawAction})
        connect(account, &QAction::triggered, this, [this, account] { accountCommand(tagOf(account)); });
    for (QAction* cert : {m_importCertAction, m_changeCertPasswordAction, m_deleteCertAction, m_exportCertAction,
                          m_downloadCertEnvAction})
        connect(cert, &QAction::triggered, this, [this, cert] { certCommand(tagOf(cert)); });
    for (QAction* help : {m_helpAction, m_homePageAction, m_forumAction, m_aboutAction})
        connect(help, &QAction::triggered, this, [this, help] { helpCommand(tagOf(help)); });
    connect(m_loginAction, &QAction::triggered, this, &MainWindow::loginCommand);
    connect(m_logoutAction, &QAction::triggered, this, &MainWindow::logoutCommand);
    connect(m_exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_statementAction, &QAction::triggered, this, &MainWindow::openStatement);
    connect(m_orderHistoryAction, &QAction::triggered, this, &MainWindow::openHistory);
    connect(m_registerAction, &QAction::triggered, this, [this] {
        if (m_services.showRegister)
            m_services.showRegister(this);
    });

    // Commands whose screen is not part of this build are left out rather than offered and refused.
    m_registerAction->setVisible(static_cast<bool>(m_services.showRegister));
    m_statementAction->setVisible(static_cast<bool>(m_frames.createStatement));
    m_orderHistoryAction->setVisible(static_cast<bool>(m_frames.createHistory));
    m_changePasswordAction->setVisible(static_cast<bool>(m_frames.showModifyPassword));
    m_userInfoAction->setVisible(static_cast<bool>(m_frames.showAccountInfo));
    // Tag 5, the environment download, is left out of this loop because it opens a page and needs
    // no entry in showCertDialog.
    for (QAction* cert : {m_importCertAction, m_changeCertPasswordAction, m_deleteCertAction, m_exportCertAction})
        cert->setVisible(m_frames.showCertDialog.count(tagOf(cert)) > 0);
}

void MainWindow::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));
    // A null pointer in the list stands for a separator.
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
    addMenu(QStringLiteral("系统[&S]"),
            {m_loginAction, m_logoutAction, m_registerAction, nullptr, m_settingsAction, nullptr, m_exitAction});
    addMenu(QStringLiteral("单场投注[&B]"),
            {m_handicapAction, m_totalGoalsAction, m_upDownOddEvenAction, m_correctScoreAction, m_halfFullTimeAction,
             nullptr, m_prizeResultsAction});
    addMenu(QStringLiteral("我的帐户[&A]"),
            {m_depositAction, m_withdrawAction, m_statementAction, nullptr, m_orderHistoryAction, nullptr,
             m_editUserInfoAction, m_changePasswordAction, nullptr, m_userInfoAction});
    addMenu(QStringLiteral("数字证书[&C]"),
            {m_importCertAction, m_exportCertAction, m_deleteCertAction, m_changeCertPasswordAction, nullptr,
             m_downloadCertEnvAction});
    addMenu(QStringLiteral("帮助[&H]"),
            {m_helpAction, nullptr, m_homePageAction, m_forumAction, nullptr, m_aboutAction});

    // Holds the same action objects as the menu bar, so enabling, icons and handlers apply to
    // both. The button on the tool bar opens it.
    m_gameMenu = new QMenu(this);
    m_gameMenu->setObjectName(QStringLiteral("popLotto"));
    m_gameMenu->addActions(
        {m_handicapAction, m_totalGoalsAction, m_upDownOddEvenAction, m_correctScoreAction, m_halfFullTimeAction});
}

void MainWindow::createToolBar()
{
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("pnlToolBar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setIconSize(QSize(24, 24));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    auto addButton = [this](const char* name, QAction* act) {
        m_toolBar->addAction(act);
        // The tool bar creates the button while adding the action, so it can be fetched and named
        // only afterwards.
        if (auto* button = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(act)))
            button->setObjectName(QString::fromLatin1(name));
    };
    addButton("btnLogin", m_loginAction);
    addButton("btnLogout", m_logoutAction);

    m_gameMenuButton = new QToolButton(m_toolBar);
    m_gameMenuButton->setObjectName(QStringLiteral("btndcPlay"));
    m_gameMenuButton->setText(QStringLiteral("单场投注"));
    m_gameMenuButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_gameMenuButton->setAutoRaise(true);
    // The position is worked out at each click, since the window may have moved in the meantime.
    connect(m_gameMenuButton, &QToolButton::clicked, this,
            [this] { m_gameMenu->popup(popupPosition(m_gameMenuButton)); });
    m_toolBar->addWidget(m_gameMenuButton);

    addButton("btnChechinMoney", m_depositAction);
    addButton("btnPrize", m_prizeResultsAction);
    addButton("btnHistoryOrder", m_orderHistoryAction);
    // The statement's button carries a shorter caption than its menu item.
    auto* statement = new QAction(QStringLiteral("账户流水"), this);
    statement->setObjectName(QStringLiteral("ActStatementButton"));
    statement->setVisible(m_statementAction->isVisible());
    // The copy has no handler of its own; it triggers the menu's action, so both ways end in
    // openStatement().
    connect(statement, &QAction::triggered, m_statementAction, &QAction::trigger);
    // Keeps the copy's state in step with the original whenever that changes. With the copy as
    // context object, the connection ends when the copy is deleted.
    connect(m_statementAction, &QAction::changed, statement, [this, statement] {
        statement->setEnabled(m_statementAction->isEnabled());
        statement->setVisible(m_statementAction->isVisible());
    });
    addButton("btnAccountDetail", statement);
    // Lets loadImages() find the copy and give it the same icon, without a member for it.
    m_statementAction->setProperty("toolAction", QVariant::fromValue(statement));

    m_customerServiceButton = new QToolButton(m_toolBar);
    m_customerServiceButton->setObjectName(QStringLiteral("spBtnQQ"));
    m_customerServiceButton->setText(QStringLiteral("QQ客服"));
    m_customerServiceButton->setAutoRaise(true);
    connect(m_customerServiceButton, &QToolButton::clicked, this, [this] { m_services.urls.openCustomerService(); });
    m_toolBar->addWidget(m_customerServiceButton);
    // Its layout would shrink it to the buttons' height otherwise.
    m_toolBar->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    m_toolBar->setFixedHeight(45);
}

void MainWindow::createStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("stat"));
    bar->setSizeGripEnabled(false);
    // Panels 0 to 2 take the user name, the available and the frozen amount; updateStatus()
    // addresses them by these indexes, so the order must stay.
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
            // The last panel treats its number as a minimum and takes the remaining width through
            // its stretch of 1, as it holds the long notice.
            panel->setMinimumWidth(widths[i]);
            bar->addWidget(panel, 1);
        }
        m_panels << panel;
    }
    m_panels[3]->setText(QStringLiteral("暂无参与合买等功能,近期自动升级,敬请关注,此前请去网站查询"));
}

QString MainWindow::statusText(int panel) const
{
    // value() gives a null pointer for an index out of range, so such a panel reads as an empty
    // string.
    return m_panels.value(panel) ? m_panels.value(panel)->text() : QString();
}

void MainWindow::loadImages(const QString& resourceFile)
{
    // The file is mounted under a root of its own to keep its names apart from other resources;
    // "Login" is then read from :/kivo-main/IDR_Login.
    const QString root = QStringLiteral("/kivo-main");
    if (!QResource::registerResource(resourceFile, root))
        throw KivoException(QStringLiteral("资源文件 %1 无法打开").arg(resourceFile), QStringLiteral("EResNotFound"));
    m_images.clear();
    QStringList missing;
    for (const QString& name : kivo::mainImageNames()) {
        QPixmap image(QStringLiteral(":%1/IDR_%2").arg(root, name));
        if (image.isNull())
            missing << QStringLiteral("IDR_") + name;
        // A missing image is appended as well, which keeps the later ones at their ImageIndex and
        // lets the error name all that are missing, not just the first.
        m_images << image;
    }
    // Done before the check below, so the file does not stay registered when that throws. The
    // pixmaps hold their own decoded data and no longer need it.
    QResource::unregisterResource(resourceFile, root);
    if (!missing.isEmpty())
        throw KivoException(QStringLiteral("资源 %1 未找到").arg(missing.join(QStringLiteral(", "))),
                            QStringLiteral("EResNotFound"));

    const QIcon exitIcon(m_images[ImgExit]);
    m_loginAction->setIcon(QIcon(m_images[ImgLogin]));
    m_logoutAction->setIcon(exitIcon);
    m_exitAction->setIcon(exitIcon);
    m_registerAction->setIcon(QIcon(m_images[ImgRegister]));
    m_prizeResultsAction->setIcon(QIcon(m_images[ImgPrize]));
    m_depositAction->setIcon(QIcon(m_images[ImgToDeposit]));
    m_withdrawAction->setIcon(QIcon(m_images[ImgToCash]));
    m_statementAction->setIcon(QIcon(m_images[ImgStatement]));
    m_orderHistoryAction->setIcon(QIcon(m_images[ImgHistoryOrder]));
    m_gameMenuButton->setIcon(QIcon(m_images[ImgGames]));
    if (auto* statement = m_statementAction->property("toolAction").value<QAction*>())
        statement->setIcon(QIcon(m_images[ImgStatement]));
}

void MainWindow::updateStatus()
{
    // Enabling and texts are renewed together, so one change of the user's data updates both. The
    // panels must exist by the first call.
    applyEnablingRule();
    const UserInfo& user = m_services.service.userInfo();
    m_panels[0]->setText(QStringLiteral("用户名:%1").arg(user.username));
    // The subtraction is done in whole fen: 1234.50 less 34.25 is 123450 - 3425 = 120025, shown as
    // 1,200.25. Subtracting the doubles first could leave a binary remainder.
    m_panels[1]->setText(
        QStringLiteral("可用金额: %1 元")
            .arg(kivo::groupedFenText(kivo::yuanToFen(user.user.AmountFund) - kivo::yuanToFen(user.user.FrozenFund))));
    m_panels[2]->setText(QStringLiteral("冻结金额: %1 元").arg(kivo::formatMoney(user.user.FrozenFund)));
}

void MainWindow::applyEnablingRule()
{
    // Starts from the visitor's state and opens commands only after the privilege test, so a
    // change from user to visitor closes them again.
    for (QAction* act : {m_orderHistoryAction, m_depositAction, m_editUserInfoAction, m_changePasswordAction,
                         m_userInfoAction, m_withdrawAction})
        act->setEnabled(false);
    if (m_services.service.userInfo().privilege != Privilege::upVisitor) {
        // The user information is for logged-in users too; left disabled, its dialog could never be reached.
        for (QAction* act : {m_orderHistoryAction, m_statementAction, m_depositAction, m_withdrawAction,
                             m_changePasswordAction, m_userInfoAction})
            act->setEnabled(true);
    }
    // An open bet slip has to follow the privilege too. Both the slip and its callback are
    // optional.
    if (m_betSlip && m_frames.applyBetSlipPrivilege)
        m_frames.applyBetSlipPrivilege(m_betSlip);
}

void MainWindow::placeFrame(QWidget* frame)
{
    // The cast relies on the QGridLayout that the constructor gave to the client area; another
    // layout type there would break it.
    auto* grid = static_cast<QGridLayout*>(m_clientArea->layout());
    frame->setParent(m_clientArea);
    // Every frame paints its whole cell, so nothing of the frame behind it shows through.
    frame->setAutoFillBackground(true);
    grid->addWidget(frame, 0, 0);
    // Set before the call below, which would otherwise keep showing the frame that was in front
    // until now.
    m_front = frame;
    showFrontFrame();
}

void MainWindow::showFrontFrame()
{
    // One frame at a time: the one opened last; when it is gone, the other one; without either, the banner.
    QWidget* front = m_front;
    // The code counts on these pointers turning null when their widget is deleted. If the front
    // frame is gone, the work frame comes next, then the bet slip.
    if (!front)
        front = m_workFrame ? m_workFrame.data() : m_betSlip.data();
    m_front = front;
    for (QWidget* frame : {static_cast<QWidget*>(m_betSlip.data()), static_cast<QWidget*>(m_workFrame.data())}) {
        // Hides without deleting: a bet slip behind a statement keeps its contents and returns
        // when the statement is gone.
        if (frame && frame != front)
            frame->hide();
    }
    m_banner->setVisible(front == nullptr);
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
    // The old slip goes before the new one is made, so two do not exist side by side. Deleting a
    // null pointer does nothing, which covers the first call.
    delete m_betSlip.data();
    if (m_frames.createBetSlip) {
        QWidget* slip = m_frames.createBetSlip(tag, m_clientArea);
        if (!slip) {
            // The previous slip is already deleted, so the area is brought up to date before the
            // message opens; the work frame or the banner then shows behind it.
            showFrontFrame();
            showInfo(m_services.ui, QStringLiteral("目前无赛程!"));
            return;
        }
        m_betSlip = slip;
        placeFrame(slip);
        // The new slip has not been told the user's privilege yet, and this call passes it on.
        applyEnablingRule();
        return;
    }
    // Without the bet slip screen the schedule is still asked for, so the user learns when there is none.
    QByteArray stream;
    // The returned data serves only to tell whether there is a schedule; a failed call and an
    // empty answer give the same message.
    if (!m_services.service.getCurrentMatch(tag, stream) || stream.isEmpty())
        showInfo(m_services.ui, QStringLiteral("目前无赛程!"));
}

void MainWindow::accountCommand(int tag)
{
    ClientFacade& service = m_services.service;
    switch (tag) {
    case 1:
        // The action is hidden when this function is absent, but a hidden action can still be
        // triggered from code, hence the second test.
        if (m_frames.showModifyPassword)
            m_frames.showModifyPassword(this);
        break;
    case 3:
        if (m_frames.showAccountInfo)
            m_frames.showAccountInfo(this);
        break;
    // The addresses carry the session's auto-login token: messages name the page only.
    case 4:
        // The page address is looked up in the service's configuration at each click and then
        // extended for the current session, so it is not kept between logins.
        kivo::openServicePage(m_services.ui,
                              service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToDepositUrl"))),
                              m_depositAction->text());
        break;
    case 5:
        kivo::openServicePage(m_services.ui,
                              service.buildAutoLoginUrl(service.clientConfigValue(QStringLiteral("ToCashUrl"))),
                              m_withdrawAction->text());
        break;
    default:
        break;
    }
}

void MainWindow::certCommand(int tag)
{
    // Handled before the lookup, because this command needs no dialog function.
    if (tag == 5) {
        m_services.urls.openCertComponentPage();
        return;
    }
    // find() leaves the map as it is, whereas operator[] would insert an empty entry and make a
    // later count() report a dialog. The second test matters because calling an empty
    // std::function throws.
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
        showDialog<AboutDialog>();
        break;
    default:
        break;
    }
}

void MainWindow::showLoginDialog()
{
    // Created afresh each time, so the failure count starts at 0 whenever the dialog is opened.
    auto dialog = std::make_unique<LoginDialog>(m_services, defaultDialogOwner());
    bool exitRequested = false;
    // Ownership passes to showCreatedDialog(), so the dialog cannot be asked afterwards; the
    // callback copies the flag out while it is still alive.
    showCreatedDialog<LoginDialog>(std::move(dialog), {},
                                   [&exitRequested](LoginDialog& login) { exitRequested = login.exitRequested(); });
    // Acted on only after the dialog has been dealt with. A cancelled dialog does not set the flag
    // and leaves the program running.
    if (exitRequested)
        m_endApplication();
}

void MainWindow::loginCommand()
{
    ClientFacade& service = m_services.service;
    // A LoginId of 0 means that nobody is logged in, and the dialog opens without a question.
    if (service.userInfo().login.LoginId == 0) {
        showLoginDialog();
    } else if (askYesNo(m_services.ui, QStringLiteral("您已经成功登陆了,是否要换名重新登录?"))) {
        service.logout();
        // Follows logout(), so that updateStatus() inside it reads the user information as the
        // logout left it, and the former user's frames are gone before the dialog appears.
        closeWorkArea();
        showLoginDialog();
    }
    // Reached from every branch, also when the question was declined: the bet slip is deleted and
    // built again for game 44.
    m_handicapAction->trigger();
}

void MainWindow::logoutCommand()
{
    if (m_services.service.userInfo().login.LoginId == 0)
        return;
    if (!askYesNo(m_services.ui, QStringLiteral("是否退出登录?")))
        return;
    m_services.service.logout();
    // Unlike a change of user, this opens neither the login dialog nor a new bet slip, so the
    // banner remains.
    closeWorkArea();
}

void MainWindow::closeWorkArea()
{
    delete m_betSlip.data();
    delete m_workFrame.data();
    // Both frames must be deleted first; the front pointer is then null as well and the banner
    // appears.
    showFrontFrame();
    updateStatus();
}

void MainWindow::openStatement()
{
    if (!m_frames.createStatement)
        return;
    // Statement and history share the single work frame, so opening one deletes the other. The bet
    // slip is not touched.
    delete m_workFrame.data();
    m_workFrame = m_frames.createStatement(m_clientArea);
    // A factory may return null; the area then falls back to the bet slip, or to the banner
    // without one.
    if (m_workFrame)
        placeFrame(m_workFrame);
    else
        showFrontFrame();
}

void MainWindow::openHistory()
{
    if (!m_frames.createHistory)
        return;
    // Choosing the history again while it is open discards the old frame and builds a new one,
    // which starts from fresh data.
    delete m_workFrame.data();
    m_workFrame = m_frames.createHistory(m_clientArea);
    // As in openStatement(), a null frame leaves the pointer empty and uncovers what lies behind.
    if (m_workFrame)
        placeFrame(m_workFrame);
    else
        showFrontFrame();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The exit action also arrives here, since it is connected to close(); the question is
    // therefore asked once for both ways out.
    if (!askYesNo(m_services.ui, QStringLiteral("是否退出Kivo客户端?"))) {
        event->ignore();
        return;
    }
    // The frames are deleted now and not with the window, so they are gone before closed() tells
    // its listeners.
    closeWorkArea();
    event->accept();
    Q_EMIT closed();
}
