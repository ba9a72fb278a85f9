#include "AccountScreens.h"

#include "AccountDetail.h"
#include "HistoryOrder.h"
#include "MainForm.h"
#include "ModifyPwdForm.h"
#include "RegisterForm.h"
#include "ScreenServices.h"
#include "UserPropertiesForm.h"

void PlugAccountScreens(ScreenServices& services)
{
    services.showRegister = [&services](QWidget* owner) {
        return showCreatedDialog<TfrmRegister>(std::make_unique<TfrmRegister>(services, owner));
    };
}

void PlugAccountFrames(ScreenServices& services, MainFrameFactories& frames)
{
    frames.createStatement = [&services](QWidget* parent) { return new TfmeAccountDetail(services, parent); };
    frames.createHistory = [&services](QWidget* parent) { return new TfmeHistoryOrder(services, parent); };
    frames.showModifyPassword = [&services](QWidget* owner) {
        showCreatedDialog<TfrmModifyPwd>(std::make_unique<TfrmModifyPwd>(services, owner));
    };
    frames.showAccountInfo = [&services](QWidget* owner) {
        showCreatedDialog<TfrmUserInfo>(std::make_unique<TfrmUserInfo>(services, owner));
    };
}
