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

    web = new QWebEngineView(this);
    web->setObjectName(QStringLiteral("web"));
    setCentralWidget(web);

    auto makeAction = [this](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        auto* action = new QAction(style()->standardIcon(icon), caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    ActBack = makeAction("ActBack", QStringLiteral("后退"), QStyle::SP_ArrowBack);
    ActForward = makeAction("ActForward", QStringLiteral("前进"), QStyle::SP_ArrowForward);
    ActStop = makeAction("ActStop", QStringLiteral("停止"), QStyle::SP_BrowserStop);
    ActRefresh = makeAction("ActRefresh", QStringLiteral("刷新"), QStyle::SP_BrowserReload);
    ActHome = makeAction("ActHome", QStringLiteral("Kivo主页"), QStyle::SP_DirHomeIcon);
    Actbbs = makeAction("Actbbs", QStringLiteral("Kivo论坛"), QStyle::SP_FileDialogInfoView);

    auto* toolbar = addToolBar(QStringLiteral("toolbar"));
    toolbar->setObjectName(QStringLiteral("tlbBrowser"));
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->addActions({ActBack, ActForward, ActStop, ActRefresh, ActHome, Actbbs});

    statusPanel = new QLabel(this);
    statusPanel->setMinimumWidth(50);
    statusBar()->addWidget(statusPanel);

    connect(ActBack, &QAction::triggered, web, &QWebEngineView::back);
    connect(ActForward, &QAction::triggered, web, &QWebEngineView::forward);
    connect(ActStop, &QAction::triggered, web, &QWebEngineView::stop);
    connect(ActRefresh, &QAction::triggered, web, &QWebEngineView::reload);
    connect(ActHome, &QAction::triggered, this, [this] {
        if (m_home)
            m_home();
    });
    connect(Actbbs, &QAction::triggered, this, [this] {
        if (m_forum)
            m_forum();
    });

    // Back and forward follow what the page's history allows.
    QAction* pageBack = web->pageAction(QWebEnginePage::Back);
    QAction* pageForward = web->pageAction(QWebEnginePage::Forward);
    connect(pageBack, &QAction::changed, this, [this, pageBack] { ActBack->setEnabled(pageBack->isEnabled()); });
    connect(pageForward, &QAction::changed, this,
            [this, pageForward] { ActForward->setEnabled(pageForward->isEnabled()); });
    ActBack->setEnabled(pageBack->isEnabled());
    ActForward->setEnabled(pageForward->isEnabled());

    // A page asking for a window of its own goes to the host (the user's browser, web pages only).
    connect(web->page(), &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        if (m_newWindow)
            m_newWindow(request.requestedUrl().toString());
    });
}

BrowserWindow::~BrowserWindow() = default;

void BrowserWindow::navigate(const QString& url)
{
    web->setUrl(QUrl::fromUserInput(url));
}

void BrowserWindow::showWindow()
{
    if (isHidden())
        showMaximized();
    raise();
    activateWindow();
}

void BrowserWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

IBrowserWindow* kivoCreateBrowserWindow()
{
    return new BrowserWindow();
}
