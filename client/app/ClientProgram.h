#pragma once

#include <QString>

#include <memory>

class DeviceWatcher;
class IProcessLauncher;
class IUserInteraction;
class KivoAppContext;
class SingleInstanceGuard;
class MainWindow;
struct ScreenServices;

// KivoClient from process start to the end of its main window: the objects in their set-up order, the
// single-instance check, the pending updater replacement, the login dialog (the version check runs as soon as it
// is shown, before any login can begin) and the main window. The application object must exist.
class ClientProgram final
{
public:
    struct Options
    {
        // The program's folder: updater, resource file. Empty: the running program's folder.
        QString programFolder;
        // Not owned; null: the real ones.
        IUserInteraction* ui = nullptr;
        IProcessLauncher* launcher = nullptr;
        // The certificate store folder and PKCS#11 module; empty: the user's data folder and the ini setting.
        QString certificateStore;
        QString pkcs11Module;
    };

    explicit ClientProgram(Options options);
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    // Runs the start-up and, after a login, the main window's message loop; the process's exit code.
    int run();

    KivoAppContext& context() const { return *m_context; }
    ScreenServices& services() const { return *m_services; }
    MainWindow* mainWindow() const { return m_main.get(); }

private:
    void bringToFront();

    struct Objects;
    std::unique_ptr<Objects> m_objects;
    QString m_folder;
    IUserInteraction* m_ui = nullptr;
    IProcessLauncher* m_launcher = nullptr;
    std::unique_ptr<KivoAppContext> m_context;
    std::unique_ptr<ScreenServices> m_services;
    std::unique_ptr<SingleInstanceGuard> m_guard;
    std::unique_ptr<MainWindow> m_main;
};
