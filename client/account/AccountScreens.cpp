/*
 * Connects the account pages and dialogs to the callbacks that open them. Plugging creates no
 * window; each callback builds a new page or dialog when it is called.
 */
#include "AccountScreens.h"

#include "MainWindow.h"
#include "OrderHistoryPage.h"
#include "PasswordChangeDialog.h"
#include "RegisterDialog.h"
#include "ScreenServices.h"
#include "StatementPage.h"
#include "UserInfoDialog.h"

void plugAccountScreens(ScreenServices& services)
{
    services.showRegister = [&services](QWidget* owner) {
        return showCreatedDialog<RegisterDialog>(std::make_unique<RegisterDialog>(services, owner));
    };
}

// The callbacks hold services by reference, so it must outlive frames and everything that calls
// them. Pages are handed to the caller with parent set.
void plugAccountFrames(ScreenServices& services, MainFrameFactories& frames)
{
    frames.createStatement = [&services](QWidget* parent) { return new StatementPage(services, parent); };
    frames.createHistory = [&services](QWidget* parent) { return new OrderHistoryPage(services, parent); };
    frames.showModifyPassword = [&services](QWidget* owner) {
        showCreatedDialog<PasswordChangeDialog>(std::make_unique<PasswordChangeDialog>(services, owner));
    };
    frames.showAccountInfo = [&services](QWidget* owner) {
        showCreatedDialog<UserInfoDialog>(std::make_unique<UserInfoDialog>(services, owner));
    };
}
