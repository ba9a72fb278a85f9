#pragma once

#include <QString>

#include <functional>

class DeviceWatcher;
class IAppConfig;
class ILoginCertificates;
class IUserInteraction;
class IWaitIndicator;
class QWidget;
class ClientFacade;
class AppUrlManager;

// What the account screens reach: the facade, the ini file, the user's desktop, the wait dialog, the web
// pages, the certificates and the USB key watcher. Built once by the program from its application context;
// tests build their own.
struct ScreenServices
{
    ClientFacade& service;
    IAppConfig& config;
    IUserInteraction& ui;
    IWaitIndicator& wait;
    AppUrlManager& urls;
    ILoginCertificates& certificates;
    // None where USB keys are not watched.
    DeviceWatcher* devices = nullptr;
    // Dialogs of other screens, plugged in when their screens exist; an unset one hides its command.
    // Each runs its dialog modally over the given owner and returns the modal result.
    std::function<int(QWidget* owner)> showRegister;
    std::function<int(QWidget* owner)> showImportCert;
};
