#pragma once

#include "BrowserHost.h"

#include <QMainWindow>

class IUserInteraction;
class QAction;
class QLabel;
class QWebEngineView;

// The program's own browser window: a top-level window of its own, maximised, with back, forward, stop,
// refresh, home page and forum. Closing it only hides it, keeping its history.
class TfrmBrowser final : public QMainWindow, public IBrowserWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TfrmBrowser)

public:
    explicit TfrmBrowser(IUserInteraction& ui);
    ~TfrmBrowser() override;

    void navigate(const QString& url) override;
    void showWindow() override;
    QWidget* widget() override { return this; }
    void setHomeHandler(std::function<void()> handler) override { m_home = std::move(handler); }
    void setForumHandler(std::function<void()> handler) override { m_forum = std::move(handler); }

    QAction* ActBack = nullptr;
    QAction* ActForward = nullptr;
    QAction* ActStop = nullptr;
    QAction* ActRefresh = nullptr;
    QAction* ActHome = nullptr;
    QAction* Actbbs = nullptr;
    QWebEngineView* web = nullptr;
    QLabel* statusPanel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    IUserInteraction& m_ui;
    std::function<void()> m_home;
    std::function<void()> m_forum;
};
