#pragma once

#include "BrowserHost.h"

#include <QMainWindow>

class QAction;
class QLabel;
class QWebEngineView;

// The program's own browser window: a top-level window of its own, maximised, with back, forward, stop,
// refresh, home page and forum. Closing it only hides it, keeping its history. Built as the module
// "KivoBrowser", so that only a program that opens a page loads the web engine.
class BrowserWindow final : public QMainWindow, public IBrowserWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BrowserWindow)

public:
    BrowserWindow();
    ~BrowserWindow() override;

    void navigate(const QString& url) override;
    void showWindow() override;
    QWidget* widget() override { return this; }
    void setHomeHandler(std::function<void()> handler) override { m_home = std::move(handler); }
    void setForumHandler(std::function<void()> handler) override { m_forum = std::move(handler); }
    void setNewWindowHandler(std::function<void(const QString&)> handler) override { m_newWindow = std::move(handler); }

    QAction* m_backAction = nullptr;
    QAction* m_forwardAction = nullptr;
    QAction* m_stopAction = nullptr;
    QAction* m_refreshAction = nullptr;
    QAction* m_homeAction = nullptr;
    QAction* m_forumAction = nullptr;
    QWebEngineView* m_view = nullptr;
    QLabel* m_statusLabel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<void()> m_home;
    std::function<void()> m_forum;
    std::function<void(const QString&)> m_newWindow;
};

// The module's entry point, resolved by name when the first page opens.
extern "C" Q_DECL_EXPORT IBrowserWindow* kivoCreateBrowserWindow();
