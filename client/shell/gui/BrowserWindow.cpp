/*
 * Builds the browser window that the host drives through IBrowserWindow: a toolbar over a web
 * engine view. Back, forward, stop and refresh go straight to the view, while home, forum and
 * new-window requests call handlers that the host supplies. The window is made through
 * kivoCreateBrowserWindow(), then navigate() sets the page and showWindow() brings it up. Closing
 * hides it, so the view and its page stay for the next showing.
 */
#include "BrowserWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineView>

BrowserWindow::BrowserWindow()
    : QMainWindow(nullptr)
{
    setObjectName(QStringLiteral("frmBrowser"));
    setWindowTitle(QStringLiteral("Kivo浏览器"));
    resize(1024, 720);

    m_view = new QWebEngineView(this);
    m_view->setObjectName(QStringLiteral("web"));
    setCentralWidget(m_view);

    auto makeAction = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    m_backAction = makeAction("ActBack", QStringLiteral("后退"), QStyle::SP_ArrowBack);
    m_forwardAction = makeAction("ActForward", QStringLiteral("前进"), QStyle::SP_ArrowForward);
    m_stopAction = makeAction("ActStop", QStringLiteral("停止"), QStyle::SP_BrowserStop);
    m_refreshAction = makeAction("ActRefresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    m_homeAction = makeAction("ActHome", QStringLiteral("Kivo主页"), QStyle::SP_DirHomeIcon);
    m_forumAction = makeAction("Actbbs", QStringLiteral("Kivo论坛"), QStyle::SP_FileDialogInfoView);

    auto* toolbar = addToolBar(QStringLiteral("toolbar"));
    toolbar->setObjectName(QStringLiteral("tlbBrowser"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->addActions({m_backAction, m_forwardAction, m_stopAction, m_refreshAction, m_homeAction, m_forumAction});

    m_statusLabel = new QLabel(this);
    m_statusLabel->setMinimumWidth(50);
    statusBar()->addWidget(m_statusLabel);

    connect(m_backAction, &QAction::triggered, m_view, &QWebEngineView::back);
    connect(m_forwardAction, &QAction::triggered, m_view, &QWebEngineView::forward);
    connect(m_stopAction, &QAction::triggered, m_view, &QWebEngineView::stop);
    connect(m_refreshAction, &QAction::triggered, m_view, &QWebEngineView::reload);
    connect(m_homeAction, &QAction::triggered, this, [this] {
        // m_home is read at the click, so a handler set or replaced after construction takes
        // effect; with none set the click does nothing.
        if (m_home)
            m_home();
    });
    connect(m_forumAction, &QAction::triggered, this, [this] {
        if (m_forum)
            m_forum();
    });

    // Back and forward follow what the page's history allows.
    QAction* pageBack = m_view->pageAction(QWebEnginePage::Back);
    QAction* pageForward = m_view->pageAction(QWebEnginePage::Forward);
    connect(pageBack, &QAction::changed, this, [this, pageBack] { m_backAction->setEnabled(pageBack->isEnabled()); });
    connect(pageForward, &QAction::changed, this,
            [this, pageForward] { m_forwardAction->setEnabled(pageForward->isEnabled()); });
    // The signal reports later changes only, so the starting state is copied here; otherwise both
    // buttons would start enabled.
    m_backAction->setEnabled(pageBack->isEnabled());
    m_forwardAction->setEnabled(pageForward->isEnabled());

    // A page asking for a window of its own goes to the host (the user's browser, web pages only).
    connect(m_view->page(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (m_newWindow)
            m_newWindow(request.requestedUrl().toString());
    });
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::navigate(const QString& url)
{
    // fromUserInput() completes what a user might type: a bare host name is given the http scheme.
    m_view->setUrl(QUrl::fromUserInput(url));
}

void BrowserWindow::showWindow()
{
    // A window already showing keeps the size the user gave it; only a hidden one is maximised
    // again.
    if (isHidden())
        showMaximized();
    raise();
    activateWindow();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    // Ignoring the event keeps Qt from carrying out the close itself; hide() then takes the window
    // off the screen.
    event->ignore();
    hide();
}

IBrowserWindow* kivoCreateBrowserWindow()
{
    // The caller owns the window; it has no parent that would delete it.
    return new BrowserWindow();
}
