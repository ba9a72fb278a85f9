#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>

#include <functional>
#include <map>

struct ScreenServices;
class QLabel;
class QMenu;
class QToolBar;
class QToolButton;

// The frames the main window hosts come from other screens; they are plugged in here so the main window
// does not depend on them. A missing frame hides its command.
struct MainFrameFactories
{
    // The bet slip of a game with its current match list loaded; none when there is no schedule.
    std::function<QWidget*(int gameId, QWidget* parent)> createBetSlip;
    // Lets a bet slip apply its own privilege rule after the session changed.
    std::function<void(QWidget* betSlip)> applyBetSlipPrivilege;
    std::function<QWidget*(QWidget* parent)> createStatement;
    std::function<QWidget*(QWidget* parent)> createHistory;
    // Dialogs: each runs modally over the owner.
    std::function<void(QWidget* owner)> showModifyPassword;
    std::function<void(QWidget* owner)> showAccountInfo;
    // Certificate dialogs by tag: 1 import, 2 change password, 3 delete, 4 back up.
    std::map<int, std::function<void(QWidget* owner)>> showCertDialog;
};

namespace kivo {
// The nine images of the main window, in the order of its image list.
QStringList mainImageNames();
// "1,234.50": thousands separators and two decimals.
QString formatMoney(double amount);
} // namespace kivo

// The application's main window: every command through the main menu, the tool bar and the game pop-up;
// one working frame at a time in the client area; the session user in the status bar.
class MainWindow final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // resourceFile: the binary resource file with the images "IDR_" + name; a missing file or image raises
    // KivoException.
    MainWindow(ScreenServices& services, const QString& resourceFile, MainFrameFactories frames = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // What ending the program means here (after three failed logins); quits the application by default.
    void setEndApplicationHandler(std::function<void()> handler) { m_endApplication = std::move(handler); }

Q_SIGNALS:
    // The user confirmed closing: the program ends with it, whatever other windows are open.
    void closed();

public:
    QAction* m_loginAction = nullptr;
    QAction* m_logoutAction = nullptr;
    QAction* m_registerAction = nullptr;
    QAction* m_settingsAction = nullptr;
    QAction* m_exitAction = nullptr;
    QAction* m_handicapAction = nullptr;
    QAction* m_totalGoalsAction = nullptr;
    QAction* m_upDownOddEvenAction = nullptr;
    QAction* m_correctScoreAction = nullptr;
    QAction* m_halfFullTimeAction = nullptr;
    QAction* m_prizeResultsAction = nullptr;
    QAction* m_changePasswordAction = nullptr;
    QAction* m_editUserInfoAction = nullptr;
    QAction* m_userInfoAction = nullptr;
    QAction* m_depositAction = nullptr;
    QAction* m_withdrawAction = nullptr;
    QAction* m_statementAction = nullptr;
    QAction* m_orderHistoryAction = nullptr;
    QAction* m_importCertAction = nullptr;
    QAction* m_changeCertPasswordAction = nullptr;
    QAction* m_deleteCertAction = nullptr;
    QAction* m_exportCertAction = nullptr;
    QAction* m_downloadCertEnvAction = nullptr;
    QAction* m_helpAction = nullptr;
    QAction* m_homePageAction = nullptr;
    QAction* m_forumAction = nullptr;
    QAction* m_aboutAction = nullptr;

    QToolBar* m_toolBar = nullptr;
    QToolButton* m_gameMenuButton = nullptr;
    QToolButton* m_customerServiceButton = nullptr;
    QLabel* m_banner = nullptr;
    QMenu* m_gameMenu = nullptr;

    // The four status panels: user name, available amount, frozen amount, notice.
    QString statusText(int panel) const;
    QWidget* betSlip() const { return m_betSlip; }
    QWidget* workFrame() const { return m_workFrame; }
    // The one frame on show in the client area; none while the banner shows.
    QWidget* frontFrame() const { return m_front; }
    const QList<QPixmap>& images() const { return m_images; }

    // The status update: enabling rule, then the three panels of the session.
    void updateStatus();
    void applyEnablingRule();
    void closeWorkArea();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBar();
    void createStatusBar();
    void loadImages(const QString& resourceFile);
    QAction* action(const char* name, const QString& caption, int tag = 0);
    void gameCommand(int tag);
    void accountCommand(int tag);
    void certCommand(int tag);
    void helpCommand(int tag);
    void loginCommand();
    void logoutCommand();
    void showLoginDialog();
    void openStatement();
    void openHistory();
    void placeFrame(QWidget* frame);
    void showFrontFrame();

    ScreenServices& m_services;
    MainFrameFactories m_frames;
    std::function<void()> m_endApplication;
    QList<QPixmap> m_images;
    QList<QLabel*> m_panels;
    QWidget* m_clientArea = nullptr;
    QPointer<QWidget> m_betSlip;
    QPointer<QWidget> m_workFrame;
    // The frame shown; the other one, if any, is hidden behind it.
    QPointer<QWidget> m_front;
};
